// SIGTERM through a self-pipe, and the session manager's commit request.
#include "host/platform/session_end.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace vn::host {

namespace {

int gSignalPipe[2] = {-1, -1};

// Only async-signal-safe calls: one byte into the pipe, errno kept.
void onTerminateSignal(int) {
  const int saved = errno;
  const char byte = 'T';
  [[maybe_unused]] const ssize_t written = ::write(gSignalPipe[1], &byte, 1);
  errno = saved;
}

bool gListening = false;

}  // namespace

void SessionEnd::catchTerminateSignal() {
  if (gSignalPipe[0] >= 0) return;
  if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    gSignalPipe[0] = gSignalPipe[1] = -1;
    return;
  }
  struct sigaction action {};
  action.sa_handler = onTerminateSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
}

SessionEnd::SessionEnd(Listener listener, QObject* parent) : QObject(parent), listener_(std::move(listener)) {
  Q_ASSERT_X(!gListening, "SessionEnd", "one per process");
  gListening = true;
  // A signal caught before now waits in the pipe and is read once the loop runs.
  catchTerminateSignal();
  if (gSignalPipe[0] >= 0) {
    notifier_ = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
      char bytes[16];
      bool signalled = false;
      while (::read(gSignalPipe[0], bytes, sizeof bytes) > 0) signalled = true;
      if (signalled && listener_) listener_(Reason::terminate);
    });
  }
#ifndef QT_NO_SESSIONMANAGER
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
      if (listener_) listener_(Reason::commitData);
    });
  }
#endif
}

SessionEnd::~SessionEnd() {
  gListening = false;
  if (gSignalPipe[0] < 0) return;
  ::signal(SIGTERM, SIG_DFL);
  delete notifier_;
  ::close(gSignalPipe[0]);
  ::close(gSignalPipe[1]);
  gSignalPipe[0] = gSignalPipe[1] = -1;
}

}  // namespace vn::host

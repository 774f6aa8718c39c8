// Helpers for the host's tests.
#include "tests/host/host_test_support.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTest>
#include <csignal>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

// Gives the host's tests an installation to run, child processes to run it in, and readers for the
// journal the fake module leaves. InstallFolder copies the staged binary and, when given one, a
// module into a temp folder; Child spawns a program under a changed environment; waitForEntry then
// polls the journal. Child::wait, waitForEntry and callAndWait run the Qt event loop while they
// wait, so objects on the calling thread can still answer. Child::running reaps the process and
// keeps its status, and the other Child methods go through it before they wait or signal.
extern char** environ;

namespace vn::test::host {

PrivateFolder::PrivateFolder() { ::chmod(QFile::encodeName(dir_.path()).constData(), 0700); }

// With nullopt the data folder is not made either, so the host finds a binary with nothing beside
// it.
InstallFolder::InstallFolder(const std::optional<QString>& module) {
  QFile::copy(hostBinary(), binary());
  QFile::setPermissions(binary(), QFile::permissions(hostBinary()));
  if (!module) return;
  QDir(path()).mkpath(QStringLiteral("data"));
  QFile::copy(*module, QDir(path()).filePath(QStringLiteral("data/app.so")));
}

QString InstallFolder::binary() const { return QDir(path()).filePath(QStringLiteral("varnolet_desktop")); }

QString hostBinary() { return stagePath(QStringLiteral("varnolet_desktop")); }

QString fakeAppModule() { return stagePath(QStringLiteral("tests/fake-app/app.so")); }

QString noEntryModule() { return stagePath(QStringLiteral("tests/fake-app-no-entry/app.so")); }

Child::Child(const QString& program, const std::vector<QByteArray>& args, const EnvChanges& env) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (auto it = env.begin(); it != env.end(); ++it) {
    if (it.value()) {
      environment.insert(it.key(), QString::fromLocal8Bit(*it.value()));
    } else {
      environment.remove(it.key());
    }
  }
  // argv and envp hold bare pointers into programBytes, args and envStrings, so those must stay
  // unchanged until the spawn returns. envStrings is therefore filled completely before the first
  // pointer is taken; a later push_back could move its elements.
  std::vector<QByteArray> envStrings;
  for (const QString& entry : environment.toStringList()) envStrings.push_back(entry.toLocal8Bit());
  const QByteArray programBytes = QFile::encodeName(program);
  std::vector<char*> argv{const_cast<char*>(programBytes.constData())};
  for (const QByteArray& arg : args) argv.push_back(const_cast<char*>(arg.constData()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (QByteArray& entry : envStrings) envp.push_back(entry.data());
  envp.push_back(nullptr);
  // posix_spawn returns its error instead of setting errno, and pid_ is unspecified after a
  // failure. Setting -1 makes started() and running() answer false.
  if (::posix_spawn(&pid_, programBytes.constData(), nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
}

Child::~Child() {
  if (running()) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

bool Child::running() {
  // Once status_ is set the process has been reaped and the system may give its number to another
  // one, so pid_ must not be waited for or signalled again.
  if (pid_ <= 0 || status_) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) {
    status_ = status;
    return false;
  }
  return true;
}

std::optional<int> Child::wait(std::chrono::milliseconds timeout) {
  QDeadlineTimer deadline(timeout);
  while (running() && !deadline.hasExpired()) QTest::qWait(10);
  // A child that calls exit(3) gives 3; one ended by SIGKILL, still running at the deadline or
  // never started gives nothing.
  if (!status_ || !WIFEXITED(*status_)) return std::nullopt;
  return WEXITSTATUS(*status_);
}

void Child::signal(int signalNumber) {
  if (running()) ::kill(pid_, signalNumber);
}

std::vector<json> readJournal(const QString& path) {
  std::vector<json> out;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return out;
  for (const QByteArray& line : file.readAll().split('\n')) {
    if (line.trimmed().isEmpty()) continue;
    out.push_back(json::parse(line.toStdString(), nullptr, false));
  }
  return out;
}

std::vector<json> entries(const QString& path, const std::string& event) {
  std::vector<json> out;
  for (const json& entry : readJournal(path)) {
    if (entry.value("event", "") == event) out.push_back(entry);
  }
  return out;
}

// The body runs before the deadline is checked, so even a zero timeout reads the journal once.
// Each round reads the whole file again and returns the oldest match.
std::optional<json> waitForEntry(const QString& path, const std::string& event, std::chrono::milliseconds timeout) {
  QDeadlineTimer deadline(timeout);
  do {
    const std::vector<json> found = entries(path, event);
    if (!found.empty()) return found.front();
    QTest::qWait(10);
  } while (!deadline.hasExpired());
  return std::nullopt;
}

QDBusMessage callAndWait(const QDBusConnection& connection, const QDBusMessage& message,
                         std::chrono::milliseconds timeout) {
  // The loop waits 500 ms longer than the call may take, so a missing answer ends as D-Bus's own
  // time-out error: with 5000 ms the loop gives up only after 5500.
  QDBusPendingCall pending = connection.asyncCall(message, static_cast<int>(timeout.count()));
  (void)QTest::qWaitFor([&] { return pending.isFinished(); }, static_cast<int>(timeout.count()) + 500);
  return pending.reply();
}

}  // namespace vn::test::host

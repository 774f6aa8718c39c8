// Workers as QThreads with an event loop each, and the keep-alive of their ports.
#include "shared/core/util/worker/worker.h"
#include "shared/core/util/text/error_text.h"

#include <QThread>

#include <atomic>
#include <cstdio>
#include <exception>
#include <map>
#include <stdexcept>

namespace vn::worker {

namespace {

// Runs each worker's entry on its own QThread, then an event loop while closers_ still holds a
// port. The port hooks find their worker through a thread-local pointer, so on other threads they
// register nothing. The last port closing, or the first error, quits the loop, and run() then
// tears everything down in a fixed order.
std::atomic<int> gRunning{0};

class WorkerThread final : public QThread {
 public:
  WorkerThread(std::function<void()> entry, WorkerReports reports)
      : entry_(std::move(entry)), reports_(std::move(reports)) {}

  static WorkerThread* current() { return current_; }

  void opened(const void* key, QObject* inbox, std::function<void()> closeNow) {
    // Ties the inbox's life to root_, which run() creates on this same thread, as setParent()
    // requires.
    inbox->setParent(root_);
    closers_[key] = std::move(closeNow);
  }
  void closed(const void* key) {
    closers_.erase(key);
    // An exit() before exec() would make the later exec() return at once, so an entry that closes
    // one port and then opens another would end without serving the second.
    if (closers_.empty() && running_) exit(0);
  }
  void fail(std::exception_ptr error) {
    if (failed_) return;
    failed_ = true;
    reports_.error.post(text::errorText(error));
    exit(1);
  }

 protected:
  void run() override {
    current_ = this;
    root_ = new QObject;
    try {
      entry_();
    } catch (...) {
      fail(std::current_exception());
    }
    if (!failed_ && !closers_.empty()) {
      running_ = true;
      exec();
      running_ = false;
    }
    // Whatever is still open closes with the worker, so no late message
    // reaches a listener that is gone.
    for (auto& [key, closeNow] : std::exchange(closers_, {})) closeNow();
    // Comes after the closers: once they have marked the ports closed under their mutexes, no
    // post() can reach an inbox deleted here.
    delete root_;
    root_ = nullptr;
    entry_ = nullptr;
    current_ = nullptr;
    // Counted down before the exit report, so whoever receives that report no longer finds this
    // worker in running().
    --gRunning;
    reports_.exit.post({});
  }

 private:
  static thread_local WorkerThread* current_;
  std::function<void()> entry_;
  WorkerReports reports_;
  QObject* root_ = nullptr;
  std::map<const void*, std::function<void()>> closers_;
  bool running_ = false;
  bool failed_ = false;
};

thread_local WorkerThread* WorkerThread::current_ = nullptr;

}  // namespace

namespace detail {

void listenerFailed(std::exception_ptr error) noexcept {
  if (auto* worker = WorkerThread::current()) {
    worker->fail(error);
    return;
  }
  std::fprintf(stderr, "message listener failed: %s\n", text::errorText(error).toLocal8Bit().constData());
}

void portOpened(const void* key, QObject* inbox, std::function<void()> closeNow) {
  if (auto* worker = WorkerThread::current()) worker->opened(key, inbox, std::move(closeNow));
}

void portClosed(const void* key) {
  if (auto* worker = WorkerThread::current()) worker->closed(key);
}

}  // namespace detail

void Worker::spawn(const QString& name, std::function<void()> entry, WorkerReports reports) {
  auto* thread = new WorkerThread(std::move(entry), std::move(reports));
  thread->setObjectName(name);  // also the system's name of the thread
  // The object belongs to the spawning thread, so the deletion waits for that thread's event loop
  // and the checks below still have a live object.
  QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  // Counted before the start because a short worker may reach its own decrement before start()
  // returns.
  ++gRunning;
  thread->start();
  if (!thread->isRunning() && !thread->isFinished()) {
    --gRunning;
    delete thread;
    throw std::runtime_error("the thread did not start");
  }
}

bool Worker::insideWorker() { return WorkerThread::current() != nullptr; }

int Worker::running() { return gRunning; }

}  // namespace vn::worker

// A first-come, first-served lock for coroutines on one thread: statements
// outside a transaction wait while it runs, and the opening sequence runs
// before anything else.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <coroutine>
#include <deque>

namespace vn::db {

class AsyncLock {
 public:
  // `context` lives on the lock's thread; waiters are resumed through its event queue.
  explicit AsyncLock(QObject* context) : context_(context) {}

  auto acquire() {
    struct Awaiter {
      AsyncLock& lock;
      bool await_ready() {
        if (lock.held_) return false;
        lock.held_ = true;
        return true;
      }
      void await_suspend(std::coroutine_handle<> h) { lock.waiters_.push_back(h); }
      void await_resume() const noexcept {}
    };
    return Awaiter{*this};
  }

  // Hands the lock to the next waiter, resumed from the event loop rather than
  // from inside the releasing coroutine.
  void release() {
    if (waiters_.empty()) {
      held_ = false;
      return;
    }
    const std::coroutine_handle<> next = waiters_.front();
    waiters_.pop_front();
    if (context_) QMetaObject::invokeMethod(context_, [next] { next.resume(); }, Qt::QueuedConnection);
  }

  bool isHeld() const { return held_; }

 private:
  QPointer<QObject> context_;
  bool held_ = false;
  std::deque<std::coroutine_handle<>> waiters_;
};

// Releases the lock when the scope ends, also by an exception.
class AsyncLockGuard {
 public:
  explicit AsyncLockGuard(AsyncLock& lock) : lock_(lock) {}
  ~AsyncLockGuard() { lock_.release(); }
  AsyncLockGuard(const AsyncLockGuard&) = delete;
  AsyncLockGuard& operator=(const AsyncLockGuard&) = delete;

 private:
  AsyncLock& lock_;
};

}  // namespace vn::db

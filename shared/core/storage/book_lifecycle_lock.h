// BookLifecycleLock: runs the asynchronous actions of one book strictly one
// after another (deletion, bundle import, phone results, covers, repairs).
#pragma once

#include "shared/core/storage/async_queue.h"

#include <QString>

#include <map>

namespace vn::storage {

// Not a thread lock: it orders coroutines on the main event loop per book id;
// actions of different books run independently. Not re-entrant: an action
// must not call run() for its own book (it would wait for itself). A failing
// action hands its exception to its caller and does not block the actions
// queued behind it.
class BookLifecycleLock {
 public:
  template <class T>
  static QCoro::Task<T> run(QString bookId, std::function<QCoro::Task<T>()> action) {
    AsyncQueue queue = queues().try_emplace(bookId).first->second;
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
      try {
        co_await queue.run<void>(std::move(action));
      } catch (...) {
        failure = std::current_exception();
      }
      forgetIfIdle(bookId);
      if (failure) std::rethrow_exception(failure);
    } else {
      std::optional<T> result;
      try {
        result.emplace(co_await queue.run<T>(std::move(action)));
      } catch (...) {
        failure = std::current_exception();
      }
      forgetIfIdle(bookId);
      if (failure) std::rethrow_exception(failure);
      co_return std::move(*result);
    }
  }

  // Books with queued or running actions.
  static std::size_t busyBooks() { return queues().size(); }

 private:
  static std::map<QString, AsyncQueue>& queues();
  static void forgetIfIdle(const QString& bookId);
};

}  // namespace vn::storage

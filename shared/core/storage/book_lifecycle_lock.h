// BookLifecycleLock: runs the asynchronous actions of one book strictly one
// after another (deletion, bundle import, phone results, covers, repairs).
#pragma once

#include "shared/core/storage/async_queue.h"

#include <QString>

#include <map>
#include <memory>

namespace vn::storage {

// Not a thread lock: it orders coroutines on the main event loop per book id;
// actions of different books run independently. Not re-entrant: an action
// must not call run() for its own book (it would wait for itself). A failing
// action hands its exception to its caller and does not block the actions
// queued behind it.
//
// One table per provider registry (the app has one), so the services of a
// second registry, a test's for instance, never wait on this one's books.
// Always made with std::make_shared: an action that runs or waits keeps its
// table alive, so the queue behind it still hands on when the registry that
// owned the table has gone.
class BookLifecycleLock : public std::enable_shared_from_this<BookLifecycleLock> {
 public:
  template <class T>
  QCoro::Task<T> run(QString bookId, std::function<QCoro::Task<T>()> action) {
    const std::shared_ptr<BookLifecycleLock> self = shared_from_this();
    AsyncQueue queue = self->queues_.try_emplace(bookId).first->second;
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
      try {
        co_await queue.run<void>(std::move(action));
      } catch (...) {
        failure = std::current_exception();
      }
      self->forgetIfIdle(bookId);
      if (failure) std::rethrow_exception(failure);
    } else {
      std::optional<T> result;
      try {
        result.emplace(co_await queue.run<T>(std::move(action)));
      } catch (...) {
        failure = std::current_exception();
      }
      self->forgetIfIdle(bookId);
      if (failure) std::rethrow_exception(failure);
      co_return std::move(*result);
    }
  }

  // Books with queued or running actions.
  std::size_t busyBooks() const { return queues_.size(); }

 private:
  void forgetIfIdle(const QString& bookId);

  std::map<QString, AsyncQueue> queues_;
};

}  // namespace vn::storage

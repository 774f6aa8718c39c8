// BookLifecycleLock: runs the asynchronous actions of one book strictly one
// after another (deletion, bundle import, phone results, covers, repairs).
#pragma once

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace vn::storage {

namespace detail {

// Opens once, when the action it guards has ended.
class LockGate : public QObject {
  Q_OBJECT
 public:
  bool done() const { return done_; }
  void open() {
    done_ = true;
    emit opened();
  }

 signals:
  void opened();

 private:
  bool done_ = false;
};

}  // namespace detail

// Not a thread lock: it orders coroutines on the main event loop per book id.
// Not re-entrant: an action must not call run() for its own book (it would
// wait for itself). A failing action hands its exception to its caller and
// does not block the actions queued behind it.
class BookLifecycleLock {
 public:
  template <class T>
  static QCoro::Task<T> run(QString bookId, std::function<QCoro::Task<T>()> action) {
    auto previous = tailOf(bookId);
    auto mine = std::make_shared<detail::LockGate>();
    tails()[bookId] = mine;
    if (previous && !previous->done()) co_await qCoro(previous.get(), &detail::LockGate::opened);
    previous.reset();
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
      try {
        co_await action();
      } catch (...) {
        failure = std::current_exception();
      }
      release(bookId, mine);
      if (failure) std::rethrow_exception(failure);
    } else {
      std::optional<T> result;
      try {
        result.emplace(co_await action());
      } catch (...) {
        failure = std::current_exception();
      }
      release(bookId, mine);
      if (failure) std::rethrow_exception(failure);
      co_return std::move(*result);
    }
  }

  // Books with queued or running actions; for tests and diagnostics.
  static std::size_t busyBooks() { return tails().size(); }

 private:
  using Tails = std::map<QString, std::shared_ptr<detail::LockGate>>;
  static Tails& tails();
  static std::shared_ptr<detail::LockGate> tailOf(const QString& bookId);
  static void release(const QString& bookId, const std::shared_ptr<detail::LockGate>& gate);
};

}  // namespace vn::storage

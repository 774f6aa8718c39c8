// Waits for a QCoro task inside a nested event loop and hands back its
// result, or rethrows its exception (QCoro::waitFor would wait forever).
#pragma once

#include <QEventLoop>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>
#include <type_traits>

namespace vn::test {

namespace detail {

template <class T>
QCoro::Task<void> settle(QCoro::Task<T> task, std::optional<T>& result, std::exception_ptr& error, bool& done,
                         QEventLoop& loop) {
  try {
    result.emplace(co_await task);
  } catch (...) {
    error = std::current_exception();
  }
  done = true;
  loop.quit();
}

inline QCoro::Task<void> settle(QCoro::Task<void> task, std::exception_ptr& error, bool& done, QEventLoop& loop) {
  try {
    co_await task;
  } catch (...) {
    error = std::current_exception();
  }
  done = true;
  loop.quit();
}

}  // namespace detail

template <class T>
T await(QCoro::Task<T>&& task) {
  QEventLoop loop;
  bool done = false;
  std::exception_ptr error;
  if constexpr (std::is_void_v<T>) {
    auto waiter = detail::settle(std::move(task), error, done, loop);
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
  } else {
    std::optional<T> result;
    auto waiter = detail::settle(std::move(task), result, error, done, loop);
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
    return std::move(*result);
  }
}

}  // namespace vn::test

// A watched query as a registry stream: each result of the query becomes the
// stream's latest value, each failure its error.
#pragma once

#include <functional>
#include <memory>
#include <type_traits>

#include "shared/core/db/table_watch.h"
#include "shared/core/services/async_value.h"

namespace vn::db {

template <class T>
class WatchedStream : public services::ValueStream<T> {
 public:
  explicit WatchedStream(std::shared_ptr<WatchedQuery<T>> watch) : watch_(std::move(watch)) {
    watch_->listen(
        this, [this](const T& value) { this->add(value); },
        [this](const std::exception_ptr& error) { this->addError(error); });
  }

 private:
  // Kept for the stream's lifetime: the query stops with the last holder.
  std::shared_ptr<WatchedQuery<T>> watch_;
};

template <class T>
std::shared_ptr<services::ValueStream<T>> streamOf(std::shared_ptr<WatchedQuery<T>> watch) {
  return std::make_shared<WatchedStream<T>>(std::move(watch));
}

// The same, with each result turned into another value first.
template <class From, class To>
class MappedWatchedStream : public services::ValueStream<To> {
 public:
  MappedWatchedStream(std::shared_ptr<WatchedQuery<From>> watch, std::function<To(const From&)> map)
      : watch_(std::move(watch)) {
    watch_->listen(
        this, [this, map = std::move(map)](const From& value) { this->add(map(value)); },
        [this](const std::exception_ptr& error) { this->addError(error); });
  }

 private:
  std::shared_ptr<WatchedQuery<From>> watch_;
};

template <class From, class Map>
auto streamOf(std::shared_ptr<WatchedQuery<From>> watch, Map map) {
  using To = std::decay_t<std::invoke_result_t<Map, const From&>>;
  return std::shared_ptr<services::ValueStream<To>>(
      std::make_shared<MappedWatchedStream<From, To>>(std::move(watch), std::function<To(const From&)>(std::move(map))));
}

}  // namespace vn::db

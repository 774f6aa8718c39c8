// A watched query as a registry stream: each result of the query becomes the
// stream's latest value, each failure its error.
#pragma once

#include <memory>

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

}  // namespace vn::db

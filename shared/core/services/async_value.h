// Stream and future cells for the registry: AsyncValue (loading, data or
// error, keeping the latest data while a new value loads), ValueStream (a
// broadcast stream of values on the main thread), and the notifiers that
// turn a stream or a task into a provider's state.
//
//   inline const NotifierProvider<StreamNotifier<HomeFeed>> homeFeedProvider{
//       "homeFeedProvider", [](Ref& ref) {
//         return std::make_shared<StreamNotifier<HomeFeed>>(ref.watch(repoProvider)->watchHomeFeed()); }};
//   registry.read(homeFeedProvider)  // AsyncValue<HomeFeed>
#pragma once

#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace vn::services {

template <class T>
struct AsyncValue {
  enum class Kind { loading, data, error };
  Kind kind = Kind::loading;
  // The latest data: the current value for `data`, the one before a reload or
  // a failure otherwise (none before the first data).
  std::optional<T> value;
  std::exception_ptr error;

  static AsyncValue loading(std::optional<T> previous = std::nullopt) {
    return {Kind::loading, std::move(previous), nullptr};
  }
  static AsyncValue data(T v) { return {Kind::data, std::move(v), nullptr}; }
  static AsyncValue failure(std::exception_ptr e, std::optional<T> previous = std::nullopt) {
    return {Kind::error, std::move(previous), e};
  }

  bool isLoading() const { return kind == Kind::loading; }
  bool hasError() const { return kind == Kind::error; }
  bool hasValue() const { return value.has_value(); }

  bool operator==(const AsyncValue& o) const {
    if (kind != o.kind || error != o.error) return false;
    if constexpr (std::equality_comparable<T>) {
      return value == o.value;
    } else {
      return false;
    }
  }
};

class StreamSignals : public QObject {
  Q_OBJECT
 signals:
  void updated();
};

// A broadcast stream: listeners connect to `updated` and read latest(). Only
// the latest event is kept, which is all a provider shows.
template <class T>
class ValueStream : public StreamSignals {
 public:
  void add(T value) {
    latest_ = AsyncValue<T>::data(std::move(value));
    emit updated();
  }
  void addError(std::exception_ptr error) {
    latest_ = AsyncValue<T>::failure(error, latest_.value);
    emit updated();
  }
  const AsyncValue<T>& latest() const { return latest_; }

 private:
  AsyncValue<T> latest_;
};

// Hands `onData` the stream's latest data (or `onError` its latest error) at
// once, then every later event, until `context` goes or the returned
// connection is disconnected. For subscribers that want the current value
// first.
template <class T>
QMetaObject::Connection listen(const std::shared_ptr<ValueStream<T>>& stream, QObject* context,
                               std::function<void(const T&)> onData,
                               std::function<void(std::exception_ptr)> onError = {}) {
  auto deliver = [weak = std::weak_ptr<ValueStream<T>>(stream), onData = std::move(onData),
                  onError = std::move(onError)] {
    auto s = weak.lock();
    if (!s) return;
    const AsyncValue<T>& latest = s->latest();
    if (latest.hasError()) {
      if (onError) onError(latest.error);
    } else if (latest.kind == AsyncValue<T>::Kind::data) {
      onData(*latest.value);
    }
  };
  auto connection = QObject::connect(stream.get(), &StreamSignals::updated, context, deliver);
  deliver();
  return connection;
}

// State: the latest event of a stream (loading until the first).
template <class T>
class StreamNotifier : public Notifier<AsyncValue<T>> {
 public:
  explicit StreamNotifier(std::shared_ptr<ValueStream<T>> stream)
      : Notifier<AsyncValue<T>>(stream ? stream->latest() : AsyncValue<T>{}), stream_(std::move(stream)) {
    if (!stream_) return;
    QObject::connect(stream_.get(), &StreamSignals::updated, this,
                     [this] { this->publishState(stream_->latest()); });
  }

 private:
  std::shared_ptr<ValueStream<T>> stream_;
};

// State: the outcome of one task, started when the notifier is created.
template <class T>
class FutureNotifier : public Notifier<AsyncValue<T>> {
 public:
  explicit FutureNotifier(QCoro::Task<T> task) : Notifier<AsyncValue<T>>(AsyncValue<T>::loading()) {
    settle(QPointer<FutureNotifier>(this), std::move(task));
  }
  // An outcome known at once: a value, an error, or loading until the cell is rebuilt.
  explicit FutureNotifier(AsyncValue<T> settled) : Notifier<AsyncValue<T>>(std::move(settled)) {}

 private:
  static QCoro::Task<void> settle(QPointer<FutureNotifier> self, QCoro::Task<T> task) {
    std::optional<AsyncValue<T>> outcome;
    try {
      outcome = AsyncValue<T>::data(co_await task);
    } catch (...) {
      outcome = AsyncValue<T>::failure(std::current_exception());
    }
    if (self) self->publishState(std::move(*outcome));
  }
};

// A future cell that depends on another one whose state a create function
// watched: loading while that one loads, its error when it failed, and once it
// has data, the outcome of `next(data)` (a task, or a plain value).
//   return futureAfter<int>(ref.watch(goalsProvider), [](const Goals& g) { return g.size(); });
template <class T, class U, class Next>
std::shared_ptr<FutureNotifier<T>> futureAfter(const AsyncValue<U>& from, Next next) {
  if (from.hasError()) return std::make_shared<FutureNotifier<T>>(AsyncValue<T>::failure(from.error));
  if (from.kind != AsyncValue<U>::Kind::data) return std::make_shared<FutureNotifier<T>>(AsyncValue<T>::loading());
  if constexpr (std::is_same_v<std::invoke_result_t<Next, const U&>, QCoro::Task<T>>) {
    return std::make_shared<FutureNotifier<T>>(next(*from.value));
  } else {
    return std::make_shared<FutureNotifier<T>>(AsyncValue<T>::data(next(*from.value)));
  }
}

}  // namespace vn::services

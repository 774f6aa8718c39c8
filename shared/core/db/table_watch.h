// Watching queries: a query that runs again after every write to the tables
// it reads, delivering each new result to its listeners.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "shared/core/db/change_rules.h"

namespace vn::db {

// Hands every write, already widened by the change rules, to its subscribers.
class ChangeHub {
 public:
  using Listener = std::function<void(const TableUpdates&)>;
  int subscribe(Listener listener);
  void unsubscribe(int token);
  void publish(const TableUpdates& updates);

 private:
  std::map<int, Listener> listeners_;
  int nextToken_ = 1;
};

template <class T>
class WatchedQuery : public std::enable_shared_from_this<WatchedQuery<T>> {
 public:
  using QueryFn = std::function<QCoro::Task<T>()>;
  using DataFn = std::function<void(const T&)>;
  using ErrorFn = std::function<void(const std::exception_ptr&)>;

  // Runs the query once now and again after each write to one of `tables`.
  static std::shared_ptr<WatchedQuery> start(const std::shared_ptr<ChangeHub>& hub, QStringList tables, QueryFn query) {
    std::shared_ptr<WatchedQuery> watch(new WatchedQuery(hub, std::move(tables), std::move(query)));
    std::weak_ptr<WatchedQuery> weak = watch;
    watch->token_ = hub->subscribe([weak](const TableUpdates& updates) {
      if (auto self = weak.lock(); self && touchesAny(updates, self->tables_)) self->refresh();
    });
    watch->refresh();
    return watch;
  }

  ~WatchedQuery() {
    if (auto hub = hub_.lock()) hub->unsubscribe(token_);
  }

  // `onData` gets the latest result at once when there is one, then every new
  // one, for as long as `context` lives; `onError` likewise gets the failure
  // of the latest run when it failed, so a late listener hears of it too.
  void listen(QObject* context, DataFn onData, ErrorFn onError = {}) {
    listeners_.push_back({context, context != nullptr, onData, onError});
    if (latest_) onData(*latest_);
    if (latestError_ && onError) onError(latestError_);
  }

  const std::optional<T>& latest() const { return latest_; }
  const QStringList& tables() const { return tables_; }

 private:
  struct Listener {
    QPointer<QObject> context;
    bool guarded;
    DataFn onData;
    ErrorFn onError;
  };

  WatchedQuery(const std::shared_ptr<ChangeHub>& hub, QStringList tables, QueryFn query)
      : hub_(hub), tables_(std::move(tables)), query_(std::move(query)) {}

  // A write during a run asks for one more run once it finishes.
  void refresh() {
    if (running_) {
      dirty_ = true;
      return;
    }
    running_ = true;
    run(this->shared_from_this());
  }

  static QCoro::Task<void> run(std::shared_ptr<WatchedQuery> self) {
    do {
      self->dirty_ = false;
      try {
        T result = co_await self->query_();
        self->latest_ = result;
        self->latestError_ = nullptr;
        self->deliver([&](Listener& l) { l.onData(result); });
      } catch (...) {
        const std::exception_ptr error = std::current_exception();
        self->latestError_ = error;
        self->deliver([&](Listener& l) {
          if (l.onError) l.onError(error);
        });
      }
    } while (self->dirty_);
    self->running_ = false;
  }

  template <class F>
  void deliver(F&& call) {
    std::erase_if(listeners_, [](const Listener& l) { return l.guarded && !l.context; });
    const std::vector<Listener> current = listeners_;
    for (Listener l : current) {
      if (!l.guarded || l.context) call(l);
    }
  }

  std::weak_ptr<ChangeHub> hub_;
  QStringList tables_;
  QueryFn query_;
  int token_ = 0;
  bool running_ = false;
  bool dirty_ = false;
  std::optional<T> latest_;
  std::exception_ptr latestError_;
  std::vector<Listener> listeners_;
};

}  // namespace vn::db

// SharedTaskMap: at most one running task per key. A call for a key whose
// task is still running waits for that task instead of starting another; the
// key is free again as soon as its task ends, successfully or not.
#pragma once

#include "shared/core/util/async/shared_task.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace vn::async {

template <class Key, class T>
class SharedTaskMap {
 public:
  // Tasks are built as named locals before they are awaited (GCC 12 destroys
  // temporaries made inside a co_await expression twice).
  // The running task of `key`, or the task `start` begins (whose error
  // reaches every waiter).
  QCoro::Task<T> run(Key key, std::function<QCoro::Task<T>()> start) {
    auto running = running_;
    if (auto found = running->find(key); found != running->end()) {
      const SharedTask<T> task = found->second.task;
      QCoro::Task<T> waiting = task.wait();
      co_return co_await std::move(waiting);
    }
    const quint64 id = ++*nextId_;
    const SharedTask<T> task(finish(running, key, id, std::move(start)));
    // A task that ended before its first suspension is not entered at all.
    if (!task.isReady()) running->insert_or_assign(key, Entry{id, task});
    QCoro::Task<T> waiting = task.wait();
    co_return co_await std::move(waiting);
  }

  bool isRunning(const Key& key) const { return running_->count(key) > 0; }

 private:
  struct Entry {
    quint64 id = 0;
    SharedTask<T> task;
  };
  using Running = std::map<Key, Entry>;

  static void release(Running& running, const Key& key, quint64 id) {
    auto found = running.find(key);
    if (found != running.end() && found->second.id == id) running.erase(found);
  }

  static QCoro::Task<T> finish(std::shared_ptr<Running> running, Key key, quint64 id,
                               std::function<QCoro::Task<T>()> start) {
    try {
      QCoro::Task<T> task = start();
      T value = co_await std::move(task);
      release(*running, key, id);
      co_return value;
    } catch (...) {
      release(*running, key, id);
      throw;
    }
  }

  std::shared_ptr<Running> running_ = std::make_shared<Running>();
  std::shared_ptr<quint64> nextId_ = std::make_shared<quint64>(0);
};

}  // namespace vn::async

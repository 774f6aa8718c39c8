// Telling the first write refusal of each kind on the main thread.
#include "shared/core/db/connection/write_refusals.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace vn::db {

// A failed statement's code is reduced to a kind of refusal, let through once per kind, and handed
// to the listener on the application's thread. report() keeps the flag per kind, tell() picks
// between the listener and the waiting list, and setListener() empties that list; all three share
// one mutex.
std::optional<WriteRefusal> writeRefusalOf(int sqliteCode) {
  // The low byte of an extended code is its primary code: 1032 (SQLITE_READONLY_DBMOVED) gives 8,
  // SQLITE_READONLY.
  switch (sqliteCode & 0xff) {
    case SQLITE_READONLY: return WriteRefusal::readOnly;
    case SQLITE_FULL: return WriteRefusal::diskFull;
    default: return std::nullopt;
  }
}

void WriteRefusals::tell(WriteRefusal kind, const QString& databasePath) {
  Listener listener;
  {
    std::lock_guard lock(mutex_);
    if (!listener_) {
      unheard_.emplace_back(kind, databasePath);
      return;
    }
    listener = listener_;
  }
  // Called with the mutex released, since a listener that calls setListener() or report() would
  // otherwise deadlock on it.
  listener(kind, databasePath);
}

void WriteRefusals::setListener(Listener listener) {
  std::vector<std::pair<WriteRefusal, QString>> unheard;
  {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
    if (listener_) unheard.swap(unheard_);
  }
  // Going through tell() takes the lock afresh for each refusal, so one whose listener has just
  // been removed waits again.
  for (const auto& [kind, path] : unheard) tell(kind, path);
}

void WriteRefusals::report(int sqliteCode, const QString& databasePath) {
  if (const std::optional<WriteRefusal> kind = writeRefusalOf(sqliteCode)) report(*kind, databasePath);
}

void WriteRefusals::report(WriteRefusal kind, const QString& databasePath) {
  {
    std::lock_guard lock(mutex_);
    bool& seen = kind == WriteRefusal::readOnly ? readOnly_ : diskFull_;
    if (seen) return;
    seen = true;
  }
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) {
    tell(kind, databasePath);
    return;
  }
  // A worker reports; the main thread tells, if this object still lives.
  QMetaObject::invokeMethod(
      app,
      [weak = weak_from_this(), kind, databasePath] {
        if (auto self = weak.lock()) self->tell(kind, databasePath);
      },
      Qt::QueuedConnection);
}

}  // namespace vn::db

// Telling the first write refusal of each kind on the main thread.
#include "shared/core/db/connection/write_refusals.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <mutex>
#include <vector>

namespace vn::db {

namespace {

struct Told {
  std::mutex mutex;
  WriteRefusals::Listener listener;
  bool readOnly = false;
  bool diskFull = false;
  std::vector<std::pair<WriteRefusal, QString>> unheard;
};

Told& told() {
  static Told* t = new Told;  // outlives every worker that may still report
  return *t;
}

void tell(WriteRefusal kind, QString path) {
  WriteRefusals::Listener listener;
  {
    Told& t = told();
    std::lock_guard lock(t.mutex);
    if (!t.listener) {
      t.unheard.emplace_back(kind, path);
      return;
    }
    listener = t.listener;
  }
  listener(kind, path);
}

}  // namespace

std::optional<WriteRefusal> writeRefusalOf(int sqliteCode) {
  switch (sqliteCode & 0xff) {
    case SQLITE_READONLY: return WriteRefusal::readOnly;
    case SQLITE_FULL: return WriteRefusal::diskFull;
    default: return std::nullopt;
  }
}

void WriteRefusals::setListener(Listener listener) {
  std::vector<std::pair<WriteRefusal, QString>> unheard;
  {
    Told& t = told();
    std::lock_guard lock(t.mutex);
    t.listener = std::move(listener);
    if (t.listener) unheard.swap(t.unheard);
  }
  for (const auto& [kind, path] : unheard) tell(kind, path);
}

void WriteRefusals::report(int sqliteCode, const QString& databasePath) {
  if (const std::optional<WriteRefusal> kind = writeRefusalOf(sqliteCode)) report(*kind, databasePath);
}

void WriteRefusals::report(WriteRefusal kind, const QString& databasePath) {
  {
    Told& t = told();
    std::lock_guard lock(t.mutex);
    bool& seen = kind == WriteRefusal::readOnly ? t.readOnly : t.diskFull;
    if (seen) return;
    seen = true;
  }
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) {
    tell(kind, databasePath);
    return;
  }
  QMetaObject::invokeMethod(app, [kind, databasePath] { tell(kind, databasePath); }, Qt::QueuedConnection);
}

void WriteRefusals::resetForTests() {
  Told& t = told();
  std::lock_guard lock(t.mutex);
  t.listener = nullptr;
  t.readOnly = t.diskFull = false;
  t.unheard.clear();
}

}  // namespace vn::db

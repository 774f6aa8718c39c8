// The library file refusing writes (its folder is read-only, its disk full):
// told to whoever listens, once per kind in a process, on the main thread, so
// the user hears of it once instead of every save failing unseen.
#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace vn::db {

enum class WriteRefusal { readOnly, diskFull };

// The refusal SQLite's (extended) result code stands for, if any.
std::optional<WriteRefusal> writeRefusalOf(int sqliteCode);

class WriteRefusals {
 public:
  using Listener = std::function<void(WriteRefusal kind, const QString& databasePath)>;

  // Main thread; an empty listener stops the telling. Refusals reported
  // before a listener came are told to it when it comes.
  static void setListener(Listener listener);
  // Any thread: a statement on the file at `databasePath` failed with
  // `sqliteCode`. Only the first refusal of each kind is told.
  static void report(int sqliteCode, const QString& databasePath);
  // Any thread: the refusal of that kind, found otherwise (the folder is not
  // writable).
  static void report(WriteRefusal kind, const QString& databasePath);
  static void resetForTests();
};

}  // namespace vn::db

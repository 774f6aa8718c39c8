// The library file refusing writes (its folder is read-only, its disk full):
// told to whoever listens, once per kind, on the main thread, so the user
// hears of it once instead of every save failing unseen. One object per
// database file, shared by the connection that reports and the window that
// tells.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vn::db {

enum class WriteRefusal { readOnly, diskFull };

// The refusal SQLite's (extended) result code stands for, if any.
std::optional<WriteRefusal> writeRefusalOf(int sqliteCode);

class WriteRefusals : public std::enable_shared_from_this<WriteRefusals> {
 public:
  using Listener = std::function<void(WriteRefusal kind, const QString& databasePath)>;

  // Main thread; an empty listener stops the telling. Refusals reported
  // before a listener came are told to it when it comes.
  void setListener(Listener listener);
  // Any thread: a statement on the file at `databasePath` failed with
  // `sqliteCode`. Only the first refusal of each kind is told.
  void report(int sqliteCode, const QString& databasePath);
  // Any thread: the refusal of that kind, found otherwise (the folder is not
  // writable).
  void report(WriteRefusal kind, const QString& databasePath);

 private:
  void tell(WriteRefusal kind, const QString& databasePath);

  std::mutex mutex_;
  Listener listener_;
  bool readOnly_ = false;
  bool diskFull_ = false;
  std::vector<std::pair<WriteRefusal, QString>> unheard_;
};

}  // namespace vn::db

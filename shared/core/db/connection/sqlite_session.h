// One open SQLite database, driven through the C API from a single thread:
// statements with bound values, batches in one transaction, and the writes
// SQLite reports while they run.
#pragma once

#include <QString>
#include <memory>
#include <stdexcept>

#include "shared/core/db/connection/sql_value.h"

struct sqlite3;

namespace vn::db {

class WriteRefusals;

// An error that SQLite itself reported, with its extended result code.
class SqliteException : public std::runtime_error {
 public:
  SqliteException(int code, const QString& message, const QString& sql = {});
  int code() const { return code_; }
  // The file was locked by another connection past the busy timeout.
  bool busy() const;

 private:
  int code_;
};

class SqliteSession {
 public:
  SqliteSession() = default;
  ~SqliteSession();
  SqliteSession(const SqliteSession&) = delete;
  SqliteSession& operator=(const SqliteSession&) = delete;

  // How long a statement waits for a lock another connection holds.
  static constexpr int kBusyTimeoutMs = 5000;

  // Opens (creating when missing) the file at `path`, or ":memory:". Writes
  // the file refuses (read-only, disk full) are reported to `refusals`, if given.
  void open(const QString& path, std::shared_ptr<WriteRefusals> refusals = {});
  void close();
  bool isOpen() const { return db_ != nullptr; }

  // Runs every statement in `st.sql`, handing out `st.args` to their
  // parameters in order; rows come from the statements that return any.
  StatementResult run(const Statement& st);
  // Runs the statements as one unit; any error rolls all of them back.
  StatementResult runBatch(const std::vector<Statement>& statements);

 private:
  static void onUpdate(void* self, int op, const char* dbName, const char* table, long long rowid);
  [[noreturn]] void fail(const QString& sql) const;

  sqlite3* db_ = nullptr;
  QString path_;
  std::shared_ptr<WriteRefusals> refusals_;
  TableUpdates pendingWrites_;
};

// Sets SQLite's folder for temporary files to the system's temporary folder;
// only the first call in a process does anything.
void setSqliteTempDirectoryOnce();

}  // namespace vn::db

// SQLite C API behind one small class: prepare, bind, step, collect.
#include "shared/core/db/connection/sqlite_session.h"

#include "shared/core/db/connection/write_refusals.h"

#include <sqlite3.h>

#include <QDir>
#include <mutex>

namespace vn::db {

namespace {

// Frees a prepared statement however the step loop ends.
struct PreparedStatement {
  // Stays null when preparing fails or the text holds no statement; sqlite3_finalize accepts null.
  sqlite3_stmt* handle = nullptr;
  ~PreparedStatement() { sqlite3_finalize(handle); }
};

// Parameter indexes start at 1, whereas columnValue counts its columns from 0.
void bindValue(sqlite3_stmt* st, int index, const SqlValue& v) {
  struct Bind {
    sqlite3_stmt* st;
    int i;
    int operator()(std::monostate) const { return sqlite3_bind_null(st, i); }
    int operator()(qint64 n) const { return sqlite3_bind_int64(st, i, n); }
    int operator()(double d) const { return sqlite3_bind_double(st, i, d); }
    int operator()(const QString& s) const {
      const QByteArray utf8 = s.toUtf8();
      // SQLITE_TRANSIENT makes SQLite take its own copy, which it needs because utf8 is gone when
      // this call returns, before the statement is stepped.
      return sqlite3_bind_text(st, i, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    }
    int operator()(const QByteArray& b) const {
      return sqlite3_bind_blob(st, i, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
    }
  };
  std::visit(Bind{st, index}, v);
}

SqlValue columnValue(sqlite3_stmt* st, int i) {
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
      return static_cast<qint64>(sqlite3_column_int64(st, i));
    case SQLITE_FLOAT:
      return sqlite3_column_double(st, i);
    case SQLITE_TEXT: {
      // The text is fetched before its size, so that sqlite3_column_bytes reports the length of
      // the UTF-8 form. Using that length keeps text with a zero character in it whole.
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
      return QString::fromUtf8(text, sqlite3_column_bytes(st, i));
    }
    case SQLITE_BLOB: {
      const auto* data = static_cast<const char*>(sqlite3_column_blob(st, i));
      return QByteArray(data, sqlite3_column_bytes(st, i));
    }
    default:
      return SqlValue{};
  }
}

}  // namespace

// Extended codes carry the primary code in their low byte, so the mask catches the variants too:
// SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5, SQLITE_BUSY.
bool SqliteException::busy() const { return (code_ & 0xff) == SQLITE_BUSY || (code_ & 0xff) == SQLITE_LOCKED; }

SqliteException::SqliteException(int code, const QString& message, const QString& sql)
    : std::runtime_error(
          (QStringLiteral("SqliteException(%1): %2").arg(code).arg(message) +
           (sql.isEmpty() ? QString() : QStringLiteral(", causing statement: ") + sql))
              .toStdString()),
      code_(code) {}

void setSqliteTempDirectoryOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    const QByteArray dir = QDir::toNativeSeparators(QDir::tempPath()).toUtf8();
    // SQLite expects this global to hold memory from its own allocator, hence sqlite3_mprintf.
    // Both connections set it before they open their session, as it should not change while a
    // database is in use.
    sqlite3_temp_directory = sqlite3_mprintf("%s", dir.constData());
  });
}

SqliteSession::~SqliteSession() { close(); }

void SqliteSession::open(const QString& path, std::shared_ptr<WriteRefusals> refusals) {
  close();
  path_ = path;
  refusals_ = std::move(refusals);
  const QByteArray name = path.toUtf8();
  const int rc = sqlite3_open_v2(name.constData(), &db_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails. The message is read from it
    // first, because close() then releases it.
    const QString message = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
    close();
    throw SqliteException(rc, message + QStringLiteral(" (opening the database)"));
  }
  sqlite3_extended_result_codes(db_, 1);
  // Another process that reads the file (a backup, an indexer) holds its lock
  // for a moment; a statement waits for it rather than failing at once.
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // The hook keeps this as a plain pointer, so the session must stay at one address while open;
  // its deleted copy operations help to ensure that.
  sqlite3_update_hook(db_, &SqliteSession::onUpdate, this);
}

void SqliteSession::close() {
  if (!db_) return;
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

// SQLite calls this in the middle of sqlite3_step, when the connection must not be used for other
// statements, so it only notes the write for run to collect.
void SqliteSession::onUpdate(void* self, int op, const char*, const char* table, long long) {
  auto* session = static_cast<SqliteSession*>(self);
  const UpdateKind kind = op == SQLITE_INSERT   ? UpdateKind::insert
                          : op == SQLITE_DELETE ? UpdateKind::remove
                                                : UpdateKind::update;
  addUpdate(session->pendingWrites_, TableUpdate{QString::fromUtf8(table), kind});
}

// Reads the connection's most recent error, so it has to be called straight after the failing
// call. The prepared statement is finalized only later, as the exception unwinds.
void SqliteSession::fail(const QString& sql) const {
  const int code = sqlite3_extended_errcode(db_);
  if (refusals_) refusals_->report(code, path_);
  throw SqliteException(code, QString::fromUtf8(sqlite3_errmsg(db_)), sql);
}

StatementResult SqliteSession::run(const Statement& st) {
  if (!db_) throw SqliteException(SQLITE_MISUSE, QStringLiteral("the database is not open"), st.sql);
  // Drops writes noted by an earlier statement that threw before handing them over.
  pendingWrites_.clear();
  StatementResult result;
  const QByteArray sql = st.sql.toUtf8();
  const char* tail = sql.constData();
  const char* end = tail + sql.size();
  // Counts across all statements in the text: if the first has two parameters and the second has
  // one, they take arguments 0 and 1, then 2.
  size_t nextArg = 0;
  while (tail < end) {
    PreparedStatement prepared;
    const char* rest = nullptr;
    if (sqlite3_prepare_v2(db_, tail, static_cast<int>(end - tail), &prepared.handle, &rest) != SQLITE_OK) {
      fail(st.sql);
    }
    // Moves on to the text after the statement just prepared; each is prepared only after the one
    // before has run, so it can use a table created there.
    tail = rest;
    if (!prepared.handle) continue;  // only whitespace or a comment was left
    const int params = sqlite3_bind_parameter_count(prepared.handle);
    for (int i = 1; i <= params; ++i) {
      if (nextArg >= st.args.size()) {
        throw SqliteException(SQLITE_RANGE, QStringLiteral("fewer arguments than parameters"), st.sql);
      }
      bindValue(prepared.handle, i, st.args[nextArg++]);
    }
    std::shared_ptr<ResultColumns> columns;
    const int columnCount = sqlite3_column_count(prepared.handle);
    int rc;
    while ((rc = sqlite3_step(prepared.handle)) == SQLITE_ROW) {
      // Names are collected at the first row and shared by the rest; a statement without rows
      // never builds them.
      if (!columns) {
        QStringList names;
        for (int c = 0; c < columnCount; ++c) names << QString::fromUtf8(sqlite3_column_name(prepared.handle, c));
        columns = std::make_shared<ResultColumns>(names);
      }
      std::vector<SqlValue> values;
      values.reserve(static_cast<size_t>(columnCount));
      for (int c = 0; c < columnCount; ++c) values.push_back(columnValue(prepared.handle, c));
      result.rows.emplace_back(columns, std::move(values));
    }
    if (rc != SQLITE_DONE) fail(st.sql);
    // Read-only statements are skipped because sqlite3_changes64 would still give the count of an
    // earlier write. With several writes in one text, the last one's count stays.
    if (!sqlite3_stmt_readonly(prepared.handle)) result.changes = sqlite3_changes64(db_);
  }
  // Can be checked only here, since each statement's parameter count is known once it is prepared.
  if (nextArg != st.args.size()) {
    throw SqliteException(SQLITE_RANGE, QStringLiteral("more arguments than parameters"), st.sql);
  }
  result.lastInsertRowId = sqlite3_last_insert_rowid(db_);
  result.writes = std::move(pendingWrites_);
  // A moved-from vector has no specified content, so it is emptied explicitly.
  pendingWrites_.clear();
  return result;
}

StatementResult SqliteSession::runBatch(const std::vector<Statement>& statements) {
  // A savepoint, so a batch works inside an open transaction as well as outside one.
  run(Statement{QStringLiteral("SAVEPOINT vn_batch"), {}});
  StatementResult total;
  try {
    for (const Statement& st : statements) {
      StatementResult one = run(st);
      // Changes add up while the row id is simply the latest: an insert of one row and then an
      // update of three give 4 changes, and the insert's row id is kept.
      total.changes += one.changes;
      total.lastInsertRowId = one.lastInsertRowId;
      // Each run starts with an empty list of writes, so they are merged here or they would be
      // lost.
      for (const TableUpdate& u : one.writes) addUpdate(total.writes, u);
    }
    run(Statement{QStringLiteral("RELEASE vn_batch"), {}});
  } catch (...) {
    // ROLLBACK TO undoes the work but leaves the savepoint open, so RELEASE must follow.
    // sqlite3_exec is used because run could throw and replace the error being passed on.
    sqlite3_exec(db_, "ROLLBACK TO vn_batch; RELEASE vn_batch", nullptr, nullptr, nullptr);
    throw;
  }
  return total;
}

}  // namespace vn::db

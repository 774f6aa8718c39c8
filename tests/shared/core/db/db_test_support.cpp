// Raw access to database files for arranging and checking test files, and new library files.
#include "tests/shared/core/db/db_test_support.h"

#include "tests/support/data_folder/new_library_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

namespace vn::db::test {

namespace {

// On Linux /dev/shm lies in memory, which spares the disk. Where it is missing or not writable,
// the usual temporary folder serves.
QString scratchRoot() {
  const QFileInfo shm(QStringLiteral("/dev/shm"));
  return shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
}

}  // namespace

ScratchDir::ScratchDir() : QTemporaryDir(scratchRoot() + QStringLiteral("/vn-db-test-XXXXXX")) {}

QString newLibraryIn(const QTemporaryDir& dir) {
  const QString path = dir.filePath(QStringLiteral("library.sqlite"));
  vn::test::placeNewLibrary(path);
  return path;
}

// Uses a session of its own, so none of the database object's opening steps run. A missing file is
// created, and `sql` may hold several statements.
void rawExec(const QString& path, const QString& sql) {
  SqliteSession session;
  session.open(path);
  session.run({sql, {}});
}

// A file whose version was never set gives 0.
qint64 rawUserVersion(const QString& path) {
  SqliteSession session;
  session.open(path);
  const StatementResult r = session.run({QStringLiteral("PRAGMA user_version"), {}});
  return std::get<qint64>(r.rows.front().values().front());
}

}  // namespace vn::db::test

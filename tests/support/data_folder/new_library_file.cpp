// The library file made once per test program build and copied per case.
#include "tests/support/data_folder/new_library_file.h"

#include "shared/core/db/app_database.h"
#include "shared/core/db/connection/connection.h"
#include "tests/support/await_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace vn::test {

namespace {

// Named after the program's file and its build, so a rebuilt program with
// another schema never copies a file of the one before.
QString keptPrefix() {
  return QStringLiteral("vn-new-library-%1-").arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

QString keptFile() {
  const QFileInfo program(QCoreApplication::applicationFilePath());
  return QDir::temp().filePath(
      keptPrefix() + QStringLiteral("%1-%2.sqlite").arg(program.size()).arg(program.lastModified().toMSecsSinceEpoch()));
}

// Made under a name of its own and renamed into place, so a case beside it
// never copies a file half made; the files of the program's earlier builds go.
void makeKeptFile(const QString& kept) {
  QTemporaryFile made(kept + QStringLiteral(".XXXXXX"));
  made.setAutoRemove(false);
  if (!made.open()) throw std::runtime_error("cannot make the kept library file");
  const QString madePath = made.fileName();
  made.close();
  QFile::remove(madePath);  // SQLite makes the file itself
  {
    db::AppDatabase database(std::make_unique<db::InlineConnection>(madePath));
    await(database.customSelect(QStringLiteral("SELECT 1")));
    await(database.close());
  }
  std::error_code error;
  std::filesystem::rename(QFile::encodeName(madePath).toStdString(), QFile::encodeName(kept).toStdString(), error);
  if (error) {
    QFile::remove(madePath);
    throw std::runtime_error("cannot keep the library file: " + error.message());
  }
  const QDir folder = QDir::temp();
  for (const QString& name : folder.entryList({keptPrefix() + QStringLiteral("*.sqlite")}, QDir::Files)) {
    if (folder.filePath(name) != kept) QFile::remove(folder.filePath(name));
  }
}

}  // namespace

void placeNewLibrary(const QString& path) {
  static const QString kept = keptFile();
  QFile::remove(path);
  if (QFile::copy(kept, path)) return;
  makeKeptFile(kept);
  if (!QFile::copy(kept, path)) throw std::runtime_error("cannot copy the new library file to " + path.toStdString());
}

std::shared_ptr<db::AppDatabase> openNewLibrary(const QString& path) {
  placeNewLibrary(path);
  return std::make_shared<db::AppDatabase>(std::make_unique<db::InlineConnection>(path));
}

std::shared_ptr<db::AppDatabase> openNewLibraryOnWorker(const QString& path) {
  placeNewLibrary(path);
  return std::make_shared<db::AppDatabase>(std::make_unique<db::WorkerConnection>([path] { return path; }));
}

std::shared_ptr<db::AppDatabase> openMemoryLibrary() {
  return std::make_shared<db::AppDatabase>(std::make_unique<db::InlineConnection>(QStringLiteral(":memory:")));
}

}  // namespace vn::test

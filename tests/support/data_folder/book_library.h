// A real library database and books folder in a temporary data folder, and
// books added to it with one chapter row per file: what tests of the code
// over the book tables start from.
#pragma once

#include "shared/core/db/app_database.h"
#include "shared/core/db/connection/connection.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/storage/app_paths.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/fixed_paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vn::test {

class BookLibraryFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    paths = pathsIn(dir.path());
    books = paths->initBooksDir();
    db = std::make_shared<db::AppDatabase>(std::make_unique<db::InlineConnection>(dir.filePath("library.sqlite")));
    dao = std::shared_ptr<db::BookDao>(db, &db->bookDao());
  }

  QString write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  // A book with one chapter row per file (in `files` order), each file
  // `name` → bytes, `durationMs` split evenly; a single file has no chapter
  // rows.
  void addBook(const QString& id, qint64 durationMs, const std::vector<std::pair<QString, QByteArray>>& files,
               qint64 addedSecs, std::function<void(db::BooksCompanion&)> adjust = {}) {
    std::vector<QString> paths;
    for (const auto& [name, bytes] : files) paths.push_back(write(QDir(books).filePath(name), bytes));
    db::BooksCompanion row =
        db::BooksCompanion::insert(id, "Title " + id, paths.front(), durationMs, QDateTime::fromSecsSinceEpoch(addedSecs));
    if (adjust) adjust(row);
    await(db->insert(db->books(), row));
    if (files.size() < 2) return;
    const qint64 each = durationMs / qint64(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
      db::BookChaptersCompanion::InsertOptions options;
      options.chapterId = "c" + QString::number(i);
      // A file in a folder of its own is reached through its audio source,
      // as the importer leaves uploaded files.
      if (files[i].first.contains('/')) {
        const QString sourceId = "src-" + id + "-" + QString::number(i);
        await(db->insert(db->audioSourceRecords(),
                         db::AudioSourceRecordsCompanion::insert(sourceId, "desktop_path", paths[i], files[i].first,
                                                                 QDateTime::fromSecsSinceEpoch(addedSecs))));
        options.audioSourceId = std::optional<QString>(sourceId);
      }
      await(db->insert(db->bookChapters(), db::BookChaptersCompanion::insert(id, qint64(i), "Part " + QString::number(i + 1),
                                                                           paths[i], each, options)));
    }
  }

  QTemporaryDir dir;
  std::shared_ptr<storage::AppPaths> paths;
  QString books;
  std::shared_ptr<db::AppDatabase> db;
  std::shared_ptr<db::BookDao> dao;
};

}  // namespace vn::test

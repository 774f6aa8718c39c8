// A real library database file and books folder in a temporary folder, with
// helpers that add books with e-books, chapters and alignment jobs.
#pragma once

#include "shared/core/db/app_database.h"
#include "shared/core/storage/app_paths.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/fixed_paths.h"
#include "tests/support/data_folder/new_library_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vn::alignmentjobs::test {

using vn::test::await;

// The database is open as soon as the fixture is constructed, but the books folder exists only
// after SetUp, so a subclass with its own SetUp has to call this one before writing files.
class EbookSyncFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
    // folder.
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir().mkpath(books()));
  }

  // Stored paths re-rooted onto this test's books folder (AppPaths::resolve), as start-up does.
  void useAppBooksFolder() { paths->initBooksDir(); }

  // The books folder of `paths`.
  QString books() const { return dir.filePath(QStringLiteral("books")); }
  QString inBooks(const QString& name) const { return books() + QLatin1Char('/') + name; }

  void writeFile(const QString& name, const QByteArray& bytes) {
    // Opening for writing truncates, so a second call replaces the content. The file is flushed
    // and closed when f goes out of scope, before the caller continues.
    QFile f(inBooks(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  bool exists(const QString& name) const { return QFile::exists(inBooks(name)); }

  // A ready book of `durationMs` whose e-book is "<id>.epub" with hash "h-<id>".
  void addBook(const QString& id, qint64 durationMs = 60000, bool withEbook = true) {
    // Only a row is written: "b" gets the names b.mp3 and b.epub, but a test that needs those
    // files must create them itself.
    db::BooksCompanion row = db::BooksCompanion::insert(id, QStringLiteral("Title ") + id, id + QStringLiteral(".mp3"),
                                                        durationMs, QDateTime::fromSecsSinceEpoch(1714557600));
    if (withEbook) {
      row.ebookPath = std::optional<QString>(id + QStringLiteral(".epub"));
      row.ebookHash = std::optional<QString>(QStringLiteral("h-") + id);
    }
    await(db->insert(db->books(), row));
  }
  void setBook(const QString& id, const db::BooksCompanion& values) {
    await(db->update(db->books(), values, db::Where{QStringLiteral("\"id\" = ?"), {id}}));
  }
  void addChapter(const QString& bookId, qint64 index, qint64 durationMs, const QString& audioPath,
                  qint64 startMs = 0, std::optional<qint64> endMs = std::nullopt) {
    db::BookChaptersCompanion::InsertOptions options;
    // Book "b" with index 2 gets the chapter id "b-c2".
    options.chapterId = bookId + QStringLiteral("-c") + QString::number(index);
    options.startMs = startMs;
    options.endMs = endMs;
    await(db->insert(db->bookChapters(),
                     db::BookChaptersCompanion::insert(bookId, index, QStringLiteral("Chapter"), audioPath, durationMs,
                                                       options)));
  }
  // A job row written directly, as an earlier run or another version left it.
  void addJob(const QString& id, const QString& bookId, const QString& status, qint64 pipelineVersion = 3,
              qint64 createdS = 0, std::optional<QString> ebookHash = std::nullopt) {
    // createdS shifts the job by seconds from a fixed time, so a test can put jobs in order
    // without depending on the clock.
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1714557600 + createdS);
    // Without an explicit hash the job gets "h-" plus the book id, the same value addBook stores,
    // so job and book agree by default.
    await(db->insert(db->ebookSyncJobs(),
                     db::EbookSyncJobsCompanion::insert(id, bookId, QStringLiteral("initial"), status,
                                                        ebookHash.value_or(QStringLiteral("h-") + bookId),
                                                        pipelineVersion, status, at, at)));
  }
  db::EbookSyncJob job(const QString& id) {
    auto rows = await(db->select(db->ebookSyncJobs(), db::Query{db::Where{QStringLiteral("\"id\" = ?"), {id}}}));
    // Non-fatal because ASSERT macros work only in functions returning void. The empty row
    // returned next lets the test go on to report its other failures instead of reading the front
    // of an empty vector.
    EXPECT_EQ(rows.size(), 1u) << id.toStdString();
    return rows.empty() ? db::EbookSyncJob{} : rows.front();
  }
  db::Book book(const QString& id) {
    auto rows = await(db->select(db->books(), db::Query{db::Where{QStringLiteral("\"id\" = ?"), {id}}}));
    EXPECT_EQ(rows.size(), 1u) << id.toStdString();
    return rows.empty() ? db::Book{} : rows.front();
  }
  std::vector<db::BookChapter> chapters(const QString& id) { return await(db->bookDao().chaptersFor(id)); }
  qint64 jobCount() {
    const auto rows = await(db->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM ebook_sync_jobs")));
    // COUNT(*) yields one row even for an empty table, so front() is valid. std::get throws if the
    // column arrives as another type.
    return std::get<qint64>(rows.front().value(QStringLiteral("n")));
  }

  // The order of these members matters: paths and db are built from dir, and destruction runs in
  // reverse, so this fixture lets go of the database before the folder is deleted.
  QTemporaryDir dir;
  std::shared_ptr<storage::AppPaths> paths = vn::test::pathsIn(dir.path());
  std::shared_ptr<db::AppDatabase> db{
      vn::test::openNewLibrary(dir.filePath(QStringLiteral("library.sqlite")))};
};

}  // namespace vn::alignmentjobs::test

// A book data access object over a real database file, copied new for each
// case, with helpers that arrange books, chapters and sources and read them
// back, and the log of every statement that reached SQLite.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "shared/core/db/daos/audio_source_dao.h"
#include "tests/shared/core/db/db_test_support.h"

namespace vn::db::test {

inline const QDateTime kAdded = QDateTime::fromSecsSinceEpoch(1714557600);

inline AudioSourceRecordsCompanion sourceRow(const QString& id, const QString& locator,
                                             const QString& kind = QStringLiteral("desktop_path")) {
  return AudioSourceRecordsCompanion::insert(id, kind, locator, locator.section(QLatin1Char('/'), -1), kAdded);
}

inline BookChaptersCompanion chapterRow(const QString& bookId, qint64 index, const QString& chapterId,
                                        std::optional<QString> sourceId = std::nullopt, qint64 durationMs = 1000) {
  BookChaptersCompanion::InsertOptions options;
  options.chapterId = chapterId;
  options.audioSourceId = sourceId;
  return BookChaptersCompanion::insert(bookId, index, QStringLiteral("Chapter ") + chapterId,
                                       chapterId + QStringLiteral(".mp3"), durationMs, options);
}

class BookDaoTest : public ::testing::Test {
 protected:
  using BookEdit = std::function<void(BooksCompanion&)>;

  void SetUp() override {
    // The schema is created before the statements a test looks at.
    await(db->customSelect(QStringLiteral("SELECT 1")));
    sql.clear();
  }

  // A live book added `addedOffsetS` seconds after kAdded.
  void addBook(const QString& id, qint64 addedOffsetS = 0, const BookEdit& edit = {}) {
    BooksCompanion row = minimalBook(id, kAdded.addSecs(addedOffsetS));
    if (edit) edit(row);
    await(db->insert(db->books(), row));
  }
  void addSource(const QString& id, const QString& locator) {
    await(db->insert(db->audioSourceRecords(), sourceRow(id, locator)));
  }
  void addChapter(const QString& bookId, qint64 index, const QString& chapterId,
                  std::optional<QString> sourceId = std::nullopt, qint64 durationMs = 1000) {
    await(db->insert(db->bookChapters(), chapterRow(bookId, index, chapterId, sourceId, durationMs)));
  }
  void softDelete(const QString& id) {
    BooksCompanion deleted;
    deleted.deletedAt = kAdded.addDays(1);
    await(db->update(db->books(), deleted, Where{QStringLiteral("\"id\" = ?"), {id}}));
  }
  void run(const QString& statement) { await(db->customStatement(statement)); }
  // An open phone job of the book, whose state the schema's triggers mark stale.
  void addJob(const QString& id, const QString& bookId) {
    run(
        QStringLiteral("INSERT INTO paired_desktops(id, name, platform, fp_spki_sha256, pair_id, created_at) "
                       "SELECT 'd', 'PC', 'windows', 'f', 'p', 0 WHERE NOT EXISTS (SELECT 1 FROM paired_desktops)"));
    run(QStringLiteral("INSERT INTO desktop_jobs(id, desktop_id, book_id, kind, origin, state, created_at, updated_at) "
                       "VALUES('%1', 'd', '%2', 'transcribe', 'phone', 'queued', 0, 0)")
            .arg(id, bookId));
  }
  QString jobState(const QString& id) {
    const auto rows = await(db->customSelect(QStringLiteral("SELECT state FROM desktop_jobs WHERE id = ?"), {id}));
    return std::get<QString>(rows.front().value(QStringLiteral("state")));
  }

  // The book row, live or soft-deleted; fails the test when there is none.
  Book book(const QString& id) {
    const auto found = await(dao.findByIdIncludingDeleted(id));
    EXPECT_TRUE(found.has_value()) << id.toStdString();
    return found.value_or(Book{});
  }
  std::vector<BookChapter> chapters(const QString& bookId) { return await(dao.chaptersFor(bookId)); }
  QStringList chapterIds(const QString& bookId) {
    QStringList ids;
    for (const BookChapter& c : chapters(bookId)) ids << c.chapterId;
    return ids;
  }
  std::optional<AudioSourceRecord> source(const QString& id) { return await(dao.audioSources().findAudioSource(id)); }
  qint64 count(const QString& table) {
    const auto rows = await(db->customSelect(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table));
    return std::get<qint64>(rows.front().value(QStringLiteral("n")));
  }
  // The statements since the last clear of `sql` that were not reads.
  QStringList writes() const {
    QStringList out;
    for (const QString& s : sql) {
      if (!s.startsWith(QLatin1String("SELECT"))) out << s;
    }
    return out;
  }

  QStringList sql;
  int closes = 0;
  ScratchDir dir;
  std::unique_ptr<AppDatabase> db =
      std::make_unique<AppDatabase>(std::make_unique<CountingConnection>(newLibraryIn(dir), nullptr, &sql, &closes));
  BookDao& dao = db->bookDao();
};

// Expects `task` to fail with exception type E whose what() is `message`.
template <class E, class T>
E expectFailure(QCoro::Task<T>&& task, const char* message) {
  try {
    if constexpr (std::is_void_v<T>) {
      await(std::move(task));
    } else {
      (void)await(std::move(task));
    }
  } catch (const E& e) {
    EXPECT_STREQ(e.what(), message);
    return e;
  } catch (const std::exception& e) {
    ADD_FAILURE() << "unexpected failure: " << e.what();
    throw;
  }
  ADD_FAILURE() << "expected a failure: " << message;
  throw std::logic_error("no failure");
}

}  // namespace vn::db::test

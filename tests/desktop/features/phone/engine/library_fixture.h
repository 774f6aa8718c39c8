// A real library database and books folder in a temporary data folder, a
// loaded job store over its phone folder, and a matcher that counts its file
// work: what the matcher and the result snapshots are tested over.
#pragma once

#include "desktop/features/phone/engine/book_matcher.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/connection/connection.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/path_source.h"
#include "shared/core/transcripts/transcript_coverage.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/fixed_paths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vn::phoneengine::testing {

using vn::test::await;

// Each test gets its own folder, database, store and matcher, since gtest builds a new fixture
// object per test and nothing here is static except the path source.
class LibraryFixture : public ::testing::Test {
 protected:
  // The order matters: the path source comes first so that AppPaths resolves inside the temporary
  // folder, and the store is loaded before a matcher is built over it.
  void SetUp() override {
    storage::setCurrentPathSource(std::make_shared<vn::test::FixedPaths>(dir.path()));
    books = storage::AppPaths::initBooksDir();
    db = std::make_shared<db::AppDatabase>(std::make_unique<db::InlineConnection>(dir.filePath("library.sqlite")));
    // The aliasing constructor makes this pointer share ownership of the database while pointing
    // at the DAO inside it, so a matcher that holds the DAO also keeps the database alive.
    dao = std::shared_ptr<db::BookDao>(db, &db->bookDao());
    store = std::make_shared<PhoneJobStore>(dir.filePath("phone"));
    await(store->load());
    matcher = makeMatcher();
  }
  // The path source is process-wide state, so the platform one is put back for whatever test runs
  // next in this binary.
  void TearDown() override { storage::setCurrentPathSource(std::make_shared<storage::PlatformPaths>()); }

  // Wraps the real file work in counting lambdas. They capture the fixture, so a matcher made here
  // must not outlive it, and several matchers of one test add to the same counters.
  std::unique_ptr<BookMatcher> makeMatcher() {
    BookMatcher::FileWork work = BookMatcher::FileWork::real();
    // Both originals are copied out before their slots are replaced, so the wrappers call the real
    // functions and not themselves.
    auto print = work.fingerprint;
    auto sha = work.wholeFileSha;
    work.fingerprint = [this, print](QString path, qint64 ms) {
      // Counted before the call, so an attempt on a file that can't be read counts as well.
      ++prints;
      return print(std::move(path), ms);
    };
    work.wholeFileSha = [this, sha](QString path) {
      ++hashes;
      return sha(std::move(path));
    };
    return std::make_unique<BookMatcher>(dao, store, [this](const QString& tag, const BookMatcherFailure& f) {
      failures << tag + ": " + f.toString();
    }, work);
  }

  // Creates missing parent folders and replaces an existing file, so a test can write the same
  // path again to change its content. The path is handed back for use in a row.
  QString write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  // A book with one chapter row per file (in `files` order), each file
  // `name` → bytes, `durationMs` split evenly.
  void addBook(const QString& id, qint64 durationMs, const std::vector<std::pair<QString, QByteArray>>& files,
               qint64 addedSecs, std::function<void(db::BooksCompanion&)> adjust = {}) {
    std::vector<QString> paths;
    // The list needs at least one file, because the first path becomes the book's own path below.
    for (const auto& [name, bytes] : files) paths.push_back(write(QDir(books).filePath(name), bytes));
    db::BooksCompanion row =
        db::BooksCompanion::insert(id, "Title " + id, paths.front(), durationMs, QDateTime::fromSecsSinceEpoch(addedSecs));
    // Runs after the defaults are set and before the insert, so a test can override any column.
    if (adjust) adjust(row);
    await(db->insert(db->books(), row));
    // A book of one file gets no chapter rows at all.
    if (files.size() < 2) return;
    // Integer division drops the remainder: 10'000 ms over three files gives 3'333 ms each, 1 ms
    // short of the book's duration.
    const qint64 each = durationMs / qint64(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
      db::BookChaptersCompanion::InsertOptions options;
      options.chapterId = "c" + QString::number(i);
      // A file in a folder of its own is reached through its audio source,
      // as the importer leaves uploaded files.
      if (files[i].first.contains('/')) {
        // Book id and chapter index together keep the source ids apart when several books are
        // added.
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
  // Chapter `index` transcribed over `ms`; a valid transcript unless `broken`.
  void transcribe(const QString& id, int index, qint64 ms, bool complete = true, bool broken = false) {
    // The broken variant is still well-formed JSON, but its word is empty, starts at -5 and has no
    // end.
    write(storage::AppPaths::chapterTranscript(id, index),
          broken ? QByteArray("[[{\"w\":\"\",\"s\":-5}]]")
                 : QByteArray(R"([[{"w":"Hello","s":0,"e":400,"c":1.0},{"w":"there","s":450,"e":900,"c":1.0}]])"));
    auto coverage = transcripts::TranscriptCoverage::empty("canon", ms, 0, "src", "separateFiles", ms);
    // An incomplete chapter is covered for its first half: with 10'000 ms the completed range is 0
    // to 5'000.
    coverage = coverage.markCompleted(0, complete ? ms : ms / 2);
    write(storage::AppPaths::chapterTranscriptState(id, index), QByteArray::fromStdString(coverage.toJson().dump()));
  }
  std::optional<MatchHit> matchBy(std::optional<sync::WireIdentity> identity, qint64 durationMs,
                                  std::vector<sync::WireCanonical> canonical = {}, std::vector<sync::WireChapter> chapters = {}) {
    return await(matcher->match(std::move(identity), std::move(canonical), std::move(chapters), durationMs));
  }
  std::optional<QString> hitBook(std::optional<sync::WireIdentity> identity, qint64 durationMs) {
    const auto hit = matchBy(std::move(identity), durationMs);
    return hit ? std::optional(hit->desktopBookId) : std::nullopt;
  }

  // Declared first and so destroyed last: the matcher, store and database are released before the
  // folder is removed.
  QTemporaryDir dir;
  QString books;
  std::shared_ptr<db::AppDatabase> db;
  std::shared_ptr<db::BookDao> dao;
  std::shared_ptr<PhoneJobStore> store;
  std::unique_ptr<BookMatcher> matcher;
  int prints = 0;
  int hashes = 0;
  QStringList failures;
};

}  // namespace vn::phoneengine::testing

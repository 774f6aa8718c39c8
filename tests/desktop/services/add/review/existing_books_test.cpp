// Duplicate lookups over a real library database file.
#include "desktop/services/add/review/existing_books.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "shared/core/db/app_database.h"
#include "shared/core/db/connection/connection.h"
#include "shared/core/db/connection/sql_value.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/new_library_file.h"

namespace vn::review {
namespace {

using test::await;

// Fills a library with plain SQL and asks the lookups whether a new find is already there, by
// title and length or by fingerprint. Each stored book consists of a source, a book and a chapter
// row with linked ids. Deleted books and failed imports remain in the tables, so a lookup has to
// leave them out itself. A failed import is made in two steps: the book is added first and its
// state changed afterwards.
constexpr qint64 kHour = 3'600'000;
constexpr qint64 kMinute = 60'000;

class ExistingBooksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString file = dir_.filePath(QStringLiteral("library.sqlite"));
    db_ = vn::test::openNewLibraryOnWorker(file);
  }

  void addBook(const QString& id, const QString& title, std::optional<QString> author, qint64 durationMs,
               const QString& kind, const QString& locator, std::optional<QString> fingerprint = std::nullopt,
               bool deleted = false) {
    // Absent values are passed as a default SqlValue and not as empty text, so a book without an
    // author differs from one whose author is "".
    const db::SqlValue authorValue = author ? db::SqlValue(*author) : db::SqlValue();
    const db::SqlValue fingerprintValue = fingerprint ? db::SqlValue(*fingerprint) : db::SqlValue();
    const db::SqlValue deletedValue = deleted ? db::SqlValue(qint64{1714557600}) : db::SqlValue();
    // The source and the book go in before the chapter, which refers to both by id. The locator is
    // written to all three rows, as the source's locator and as the audio path of the other two.
    await(db_->customInsert(
        QStringLiteral("INSERT INTO audio_sources (id, source_kind, locator, display_name, fingerprint, created_at) "
                       "VALUES (?, ?, ?, ?, ?, 0)"),
        db::sqlArgs(id + QStringLiteral("-s"), kind, locator, title, fingerprintValue)));
    await(db_->customInsert(
        QStringLiteral("INSERT INTO books (id, title, author, audio_path, duration_ms, added_at, deleted_at) "
                       "VALUES (?, ?, ?, ?, ?, 0, ?)"),
        db::sqlArgs(id, title, authorValue, locator, durationMs, deletedValue)));
    await(db_->customInsert(
        QStringLiteral("INSERT INTO book_chapters (book_id, chapter_index, title, audio_path, audio_source_id, "
                       "duration_ms) VALUES (?, 0, ?, ?, ?, ?)"),
        db::sqlArgs(id, title, locator, id + QStringLiteral("-s"), durationMs)));
  }

  // The book's import failed: it stays listed with its reason, not as the user's copy.
  void failImport(const QString& id) {
    // Only the state changes. Title, length and fingerprint would still match, so the state alone
    // must rule the book out.
    await(db_->customStatement(QStringLiteral("UPDATE books SET audio_import_state = 'import_failed' WHERE id = ?"),
                               db::sqlArgs(id)));
  }

  QTemporaryDir dir_;
  std::shared_ptr<db::AppDatabase> db_;
};

TEST_F(ExistingBooksTest, TitleMatchNeedsAuthorAndALengthWithinThreePercentOfTheLibraryBook) {
  // The length is 615 minutes, and 3 percent of it is 18.45 minutes, the widest difference that
  // the cases below may have.
  addBook("b1", "Harbor Lights", QStringLiteral("Ann Writer"), 10 * kHour + 15 * kMinute, "desktop_path",
          "/books/Harbor/01.mp3");
  addBook("b2", "Über Alles", std::nullopt, 5 * kHour, "desktop_path", "/books/Uber/01.mp3");
  addBook("b3", "Zero", std::nullopt, 0, "desktop_path", "/books/Zero/01.mp3");
  addBook("b4", "Gone", std::nullopt, kHour, "desktop_path", "/books/Gone/01.mp3", std::nullopt, true);
  addBook("b5", "Broken Copy", std::nullopt, kHour, "desktop_path", "/books/Broken/01.mp3");
  failImport("b5");
  DbExistingBooks books(db_);

  struct Case {
    const char* title;
    const char* author;
    qint64 lengthMs;
    std::optional<QString> bookId;
  };
  // The lengths are tried against 615 minutes: 600 differs by 15 and matches, 633 by 18 and
  // matches, 634 by 19 and does not, 580 by 35 and does not. The 634 case also settles the base: 3
  // percent of 634 is 19.02 and would let it pass, so the share must be taken of the library's
  // length. Case and the space after a title do not matter.
  const std::vector<Case> cases{
      {"harbor LIGHTS ", "ann writer", 10 * kHour, QStringLiteral("b1")},
      {"Harbor Lights", "Ann Writer", 10 * kHour + 33 * kMinute, QStringLiteral("b1")},  // 18 of 18.45 minutes
      {"Harbor Lights", "Ann Writer", 10 * kHour + 34 * kMinute, std::nullopt},
      {"Harbor Lights", "Ann Writer", 9 * kHour + 40 * kMinute, std::nullopt},
      {"Harbor Lights", "Bob Other", 10 * kHour, std::nullopt},
      {"ÜBER ALLES", "", 5 * kHour, QStringLiteral("b2")},  // folded beyond ASCII, no author matches none
      {"Zero", "", 0, std::nullopt},                        // a library length of 0 never matches
      {"Gone", "", kHour, std::nullopt},                    // deleted books are not in the library
      {"Broken Copy", "", kHour, std::nullopt},             // nor are books whose import failed
  };
  for (const auto& c : cases) {
    // The call takes author, length, title, while a Case begins with the title. Both texts are
    // strings, so swapping them would still compile.
    const auto found =
        await(books.byTitle(QString::fromUtf8(c.author), c.lengthMs, QString::fromUtf8(c.title)));
    // ASSERT is needed here: if the two disagreed, the checks below could read an empty optional.
    // Once they agree, an empty result is the expected one and the loop goes on.
    ASSERT_EQ(found.has_value(), c.bookId.has_value()) << c.title;
    if (!found) continue;
    EXPECT_EQ(found->reason, DuplicateReason::title);
    EXPECT_EQ(found->bookId, c.bookId);
  }
  const auto twin = await(books.byTitle(QStringLiteral("Ann Writer"), 10 * kHour, QStringLiteral("Harbor Lights")));
  ASSERT_TRUE(twin);
  // The folder is the stored file path without its last part, /books/Harbor/01.mp3 in this case.
  // The title is the library's own.
  EXPECT_EQ(twin->folder, QStringLiteral("/books/Harbor"));
  EXPECT_EQ(twin->title, QStringLiteral("Harbor Lights"));
}

TEST_F(ExistingBooksTest, FingerprintMatchNamesTheFolderOnlyForFilesOnThisComputer) {
  addBook("local", "Local", std::nullopt, kHour, "desktop_path", "/books/Local/a.m4b", QStringLiteral("fp-1"));
  // The locator of this source is a URI and no path on this computer, so no folder can be named
  // for it later.
  addBook("far", "Far", std::nullopt, kHour, "content_uri", "content://x/y", QStringLiteral("fp-2"));
  addBook("dead", "Dead", std::nullopt, kHour, "desktop_path", "/books/Dead/a.m4b", QStringLiteral("fp-3"), true);
  addBook("failed", "Failed", std::nullopt, kHour, "desktop_path", "/books/Failed/a.m4b", QStringLiteral("fp-4"));
  failImport("failed");
  DbExistingBooks books(db_);

  const auto local = await(books.byFingerprint(QStringLiteral("fp-1")));
  ASSERT_TRUE(local);
  EXPECT_EQ(*local, (DuplicateInfo{DuplicateReason::fingerprint, QStringLiteral("local"), QStringLiteral("Local"),
                                   QStringLiteral("/books/Local")}));
  const auto far = await(books.byFingerprint(QStringLiteral("fp-2")));
  ASSERT_TRUE(far);
  // The match itself still counts; only the folder is left out, and the message speaks of the
  // library in its place.
  EXPECT_FALSE(far->folder);
  EXPECT_TRUE(far->message().contains(QStringLiteral("the copy in your library")));
  // fp-3 and fp-4 are both in the sources table, so an empty answer shows that the book's deletion
  // or failed import was taken into account.
  EXPECT_FALSE(await(books.byFingerprint(QStringLiteral("fp-3"))));
  EXPECT_FALSE(await(books.byFingerprint(QStringLiteral("fp-4"))));
  // The quote must be compared as part of the text. Spliced into the statement, it would close the
  // string and make the condition true for every row.
  EXPECT_FALSE(await(books.byFingerprint(QStringLiteral("' OR 1=1 --"))));
}

}  // namespace
}  // namespace vn::review

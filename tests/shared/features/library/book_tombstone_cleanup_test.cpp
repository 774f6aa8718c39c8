// Finishing interrupted deletions at start-up and the deletion function the
// screens call, over a real database and preference store.
#include <gtest/gtest.h>

#include "shared/core/db/database_provider.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/features/library/book_deletion_providers.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/new_library_file.h"
#include "tests/support/stderr_capture.h"

#include <QTemporaryDir>

namespace vn::library {
namespace {

using test::await;

// Runs the service as the providers build it, with the registry's database and preference store
// replaced by the ones made here. The tests can therefore set up and inspect the same data
// directly.
class TombstoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    database = vn::test::openNewLibrary(dir.filePath("library.sqlite"));
    // Two keys for book b and one for another id, so that a test can tell forgetting one book from
    // clearing them all.
    prefs = prefs::PreferenceStore::inMemory({{"ebook_narration_offset_b", qint64(5)},
                                              {"desktop_ebook_offset_sync_b", true},
                                              {"ebook_narration_offset_other", qint64(1)}});
    registry = std::make_unique<services::Registry>(std::vector<services::Override>{
        db::databaseProvider.overrideWithValue(database), prefs::sharedPrefsProvider.overrideWithValue(prefs)});
  }
  // The source row goes in first and the book is then pointed at it by an UPDATE. No chapter is
  // added, so the book row holds the only reference to the source, and no audio file is created at
  // the locator.
  void addBook(const QString& id, const QString& sourceId) {
    await(database->customStatement(
        "INSERT INTO audio_sources (id, source_kind, locator, display_name, created_at) "
        "VALUES (?, 'desktop_path', ?, 'a.mp3', 0)",
        db::SqlArgs{sourceId, dir.filePath(sourceId + ".mp3")}));
    await(database->insert(database->books(), db::BooksCompanion::insert(id, "Title", "a.mp3", 60000,
                                                                         QDateTime::fromSecsSinceEpoch(1714557600))));
    await(database->customStatement("UPDATE books SET audio_source_id = ? WHERE id = ?", db::SqlArgs{sourceId, id}));
  }
  // Expects a query whose first column is an integer, such as COUNT(*). An empty result or another
  // column type throws and fails the test.
  qint64 count(const QString& sql) {
    const auto rows = await(database->customSelect(sql));
    return std::get<qint64>(rows.at(0).values().at(0));
  }

  QTemporaryDir dir;
  std::shared_ptr<db::AppDatabase> database;
  std::shared_ptr<prefs::PreferenceStore> prefs;
  // Declared last so that it is destroyed first, while the database and preferences it was given
  // are still held by the fixture.
  std::unique_ptr<services::Registry> registry;
};

TEST_F(TombstoneTest, StartUpPassReleasesSourcesOfEveryTombstone) {
  std::shared_ptr<BookDeletionService> service = registry->read(bookDeletionServiceProvider);
  await(service->cleanupPendingTombstones());  // nothing to do

  addBook("t1", "s1");
  addBook("t2", "s2");
  addBook("live", "s3");
  // Sets the tombstones by hand, which leaves the state of a deletion that ended after marking the
  // book but before releasing its source.
  await(database->customStatement("UPDATE books SET deleted_at = 1714557600 WHERE id IN ('t1', 't2')"));
  await(service->cleanupPendingTombstones());
  // Three sources went in; s1 and s2 go with their tombstones and s3 stays with the live book.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audio_sources"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM books WHERE audio_source_id IS NOT NULL"), 1);
  // Cleaned tombstones stay in the books table, so each later pass meets them again and must cope
  // with references that are already cleared.
  await(service->cleanupPendingTombstones());  // visited again: nothing left, no failure
  EXPECT_EQ(count("SELECT COUNT(*) FROM books"), 3);
}

// The trigger is created after both addBook calls because they update audio_source_id themselves,
// and it would abort that update for t1.
TEST_F(TombstoneTest, AFailedBookIsPrintedAndTheNextOneStillCleaned) {
  addBook("t1", "s1");
  addBook("t2", "s2");
  await(database->customStatement("UPDATE books SET deleted_at = 1714557600 WHERE id IN ('t1', 't2')"));
  // The first book's references cannot be cleared.
  await(database->customStatement(
      "CREATE TRIGGER keep_t1 BEFORE UPDATE OF audio_source_id ON books WHEN OLD.id = 't1' "
      "BEGIN SELECT RAISE(ABORT, 'row locked'); END"));
  std::shared_ptr<BookDeletionService> service = registry->read(bookDeletionServiceProvider);
  // Must exist before the pass starts, since the failure is only printed and not thrown to the
  // caller.
  test::StderrCapture printed;
  await(service->cleanupPendingTombstones());
  const QString text = printed.text();
  EXPECT_TRUE(text.contains("book deletion: pending cleanup failed for t1: ")) << text.toStdString();
  EXPECT_FALSE(text.contains("failed for t2"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM audio_sources WHERE id = 's2'"), 0) << "the next book is cleaned";
  // The reference from t1 could not be cleared, so its source record has to remain for a later
  // pass.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audio_sources WHERE id = 's1'"), 1);
}

TEST_F(TombstoneTest, DeleteBookForgetsTheEbookOffsetOfADeletedBook) {
  addBook("b", "s1");
  const DeleteBook deleteBook = registry->read(deleteBookProvider);
  // Nothing was deleted, so the preferences must be left alone.
  EXPECT_FALSE(await(deleteBook("never")).deleted);
  EXPECT_TRUE(prefs->containsKey("ebook_narration_offset_b"));
  EXPECT_TRUE(await(deleteBook("b")).deleted);
  EXPECT_FALSE(prefs->containsKey("ebook_narration_offset_b"));
  EXPECT_FALSE(prefs->containsKey("desktop_ebook_offset_sync_b"));
  // Keys are matched by the full book id at their end; the entry of another book survives.
  EXPECT_TRUE(prefs->containsKey("ebook_narration_offset_other"));
}

}  // namespace
}  // namespace vn::library

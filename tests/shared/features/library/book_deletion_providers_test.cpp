// The deletion provider over a real database: phone jobs are cancelled with
// "book_deleted", no player session or alignment controller is made just to
// be told about a book they never held, and after a deletion the book's
// narration offsets are forgotten and the insights told.
#include <gtest/gtest.h>

#include "shared/core/alignment/controller/ebook_alignment_controller.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/player/player_session_providers.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/prefs/forget_ebook_offset.h"
#include "shared/core/prefs/preference_notifiers.h"
#include "shared/core/prefs/prefs_keys.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/features/analytics/analytics_refresh_tick.h"
#include "shared/features/library/book_deletion_providers.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/app_log_lines.h"
#include "tests/support/data_folder/new_library_file.h"
#include "tests/support/data_folder/scoped_app_log.h"
#include "tests/support/wait_until.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace vn::library {
namespace {

using test::await;

// Book "b", the one each case deletes.
void addBook(db::AppDatabase& database) {
  // Awaited, so the row is there before a test goes on to delete it.
  await(database.insert(database.books(), db::BooksCompanion::insert("b", "Title", "b__0.mp3", 60000,
                                                                     QDateTime::fromSecsSinceEpoch(1714557600))));
}

// Only the database is overridden. The registry begins with no player session and no alignment
// controller, so finding either one afterwards would mean that the deletion made it.
TEST(BookDeletionProvider, CancelsPhoneJobsAndMakesNoPlayerOrAlignment) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::shared_ptr<db::AppDatabase> database = vn::test::openNewLibrary(dir.filePath("library.sqlite"));
  services::Registry registry({db::databaseProvider.overrideWithValue(database)});

  addBook(*database);
  // The job below refers to this desktop by its id, so the desktop goes in first.
  await(database->customStatement(
      QStringLiteral("INSERT INTO paired_desktops(id, name, platform, fp_spki_sha256, pair_id, created_at, "
                     "last_peer_stamp_ms) VALUES('d', 'PC', 'windows', 'f', 'p', 0, 0)")));
  // Starts as pending with no error code, so both values checked later can only come from the
  // deletion.
  await(database->customStatement(
      QStringLiteral("INSERT INTO desktop_jobs(id, desktop_id, book_id, kind, origin, state, error_code, created_at, "
                     "updated_at) VALUES('j', 'd', 'b', 'transcribe', 'phone', 'pending', NULL, 0, 0)")));

  // Taken from the registry rather than built by hand, so the provider's own wiring is what runs.
  std::shared_ptr<BookDeletionService> service = registry.read(bookDeletionServiceProvider);
  const BookDeletionResult result = await(service->deleteBook(QStringLiteral("b")));
  EXPECT_TRUE(result.deleted);
  const auto jobs = await(database->customSelect(QStringLiteral("SELECT state, error_code FROM desktop_jobs")));
  // The job row is kept and marked; it is not removed along with the book.
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(std::get<QString>(jobs[0].value("state")), "cancelled");
  EXPECT_EQ(std::get<QString>(jobs[0].value("error_code")), "book_deleted");
  // Asks with exists because a read would create the very session that must not be there.
  EXPECT_FALSE(registry.exists(player::playerSessionProvider));
  EXPECT_FALSE(registry.exists(alignmentcontroller::ebookAlignmentControllerProvider));
}

TEST(BookDeletionProvider, ADeletionForgetsTheNarrationOffsetsAndBumpsTheInsights) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::shared_ptr<db::AppDatabase> database = vn::test::openNewLibrary(dir.filePath("library.sqlite"));
  using prefs::PrefsKeys;
  // The checks below go by position: the first four keys belong to book "b", the last to another
  // book that must be left alone.
  const QStringList keys{PrefsKeys::transcriptNarrationOffsetFor("b"), PrefsKeys::transcriptNarrationOffsetOriginFor("b"),
                         PrefsKeys::ebookNarrationOffsetFor("b"), "desktop_ebook_offset_sync_b",
                         PrefsKeys::transcriptNarrationOffsetFor("other")};
  auto store = prefs::PreferenceStore::inMemory();
  for (const QString& key : keys) await(store->setInt(key, 1200));
  services::Registry registry(
      {db::databaseProvider.overrideWithValue(database), prefs::sharedPrefsProvider.overrideWithValue(store)});
  addBook(*database);
  // Read before the deletion on purpose: it fills the offset cell with 1200. Without this the
  // later read would be the first one, and would give 0 even if a cell in use kept its old value.
  EXPECT_EQ(registry.read(prefs::ebookNarrationOffsetProvider("b")), 1200);

  const BookDeletionResult result = await(registry.read(deleteBookProvider)("b"));
  EXPECT_TRUE(result.deleted);
  // Polled, since the removal of these two may end after the deletion's own task does.
  EXPECT_TRUE(test::waitUntil([&] {
    return !store->getInt(keys[0]) && !store->getInt(keys[1]);
  })) << "the transcript offsets go";
  EXPECT_FALSE(store->getInt(keys[2]));
  EXPECT_FALSE(store->getInt(keys[3]));
  EXPECT_EQ(store->getInt(keys[4]), 1200) << "other books keep theirs";
  EXPECT_EQ(registry.read(prefs::ebookNarrationOffsetProvider("b")), 0) << "the offset cell reads again";
  // One deletion moves the tick once. It must still be 1 after the failed attempt below.
  EXPECT_EQ(registry.read(analytics::analyticsRefreshTickProvider), 1);

  // A book that was not deleted leaves everything alone.
  await(store->setInt(keys[2], 5));
  // An unknown id gives a result with deleted false, not an exception. The offset of "b", written
  // again just before, shows that no cleanup ran.
  EXPECT_FALSE(await(registry.read(deleteBookProvider)("nobody")).deleted);
  EXPECT_EQ(store->getInt(keys[2]), 5);
  EXPECT_EQ(registry.read(analytics::analyticsRefreshTickProvider), 1);
}

// The offsets are cleaned up after the book is gone, so an error there must not turn a finished
// deletion into a failed one. It goes to the log instead.
TEST(BookDeletionProvider, AFailureToForgetTheOffsetIsLoggedAndTheResultStands) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  vn::test::ScopedAppLog log(dir.filePath("support"));
  std::shared_ptr<db::AppDatabase> database = vn::test::openNewLibrary(dir.filePath("library.sqlite"));
  // A preference file that can no longer be written: removing the offsets fails.
  const QString prefsFile = dir.filePath("preferences.json");
  auto store = prefs::PreferenceStore::openFile(prefsFile);
  // Has to come before the file is replaced: this write still needs to succeed, so that there is
  // an offset to remove.
  await(store->setInt(prefs::PrefsKeys::ebookNarrationOffsetFor("b"), 1200));
  ASSERT_TRUE(QFile::remove(prefsFile));
  // A directory now stands at the file's path, so the store can no longer save there.
  ASSERT_TRUE(QDir().mkdir(prefsFile));
  services::Registry registry(
      {db::databaseProvider.overrideWithValue(database), prefs::sharedPrefsProvider.overrideWithValue(store)});
  addBook(*database);
  EXPECT_TRUE(await(registry.read(deleteBookProvider)("b")).deleted);
  // Gives the error text of the first "book.delete" line, or an empty string while there is none,
  // so it can be polled.
  const auto logged = [&] {
    for (const auto& line : vn::test::appLogLines(dir.filePath("support"))) {
      if (line.value("feature", "") == "book.delete") return QString::fromStdString(line.value("error", ""));
    }
    return QString();
  };
  ASSERT_TRUE(test::waitUntil([&] { return !logged().isEmpty(); }));
  // The line names the step that failed and the type of the exception, without the exception's
  // message.
  EXPECT_EQ(logged(), "ebook_offset_keys type=std::runtime_error");
}

TEST(BookDeletionProvider, WithoutAPreferenceStoreTheOffsetsAreLeftSilently) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  vn::test::ScopedAppLog log(dir.filePath("support"));
  std::shared_ptr<db::AppDatabase> database = vn::test::openNewLibrary(dir.filePath("library.sqlite"));
  // No preference store is provided here, unlike in the two tests before.
  services::Registry registry({db::databaseProvider.overrideWithValue(database)});
  addBook(*database);
  EXPECT_TRUE(await(registry.read(deleteBookProvider)("b")).deleted);
  // Called directly as well and awaited, so the cleanup has certainly run to its end once before
  // the log is read. After the deletion alone, a quiet log could just mean that it had not run
  // yet.
  await(prefs::forgetEbookNarrationOffset(registry, "b"));
  // Lets pending log lines reach the file first; otherwise a line still on its way would be missed
  // and the check would pass wrongly.
  diagnostics::AppLog::waitForWrites();
  for (const auto& line : vn::test::appLogLines(dir.filePath("support"))) {
    EXPECT_NE(line.value("feature", ""), "book.delete") << "a missing store is no failure";
  }
}

}  // namespace
}  // namespace vn::library

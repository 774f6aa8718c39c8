// The post-import dispatch and book completion over a real database, with a
// hand-made transcription queue and alignment starter.
#include <gtest/gtest.h>

#include "shared/core/db/daos/book_dao.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/events/app_event_bus.h"
#include "shared/features/analytics/analytics_refresh_tick.h"
#include "shared/features/library/book_completion_service.h"
#include "shared/features/library/post_import_dispatch.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/new_library_file.h"
#include "tests/support/wait_until.h"

#include <QTemporaryDir>

namespace vn::library {
namespace {

using test::await;

// Runs the post-import dispatch and the completion service against a library database opened for
// each test, then checks the rows, recorded calls and events they leave. A test seeds its book
// with addBook, awaits the service and reads the outcome back through intentAndPending, a query or
// the enqueued list. The registry joins the two sides: it hands out the same database the test
// writes to, and work functions that record instead of transcribing. Calls are awaited to their
// end, so the state checked belongs to the call just made.
class PostImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    database = vn::test::openNewLibrary(dir.filePath("library.sqlite"));
    // The overrides go in when the registry is built, so whatever it creates later gets this
    // database and these recording functions.
    registry = std::make_unique<services::Registry>(std::vector<services::Override>{
        db::databaseProvider.overrideWithValue(database),
        postImportWorkProvider.overrideWithValue(PostImportWork{
            [this](QString id, ChapterScope scope) -> QCoro::Task<void> {
              enqueued.push_back({id, scope});
              co_return;
            },
            [](QString id) -> QCoro::Task<ChapterScope> {
              // Just the id "scoped" has a stored scope; other ids get nullopt, which lets the
              // table of cases run without one.
              if (id == QStringLiteral("scoped")) co_return std::set<int>{1, 2};
              co_return std::nullopt;
            }})});
  }

  // The defaults describe a book that is ready to transcribe, so a case names only the columns in
  // which it differs. With no change at all, as in the "auto" case, the dispatch queues a
  // transcription.
  struct Row {
    QString importState = QStringLiteral("ready");
    bool transcriptReady = false;
    QString intent = QStringLiteral("auto_transcribe");
    QString readAlong = QStringLiteral("transcript");
    QString alignment = QStringLiteral("none");
  };
  // Inserts the book first and then sets the state columns with a plain UPDATE. The pending flag
  // starts at 1 for every book, so a later 0 can come only from the code under test.
  void addBook(const QString& id, const Row& row) {
    await(database->insert(database->books(), db::BooksCompanion::insert(id, "Title", id + "__0.mp3", 60000,
                                                                         QDateTime::fromSecsSinceEpoch(1714557600))));
    // The order follows the question marks of the UPDATE below, with the id last for its WHERE
    // clause. The bool goes in as a 0 or 1 integer, the form intentAndPending reads back.
    db::SqlArgs args{row.importState, row.transcriptReady ? qint64(1) : qint64(0), row.intent, row.readAlong,
                     row.alignment, id};
    await(database->customStatement(
        "UPDATE books SET audio_import_state = ?, transcript_ready = ?, post_import_intent = ?, "
        "read_along_source = ?, ebook_alignment_state = ?, auto_transcribe_pending = 1 WHERE id = ?",
        args));
  }
  // Reads the columns from the database rather than from a cached object. The book must exist,
  // because at(0) throws on an empty result.
  std::pair<QString, bool> intentAndPending(const QString& id) {
    const auto rows = await(database->customSelect(
        "SELECT post_import_intent, auto_transcribe_pending FROM books WHERE id = ?", db::SqlArgs{id}));
    return {std::get<QString>(rows.at(0).value("post_import_intent")),
            std::get<qint64>(rows.at(0).value("auto_transcribe_pending")) != 0};
  }

  QTemporaryDir dir;
  std::shared_ptr<db::AppDatabase> database;
  std::unique_ptr<services::Registry> registry;
  std::vector<std::pair<QString, ChapterScope>> enqueued;
};

TEST_F(PostImportTest, DispatchFollowsStateAndIntent) {
  struct Case {
    const char* id;
    Row row;
    const char* intentAfter;
    bool pendingAfter;
    bool transcribed;
    bool aligned;
  };
  // An unfinished or failed import leaves intent and pending flag as they were. A book with a
  // transcript, or with alignment queued or complete, becomes "completed", while a paused or
  // reader-only one keeps its intent and loses just the flag. An intent the code does not know,
  // "later", is kept as text and starts nothing. In "auto" the flag stays set although the work
  // has been queued.
  const Case cases[] = {
      {"importing", {.importState = "importing"}, "auto_transcribe", true, false, false},
      {"failed", {.importState = "import_failed"}, "auto_transcribe", true, false, false},
      {"ready-transcript", {.transcriptReady = true}, "completed", false, false, false},
      {"reader", {.intent = "ebook_reader", .readAlong = "ebook", .alignment = "ready_to_align"}, "ebook_reader",
       false, false, false},
      {"sync", {.intent = "ebook_sync", .readAlong = "ebook", .alignment = "ready_to_align"}, "ebook_sync", false,
       false, true},
      {"queued", {.readAlong = "ebook", .alignment = "queued"}, "completed", false, false, false},
      {"reader-only", {.readAlong = "ebook", .alignment = "reader_only"}, "auto_transcribe", false, false, false},
      {"complete", {.alignment = "complete"}, "completed", false, false, false},
      {"paused", {.alignment = "paused"}, "auto_transcribe", false, false, false},
      {"manual", {.intent = "manual"}, "manual", false, false, false},
      {"unknown-intent", {.intent = "later"}, "later", false, false, false},
      {"auto", {}, "auto_transcribe", true, true, false},
  };
  std::vector<QString> aligned;
  // The parts come from a callback. The alignment starter writes to the local list above, which is
  // declared before the dispatcher and so outlives it.
  PostImportProcessingDispatcher dispatcher([&] {
    PostImportParts parts;
    parts.books = registry->read(db::bookDaoProvider);
    parts.desktopJobs = registry->read(db::desktopSyncDaoProvider);
    const PostImportWork work = registry->read(postImportWorkProvider);
    parts.enqueueTranscription = work.enqueueTranscription;
    parts.persistedChapterScope = work.persistedChapterScope;
    parts.enqueueAlignment = [&](QString id) { aligned.push_back(id); };
    return parts;
  });
  for (const Case& c : cases) {
    addBook(c.id, c.row);
    // Both lists are emptied for each case, so the sizes below count the calls of one dispatch.
    enqueued.clear();
    aligned.clear();
    await(dispatcher.dispatch(c.id));
    const auto [intent, pending] = intentAndPending(c.id);
    EXPECT_EQ(intent, c.intentAfter) << c.id;
    EXPECT_EQ(pending, c.pendingAfter) << c.id;
    EXPECT_EQ(enqueued.size(), c.transcribed ? 1u : 0u) << c.id;
    EXPECT_EQ(aligned.size(), c.aligned ? 1u : 0u) << c.id;
  }
  addBook("scoped", {});
  enqueued.clear();
  await(dispatcher.dispatch("scoped"));
  ASSERT_EQ(enqueued.size(), 1u);
  EXPECT_EQ(enqueued[0].second, (std::set<int>{1, 2})) << "the persisted chapter scope";
  // An id without a row must come back without an exception; there is nothing else to check.
  await(dispatcher.dispatch("nobody"));
}

TEST_F(PostImportTest, DesktopTranscribeMovesWaitingPhoneJobs) {
  addBook("d", {.intent = "desktop_transcribe"});
  await(database->customStatement(
      "INSERT INTO paired_desktops(id, name, platform, fp_spki_sha256, pair_id, created_at, last_peer_stamp_ms) "
      "VALUES('p', 'PC', 'windows', 'f', 'p', 0, 0)"));
  // The state doubles as the job id, so ORDER BY id below puts "running" before
  // "waiting_for_audio" and the two rows can be checked by position.
  for (const char* state : {"waiting_for_audio", "running"}) {
    await(database->customStatement(
        "INSERT INTO desktop_jobs(id, desktop_id, book_id, kind, origin, state, created_at, updated_at) "
        "VALUES(?, 'p', 'd', 'transcribe', 'phone', ?, 0, 0)",
        db::SqlArgs{QString::fromLatin1(state), QString::fromLatin1(state)}));
  }
  await(registry->read(postImportProcessingDispatcherProvider)->dispatch("d"));
  const auto rows = await(database->customSelect("SELECT id, state FROM desktop_jobs ORDER BY id"));
  ASSERT_EQ(rows.size(), 2u);
  // A job already running keeps its state; the one waiting for audio moves on to "pending_match".
  EXPECT_EQ(std::get<QString>(rows[0].value("state")), "running");
  EXPECT_EQ(std::get<QString>(rows[1].value("state")), "pending_match");
  EXPECT_FALSE(intentAndPending("d").second);
  EXPECT_EQ(postImportIntentFromId(std::nullopt), PostImportIntent::manual);
  EXPECT_EQ(idOf(PostImportIntent::desktopTranscribe), "desktop_transcribe");
}

TEST_F(PostImportTest, CompletionPublishesAndBumpsOnlyForLiveBooks) {
  addBook("b", {});
  addBook("gone", {});
  // The row stays in the table with a deletion time, so "gone" tests a deleted book and "never",
  // further down, one that was not there at all.
  await(database->customStatement("UPDATE books SET deleted_at = 1 WHERE id = 'gone'"));
  std::vector<events::BookCompleted> seen;
  events::AppEventSubscription subscription = registry->read(events::appEventBusProvider)->listen([&](const events::AppEvent& e) {
    if (const auto* done = std::get_if<events::BookCompleted>(&e)) seen.push_back(*done);
  });
  std::shared_ptr<BookCompletionService> service = registry->read(bookCompletionServiceProvider);
  auto tick = registry->notifier(analytics::analyticsRefreshTickProvider);

  await(service->maybeAutoComplete("b", "Title"));
  ASSERT_TRUE(test::waitUntil([&] { return seen.size() == 1; }));
  EXPECT_EQ(seen[0], (events::BookCompleted{"b", "Title"}));
  // Publishes nothing for a book already completed. Had it done so, the second event seen would
  // carry "Title" and not the "Again" checked below.
  await(service->maybeAutoComplete("b", "Title"));
  await(service->complete("b", "Again"));
  ASSERT_TRUE(test::waitUntil([&] { return seen.size() == 2; })) << "complete publishes again";
  EXPECT_EQ(seen[1].title, "Again");
  await(service->complete("gone", "Gone"));
  await(service->complete("never", "Never"));
  // One bump for the first automatic completion and one for the explicit one; the repeated
  // automatic call, the deleted book and the unknown id add none.
  EXPECT_EQ(tick->state(), 2);
  EXPECT_EQ(seen.size(), 2u);
}

}  // namespace
}  // namespace vn::library

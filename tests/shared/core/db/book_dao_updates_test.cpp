// BookDao's single-row updates: which books each one reaches, the values it
// writes, its refusals, and what its watchers hear.
#include <QTest>

#include "tests/shared/core/db/book_dao_fixture.h"

namespace vn::db {
namespace {

using std::chrono::microseconds;
using test::await;

class BookDaoUpdates : public test::BookDaoTest {
 protected:
  // The base step has to come first, as it creates the schema. Each test then starts with one live
  // and one soft-deleted book, and with a log that holds none of the statements used to arrange
  // them.
  void SetUp() override {
    BookDaoTest::SetUp();
    addBook(QStringLiteral("live"));
    addBook(QStringLiteral("gone"));
    softDelete(QStringLiteral("gone"));
    sql.clear();
  }
};

TEST_F(BookDaoUpdates, PositionsKeepWholeMillisecondsOfLiveBooksOnly) {
  // The result is the number of rows changed: 1 for a live book, 0 for a deleted or unknown one.
  // 1999900 microseconds are 1999.9 ms, and the fraction is cut off, not rounded, so 1999 is
  // stored.
  EXPECT_EQ(await(dao.updatePosition(QStringLiteral("live"), microseconds(1999900))), 1);
  EXPECT_EQ(book(QStringLiteral("live")).lastPositionMs, 1999);
  EXPECT_EQ(await(dao.updatePosition(QStringLiteral("gone"), microseconds(5000000))), 0);
  EXPECT_EQ(book(QStringLiteral("gone")).lastPositionMs, 0);
  EXPECT_EQ(await(dao.updatePosition(QStringLiteral("nope"), microseconds(1000))), 0);
  // Not clamped: what the caller passes is stored.
  await(dao.updatePosition(QStringLiteral("live"), microseconds(-2500)));
  // The division cuts toward zero: -2500 microseconds are -2.5 ms and become -2, not -3.
  EXPECT_EQ(book(QStringLiteral("live")).lastPositionMs, -2);
}

TEST_F(BookDaoUpdates, MarkFinishedKeepsTheTimeOfTheLatestCall) {
  // Taken in whole seconds, like the stored time. With a finer clock the stored value could look
  // earlier than the start of the test.
  const qint64 before = QDateTime::currentSecsSinceEpoch();
  await(dao.markFinished(QStringLiteral("live")));
  // Puts an old time between the two calls. If markFinished filled in only a missing time, the 5
  // would survive and fail the lower bound below.
  run(QStringLiteral("UPDATE books SET finished_at = 5 WHERE id = 'live'"));
  await(dao.markFinished(QStringLiteral("live")));
  const qint64 stored = book(QStringLiteral("live")).finishedAt->toSecsSinceEpoch();
  EXPECT_GE(stored, before);
  EXPECT_LE(stored, QDateTime::currentSecsSinceEpoch());
  EXPECT_EQ(await(dao.markFinished(QStringLiteral("gone"))), 0);
  EXPECT_FALSE(book(QStringLiteral("gone")).finishedAt.has_value());
}

TEST_F(BookDaoUpdates, TranscriptPathsAreStoredAsFileNames) {
  await(dao.markTranscriptReady(QStringLiteral("live"), QStringLiteral("/books/b1/b1.0.transcript.json")));
  EXPECT_TRUE(book(QStringLiteral("live")).transcriptReady);
  // The directory is dropped and just the last part of the path is kept, with all of its dots.
  EXPECT_EQ(book(QStringLiteral("live")).transcriptPath, QStringLiteral("b1.0.transcript.json"));
  await(dao.markTranscriptPartial(QStringLiteral("live"), QStringLiteral("")));
  EXPECT_FALSE(book(QStringLiteral("live")).transcriptReady);
  EXPECT_EQ(book(QStringLiteral("live")).transcriptPath, QStringLiteral(""));
  // The flag and the path are independent: passing none clears the stored path while the
  // transcript is still marked ready.
  await(dao.markTranscriptReady(QStringLiteral("live"), std::nullopt));
  EXPECT_TRUE(book(QStringLiteral("live")).transcriptReady);
  EXPECT_FALSE(book(QStringLiteral("live")).transcriptPath.has_value());
  await(dao.setTranscriptReady(QStringLiteral("live"), false));
  EXPECT_FALSE(book(QStringLiteral("live")).transcriptReady);
  // The live-book updates leave a soft-deleted book alone; the reset reaches it.
  await(dao.markTranscriptReady(QStringLiteral("gone"), QStringLiteral("x.json")));
  EXPECT_FALSE(book(QStringLiteral("gone")).transcriptReady);
  // Set by raw SQL because markTranscriptReady, as just shown, doesn't reach a deleted book.
  // Without these values the reset would have nothing to clear.
  run(QStringLiteral("UPDATE books SET transcript_ready = 1, transcript_path = 'x.json' WHERE id = 'gone'"));
  EXPECT_EQ(await(dao.resetTranscript(QStringLiteral("gone"))), 1);
  EXPECT_FALSE(book(QStringLiteral("gone")).transcriptReady);
  EXPECT_FALSE(book(QStringLiteral("gone")).transcriptPath.has_value());
}

TEST_F(BookDaoUpdates, AnyBookUpdatesAlsoChangeSoftDeletedBooks) {
  // There is no WHERE, so both books get the values. The changes then show on gone, and live
  // serves as the control that must keep its quality.
  run(QStringLiteral("UPDATE books SET auto_transcribe_pending = 1, ebook_alignment_quality = 0.7"));
  // Called without a second argument, this clears the flag that the statement above set.
  await(dao.setAutoTranscribePending(QStringLiteral("gone")));
  await(dao.setPostImportIntent(QStringLiteral("gone"), QStringLiteral("desktop_transcribe")));
  await(dao.updateSynopsis(QStringLiteral("gone"), QStringLiteral("About")));
  await(dao.updateGenre(QStringLiteral("gone"), QStringLiteral("Crime")));
  await(dao.setReadAlongSource(QStringLiteral("gone"), QStringLiteral("ebook")));
  await(dao.setEbookAlignmentState(QStringLiteral("gone"), QStringLiteral("ready_to_align")));
  const Book gone = book(QStringLiteral("gone"));
  EXPECT_FALSE(gone.autoTranscribePending);
  EXPECT_EQ(gone.postImportIntent, QStringLiteral("desktop_transcribe"));
  EXPECT_EQ(gone.synopsis, QStringLiteral("About"));
  EXPECT_EQ(gone.genre, QStringLiteral("Crime"));
  EXPECT_EQ(gone.readAlongSource, QStringLiteral("ebook"));
  EXPECT_EQ(gone.ebookAlignmentState, QStringLiteral("ready_to_align"));
  // Setting the alignment state without a quality also removes the stored one, here 0.7. A caller
  // that wants to keep it must not rely on the old value staying.
  EXPECT_FALSE(gone.ebookAlignmentQuality.has_value());
  // Shows that the update was limited to the given id.
  EXPECT_EQ(book(QStringLiteral("live")).ebookAlignmentQuality, 0.7);
  // None clears the synopsis and the genre.
  await(dao.updateSynopsis(QStringLiteral("gone"), std::nullopt));
  await(dao.updateGenre(QStringLiteral("gone"), std::nullopt));
  EXPECT_FALSE(book(QStringLiteral("gone")).synopsis.has_value());
  EXPECT_FALSE(book(QStringLiteral("gone")).genre.has_value());
}

// One call that must be refused. The operation picks the method and the value is passed to it;
// name and message are what the resulting ArgumentError has to carry.
struct Refusal {
  const char* operation;
  const char* value;
  const char* name;
  const char* message;
};

TEST_F(BookDaoUpdates, ValuesOutsideTheirSetsAreRefusedBeforeAnyStatement) {
  // Matching is case-sensitive: Manual and Transcript are refused here, while manual and
  // transcript are accepted in the next test.
  const Refusal cases[] = {
      {"intent", "Manual", "intent", "Unsupported intent"},
      {"intent", "", "intent", "Unsupported intent"},
      {"source", "", "source", "Unsupported read-along source"},
      {"source", "Transcript", "source", "Unsupported read-along source"},
      {"state", "done", "state", "Unsupported alignment state"},
  };
  for (const Refusal& c : cases) {
    // All cases run through the same lines, so a failure is labelled with its operation and value.
    SCOPED_TRACE(std::string(c.operation) + " " + c.value);
    const QString value = QString::fromLatin1(c.value);
    // An operation other than intent or source ends up in the last branch, so a new kind of case
    // needs its own branch here.
    auto task = std::string(c.operation) == "intent"   ? dao.setPostImportIntent(QStringLiteral("live"), value)
                : std::string(c.operation) == "source" ? dao.setReadAlongSource(QStringLiteral("live"), value)
                                                       : dao.setEbookAlignmentState(QStringLiteral("live"), value);
    const ArgumentError e = test::expectFailure<ArgumentError>(std::move(task), c.message);
    // expectFailure hands back the caught exception, which lets the test check the argument's name
    // and the refused value besides the message.
    EXPECT_EQ(e.name(), QString::fromLatin1(c.name));
    EXPECT_EQ(e.invalidValue(), value);
  }
  // SetUp cleared the log, so even a SELECT made before the refusal would fail this. On failure
  // the statements are printed, one to a line.
  EXPECT_TRUE(sql.isEmpty()) << sql.join(QLatin1Char('\n')).toStdString();
  // Must come after the check of the log, because book() itself runs a SELECT. The three values
  // are those the book had before the refused calls.
  const Book live = book(QStringLiteral("live"));
  EXPECT_EQ(live.postImportIntent, QStringLiteral("auto_transcribe"));
  EXPECT_EQ(live.readAlongSource, QStringLiteral("transcript"));
  EXPECT_EQ(live.ebookAlignmentState, QStringLiteral("none"));
}

TEST_F(BookDaoUpdates, EveryValueOfTheSetsIsAccepted) {
  // The expected 1 means that the live book's row was updated, not merely that nothing was thrown.
  for (const char* intent :
       {"auto_transcribe", "ebook_sync", "ebook_reader", "manual", "completed", "desktop_transcribe"}) {
    EXPECT_EQ(await(dao.setPostImportIntent(QStringLiteral("live"), QString::fromLatin1(intent))), 1) << intent;
  }
  for (const char* state :
       {"none", "ready_to_align", "queued", "processing", "paused", "reader_only", "complete", "failed"}) {
    EXPECT_EQ(await(dao.setEbookAlignmentState(QStringLiteral("live"), QString::fromLatin1(state))), 1) << state;
  }
  // The other accepted source in these tests, ebook, is set on the deleted book above.
  EXPECT_EQ(await(dao.setReadAlongSource(QStringLiteral("live"), QStringLiteral("transcript"))), 1);
}

TEST_F(BookDaoUpdates, MetadataWritesOnlyWhatIsGiven) {
  run(QStringLiteral("UPDATE books SET cover_path = 'c.jpg', release_year = 1999 WHERE id = 'live'"));
  // Keeps the raw UPDATE above out of the log, which is searched for that word below.
  sql.clear();
  // With no field given there is nothing to write, so the call returns 0 although the book exists,
  // and no UPDATE is run.
  EXPECT_EQ(await(dao.updateMetadata(QStringLiteral("live"), BookMetadataUpdate{})), 0);
  EXPECT_TRUE(sql.filter(QStringLiteral("UPDATE")).isEmpty());

  // A field left out means leave the column as it is, so the cover and the release year set above
  // must survive a change of duration.
  await(dao.updateMetadata(QStringLiteral("live"), BookMetadataUpdate{.durationMs = 1234}));
  Book b = book(QStringLiteral("live"));
  EXPECT_EQ(b.durationMs, 1234);
  EXPECT_EQ(b.audioPath, QStringLiteral("live.mp3"));
  EXPECT_EQ(b.coverPath, QStringLiteral("c.jpg"));
  EXPECT_EQ(b.releaseYear, 1999);

  // Reaches a soft-deleted book too, and stores both paths as bare file names.
  await(dao.updateMetadata(QStringLiteral("gone"), BookMetadataUpdate{.audioPath = QStringLiteral("/m/a/new.m4b"),
                                                                      .coverPath = QStringLiteral("/covers/big.png"),
                                                                      .releaseYear = 2020}));
  b = book(QStringLiteral("gone"));
  EXPECT_EQ(b.audioPath, QStringLiteral("new.m4b"));
  EXPECT_EQ(b.coverPath, QStringLiteral("big.png"));
  EXPECT_EQ(b.releaseYear, 2020);
}

TEST_F(BookDaoUpdates, ChapterUpdatesRunTheirStatementAndReachOnlyLiveBooks) {
  addChapter(QStringLiteral("live"), 0, QStringLiteral("l0"));
  addChapter(QStringLiteral("gone"), 0, QStringLiteral("g0"));
  // The next check compares the whole log, so the inserts of the chapters have to go first.
  sql.clear();
  await(dao.updateChapterPosition(QStringLiteral("live"), 0, 777));
  const qint64 before = QDateTime::currentSecsSinceEpoch();
  await(dao.markChapterCompleted(QStringLiteral("live"), 0));
  // Expects exactly these two statements in the order of the calls, with no read before them. The
  // EXISTS condition limits them to live books within the statement itself. The check has to stand
  // before chapters() below, which adds its own SELECT to the log.
  EXPECT_EQ(sql, (QStringList{
                     "UPDATE book_chapters SET last_position_ms = ? WHERE book_id = ? AND chapter_index = ? AND EXISTS "
                     "(SELECT 1 FROM books WHERE books.id = book_chapters.book_id AND books.deleted_at IS NULL)",
                     "UPDATE book_chapters SET completed_at = ? WHERE book_id = ? AND chapter_index = ? AND EXISTS "
                     "(SELECT 1 FROM books WHERE books.id = book_chapters.book_id AND books.deleted_at IS NULL)"}));
  const BookChapter live = chapters(QStringLiteral("live")).front();
  EXPECT_EQ(live.lastPositionMs, 777);
  EXPECT_GE(live.completedAt->toSecsSinceEpoch(), before);

  await(dao.updateChapterPosition(QStringLiteral("gone"), 0, 777));
  await(dao.markChapterCompleted(QStringLiteral("gone"), 0));
  // Chapter 7 doesn't exist. The update matches no row and must not create one, so the book still
  // has one chapter at the end.
  await(dao.updateChapterPosition(QStringLiteral("live"), 7, 1));
  const BookChapter gone = chapters(QStringLiteral("gone")).front();
  EXPECT_EQ(gone.lastPositionMs, 0);
  EXPECT_FALSE(gone.completedAt.has_value());
  EXPECT_EQ(chapters(QStringLiteral("live")).size(), 1u);
}

TEST_F(BookDaoUpdates, ChapterUpdatesTellTheWatchersOfBooksAndChaptersEvenWhenNothingChanged) {
  std::vector<TableUpdates> heard;
  db->changes().subscribe([&](const TableUpdates& u) { heard.push_back(u); });
  await(dao.updateChapterPosition(QStringLiteral("nope"), 3, 1));
  await(dao.markChapterCompleted(QStringLiteral("gone"), 0));
  // Exactly one notice for each call, although the first names an unknown book and the second a
  // deleted one, so neither changes a row. A watcher may therefore read again and find the same
  // data.
  ASSERT_EQ(heard.size(), 2u);
  // Both tables have to be named in the same notice, so a watcher of either one is woken by a
  // chapter update.
  for (const TableUpdates& u : heard) {
    EXPECT_TRUE(touchesAny(u, {QStringLiteral("books")}));
    EXPECT_TRUE(touchesAny(u, {QStringLiteral("book_chapters")}));
  }
}

}  // namespace
}  // namespace vn::db

// The chapter editor over a real library file and books folder: the rows,
// the saved place, the transcript files, the transcript flag and the audio
// files follow every edit, and every refusal comes before any write.
#include "shared/core/db/daos/audio_source_dao.h"
#include "tests/desktop/services/book/manage/book_manage_fixture.h"

#include "tests/support/data_folder/app_log_lines.h"

#include <functional>

namespace vn::bookmanage::test {
namespace {

using std::chrono::milliseconds;

// Adds nothing to BookManageTest; it only gives these tests a suite name of their own. GoogleTest
// builds a new fixture object for each test, so the counters moves_, edits_ and phoneChecks_ and
// the switches phoneBusy_ and movedFails_ do not carry over from one test to the next.
class DbChapterEditorTest : public BookManageTest {};

// The place in the list is the new index, the number is the chapter's index when the book was
// added: {2, 0, 1} puts chapter 2 first, then 0, then 1.
QStringList ids(std::initializer_list<int> order) {
  QStringList out;
  for (int i : order) out << chapterId(i);
  return out;
}

// Chapters of 10, 20 and 30 s become 30, 10 and 20 s. The anchor names chapter 1 by its old index,
// 4 s in. That chapter now starts at 30 + 10 = 40 s, so the saved place becomes 44'000.
TEST_F(DbChapterEditorTest, AReorderMovesRowsPlaceAndTranscriptFilesWithTheirChapters) {
  addBook(kBook, {10'000, 20'000, 30'000});
  writeTranscript(kBook, 0, "zero");
  writeTranscript(kBook, 2, "two");
  // Chapter 1 has no transcript: whatever lies at its new index belonged to another chapter.

  const ChapterEditResult result =
      await(editor()->reorder(kBook, ids({2, 0, 1}), ChapterAnchor{1, milliseconds(4'000)}));

  EXPECT_EQ(order(kBook), ids({2, 0, 1}));
  EXPECT_TRUE(result.positionMoved);
  EXPECT_EQ(result.removedTitle, std::nullopt);
  EXPECT_EQ(book(kBook).lastPositionMs, 44'000) << "the playing chapter, now after 40 s of others, at its offset";
  // Index 2 is now chapter 1's row. A chapter row stores the offset inside the chapter, while the
  // book row stores the place on the whole timeline.
  EXPECT_EQ(chapters(kBook)[2].lastPositionMs, 4'000);
  EXPECT_EQ(book(kBook).audioPath, QFileInfo(ownCopy(kBook, 2)).fileName()) << "the book plays from its new first chapter";
  // Transcript files are found by chapter index, so they have to move with the rows: "two" goes
  // from index 2 to 0 and "zero" from 0 to 1. If the old file stayed at index 2, chapter 1 would
  // show the words of chapter 2.
  EXPECT_EQ(transcriptWord(kBook, 0), QString("two"));
  EXPECT_EQ(transcriptWord(kBook, 1), QString("zero"));
  EXPECT_EQ(transcriptWord(kBook, 2), std::nullopt) << "the stale file of another chapter is gone";
  EXPECT_FALSE(coverageExists(kBook, 2));
  EXPECT_TRUE(coverageExists(kBook, 0) && coverageExists(kBook, 1));
  EXPECT_TRUE(reorderLeftovers().isEmpty());
  // One edit reports once on each counter, however many rows and files it moved.
  EXPECT_EQ(moves_, 1);
  EXPECT_EQ(edits_, 1);
}

// The order asked for is the one the book already has, so the answer is a default result. The
// anchor at 1'000 differs from the saved 15'000 on purpose: an edit without effect must not store
// the anchor either.
TEST_F(DbChapterEditorTest, AReorderThatChangesNothingWritesNothing) {
  addBook(kBook, {10'000, 20'000}, Audio::ownCopies, 15'000);
  writeTranscript(kBook, 0, "zero");
  const ChapterEditResult result = await(editor()->reorder(kBook, ids({0, 1}), ChapterAnchor{0, milliseconds(1'000)}));
  EXPECT_EQ(result, ChapterEditResult{});
  EXPECT_EQ(book(kBook).lastPositionMs, 15'000);
  EXPECT_EQ(moves_ + edits_, 0);
  EXPECT_EQ(transcriptWord(kBook, 0), QString("zero"));
}

// Place 12'000 lies 2'000 into chapter 1, which starts at 10'000. After the swap that chapter
// starts at 0, which gives 2'000. The other book was never started: following its chapter 0 would
// put it at 20'000, so a saved zero is left alone instead of being remapped.
TEST_F(DbChapterEditorTest, WithoutAnAnchorTheSavedPlaceIsRemappedAndABookAtZeroStaysThere) {
  addBook(kBook, {10'000, 20'000}, Audio::ownCopies, 12'000);
  addBook(kOther, {10'000, 20'000});
  auto edit = editor();
  EXPECT_TRUE(await(edit->reorder(kBook, ids({1, 0}), std::nullopt)).positionMoved);
  EXPECT_EQ(book(kBook).lastPositionMs, 2'000);
  EXPECT_FALSE(await(edit->reorder(kOther, ids({1, 0}), std::nullopt)).positionMoved);
  EXPECT_EQ(book(kOther).lastPositionMs, 0);
}

// All cases run against one library, and the untouched state is checked once after the loop. A
// case that wrote something would show up there.
TEST_F(DbChapterEditorTest, EveryRefusalComesBeforeAnyWriteWithItsText) {
  addBook(kBook, {10'000, 20'000, 30'000});
  addBook(kOther, {10'000, 20'000}, Audio::oneSharedFile);
  const QString single = "33333333-3333-4333-8333-333333333333";
  addBook(single, {10'000});
  const QString gone = "44444444-4444-4444-8444-444444444444";
  addBook(gone, {10'000, 10'000});
  // The row stays in the table and only carries a deletion mark, so this case differs from the one
  // with an id that has no row at all.
  await(db_->customStatement(QString("UPDATE books SET deleted_at = 1 WHERE id = '%1'").arg(gone)));
  writeTranscript(kBook, 0, "zero");

  // One refused edit. The edit is stored as a function and started later, inside the loop, so that
  // the phone switch and the editor of that round apply to it.
  struct Case {
    const char* name;
    bool phoneBusy;
    std::function<QCoro::Task<void>(ChapterEditor&)> edit;
    ChapterEditProblem problem;
    const char* message;
  };
  // The arguments are captured by value because the edit runs long after this call. A coroutine
  // lambda reads its captures from the closure object, so the closure must outlive the task; here
  // it lives in the cases array until the test ends.
  auto reorder = [](QString book, QStringList order) {
    return [book, order](ChapterEditor& e) -> QCoro::Task<void> { co_await e.reorder(book, order, std::nullopt); };
  };
  auto remove = [](QString book, QString chapter) {
    return [book, chapter](ChapterEditor& e) -> QCoro::Task<void> { co_await e.remove(book, chapter, std::nullopt); };
  };
  auto rename = [](QString book, QString chapter, QString title) {
    return [book, chapter, title](ChapterEditor& e) -> QCoro::Task<void> { co_await e.rename(book, chapter, title); };
  };
  // Reorder, remove and rename are all refused with this one text while the phone job runs, so
  // even a rename, which moves no file, has to wait.
  const char* phone =
      "This computer is still working on this book for your phone. Wait for it to finish, then edit the chapters.";
  // Two of the bad orders have the right length of three: {1, 1, 0} repeats a chapter and the last
  // one holds an unknown id. Comparing counts would let both through, so the ids themselves must
  // match. The final case is wrong in three ways at once, with a busy phone, no such book and a
  // blank name, and the blank name must win.
  const Case cases[] = {
      {"phone, reorder", true, reorder(kBook, ids({2, 1, 0})), ChapterEditProblem::failed, phone},
      {"phone, remove", true, remove(kBook, chapterId(0)), ChapterEditProblem::failed, phone},
      {"phone, rename", true, rename(kBook, chapterId(0), "New"), ChapterEditProblem::failed, phone},
      {"in the recycle bin", false, reorder(gone, ids({1, 0})), ChapterEditProblem::bookNotFound,
       "This book is no longer in your library."},
      {"no such book", false, rename("nope", chapterId(0), "New"), ChapterEditProblem::bookNotFound,
       "This book is no longer in your library."},
      {"shared file, reorder", false, reorder(kOther, ids({1, 0})), ChapterEditProblem::sharedFile,
       "These chapters are marks inside one audio file, so their order cannot change."},
      {"shared file, remove", false, remove(kOther, chapterId(0)), ChapterEditProblem::sharedFile,
       "These chapters are marks inside one audio file, so none can be removed."},
      {"an order without every chapter", false, reorder(kBook, ids({1, 0})), ChapterEditProblem::chapterNotFound,
       "The chapters of this book changed. Open the list again."},
      {"an order with a chapter twice", false, reorder(kBook, ids({1, 1, 0})), ChapterEditProblem::chapterNotFound,
       "The chapters of this book changed. Open the list again."},
      {"an order with a stranger", false, reorder(kBook, {chapterId(0), chapterId(1), "x"}),
       ChapterEditProblem::chapterNotFound, "The chapters of this book changed. Open the list again."},
      {"remove a chapter that left", false, remove(kBook, "x"), ChapterEditProblem::chapterNotFound,
       "That chapter is no longer in this book."},
      {"rename a chapter that left", false, rename(kBook, "x", "New"), ChapterEditProblem::chapterNotFound,
       "That chapter is no longer in this book."},
      {"the last chapter", false, remove(single, chapterId(0)), ChapterEditProblem::lastChapter,
       "A book keeps at least one chapter."},
      {"a name of spaces, even for no book", true, rename("nope", chapterId(0), "   "), ChapterEditProblem::emptyTitle,
       "A chapter needs a name."},
  };
  // The phone answer is set and the check counter cleared before each edit, so the count read
  // below belongs to this case alone.
  for (const Case& c : cases) {
    phoneBusy_ = c.phoneBusy;
    phoneChecks_ = 0;
    auto edit = editor();
    try {
      await(c.edit(*edit));
      // Reached only when the edit returned normally. An exception of another type passes the
      // handler below and makes the test fail as well.
      ADD_FAILURE() << c.name << ": not refused";
    } catch (const ChapterEditException& e) {
      EXPECT_EQ(e.problem(), c.problem) << c.name;
      EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.name;
    }
    // The title is judged before the phone is asked, so a blank name costs no lookup.
    if (c.problem == ChapterEditProblem::emptyTitle) {
      EXPECT_EQ(phoneChecks_, 0) << "checked before anything is read";
    }
  }
  // The first refused reorder asked for 2, 1, 0 and a refused rename for "New"; neither may have
  // left a trace in the rows, the transcript or the counters.
  EXPECT_EQ(order(kBook), ids({0, 1, 2}));
  EXPECT_EQ(chapters(kBook)[0].title, "Chapter 0");
  EXPECT_EQ(transcriptWord(kBook, 0), QString("zero"));
  EXPECT_EQ(moves_ + edits_, 0);
}

// Reorder and remove are refused for such a book because the audio itself fixes the order. A title
// lives only in the chapter row, so it may change. Trimming also explains why a name of three
// spaces counts as empty.
TEST_F(DbChapterEditorTest, ChaptersOfASharedFileCanStillBeRenamedAndATitleIsStoredTrimmed) {
  addBook(kOther, {10'000, 20'000}, Audio::oneSharedFile);
  await(editor()->rename(kOther, chapterId(1), "  Interlude  "));
  EXPECT_EQ(chapters(kOther)[1].title, "Interlude");
  EXPECT_EQ(moves_ + edits_, 0) << "a rename touches no place, file or cache";
}

// Before the edit the place is 10 + 20 + 5 = 35 s; without chapter 1 it is 10 + 5 = 15 s. The
// length falls from 60 to 40 s.
TEST_F(DbChapterEditorTest, RemovingAnOwnCopyDeletesItsFileAndTheVanishedIndexLosesItsTranscript) {
  addBook(kBook, {10'000, 20'000, 30'000});
  writeTranscript(kBook, 0, "zero");
  writeTranscript(kBook, 1, "one");
  writeTranscript(kBook, 2, "two");

  // The anchor uses the index from before the removal: chapter 2 is meant, although it sits at
  // index 1 afterwards.
  const ChapterEditResult result = await(editor()->remove(kBook, chapterId(1), ChapterAnchor{2, milliseconds(5'000)}));

  EXPECT_EQ(result.removedTitle, QString("Chapter 1"));
  EXPECT_TRUE(result.ownCopyDeleted);
  EXPECT_FALSE(result.keptUserFile);
  EXPECT_FALSE(QFile::exists(ownCopy(kBook, 1)));
  EXPECT_TRUE(QFile::exists(ownCopy(kBook, 0)) && QFile::exists(ownCopy(kBook, 2)));
  EXPECT_EQ(order(kBook), ids({0, 2}));
  EXPECT_EQ(book(kBook).durationMs, 40'000);
  EXPECT_EQ(book(kBook).chapterCount, 2);
  EXPECT_EQ(book(kBook).lastPositionMs, 15'000) << "the removed chapter's 20 s are gone; the offset stays";
  // The file of chapter 2 replaces that of the removed chapter at index 1. Index 2 no longer
  // exists, so its transcript and coverage files must go; a leftover would belong to no chapter.
  EXPECT_EQ(transcriptWord(kBook, 1), QString("two"));
  EXPECT_EQ(transcriptWord(kBook, 2), std::nullopt);
  EXPECT_FALSE(coverageExists(kBook, 2));
  EXPECT_TRUE(reorderLeftovers().isEmpty());
}

// The offset of 7 s has no meaning in another chapter, so it is dropped. Chapter 2 moves up to
// index 1 and starts at 10'000, right after chapter 0, and the book continues there.
TEST_F(DbChapterEditorTest, RemovingTheChapterThatPlaysFallsBackToTheNextChaptersStart) {
  addBook(kBook, {10'000, 20'000, 30'000});
  const ChapterEditResult result = await(editor()->remove(kBook, chapterId(1), ChapterAnchor{1, milliseconds(7'000)}));
  EXPECT_TRUE(result.positionMoved);
  EXPECT_EQ(book(kBook).lastPositionMs, 10'000);
  // Index 1 is now the row of chapter 2. Its own saved offset stays 0; the 7'000 of the removed
  // chapter must not be written to it.
  EXPECT_EQ(chapters(kBook)[1].lastPositionMs, 0) << "no chapter row takes the removed chapter's place";
}

// A kept file belongs to the user, so removing its chapter can at most delete the audio source
// row. That row may go only when no chapter of any book still points to it.
TEST_F(DbChapterEditorTest, RemovingAKeptInPlaceFileReleasesOnlyTheReferenceAndKeepsAShareSource) {
  addBook(kBook, {10'000, 20'000, 30'000}, Audio::keptInPlace);
  // Another book plays chapter 2's file too.
  addBook(kOther, {10'000, 20'000});
  // Chapter ids repeat between the test books, so the row is picked by book and index. From here
  // on the source of chapter 2 has two users.
  await(db_->customStatement(
      QString("UPDATE book_chapters SET audio_source_id = '%1' WHERE book_id = '%2' AND chapter_index = 1")
          .arg(sourceOf(kBook, 2), kOther)));
  auto edit = editor();

  const ChapterEditResult first = await(edit->remove(kBook, chapterId(0), std::nullopt));
  EXPECT_TRUE(first.keptUserFile);
  EXPECT_FALSE(first.ownCopyDeleted);
  EXPECT_TRUE(QFile::exists(userFile(0))) << "the user's file is never touched";
  // No other chapter used this source, so its row is gone. The book row has a source of its own as
  // well, which must pass to the new first chapter, or it would point to a deleted row.
  EXPECT_EQ(await(dao_->audioSources().findAudioSource(sourceOf(kBook, 0))), std::nullopt);
  EXPECT_EQ(book(kBook).audioSourceId, sourceOf(kBook, 1));

  // Chapter 2 sits at index 1 since the first removal, but edits name chapters by id, so the call
  // still finds the right one.
  const ChapterEditResult second = await(edit->remove(kBook, chapterId(2), std::nullopt));
  EXPECT_TRUE(second.keptUserFile);
  EXPECT_NE(await(dao_->audioSources().findAudioSource(sourceOf(kBook, 2))),
            std::nullopt) << "still used by the other book";
  EXPECT_TRUE(QFile::exists(userFile(2)));
}

// A missing file does not stop the removal. The result reports what was really deleted, so the
// flag stays false, and the copy of the remaining chapter is not touched in its place.
TEST_F(DbChapterEditorTest, RemovingACopyThatIsAlreadyGoneDeletesNothing) {
  addBook(kBook, {10'000, 20'000});
  ASSERT_TRUE(QFile::remove(ownCopy(kBook, 0)));
  const ChapterEditResult result = await(editor()->remove(kBook, chapterId(0), std::nullopt));
  EXPECT_FALSE(result.ownCopyDeleted);
  EXPECT_TRUE(QFile::exists(ownCopy(kBook, 1)));
}

// The flag is checked in both directions: a removal can complete a book, and an edit can reveal
// that a book marked ready is not.
TEST_F(DbChapterEditorTest, TheTranscriptFlagFollowsTheChaptersThatRemain) {
  addBook(kBook, {60'000, 60'000, 60'000});
  writeTranscript(kBook, 0, "zero");
  writeTranscript(kBook, 1, "one");
  // The marker %1 stands twice in the text and one arg call fills both, so the path and the
  // condition carry the same book id.
  await(db_->customStatement(
      QString("UPDATE books SET transcript_path = '%1.transcript.json' WHERE id = '%1'").arg(kBook)));
  auto edit = editor();

  await(edit->remove(kBook, chapterId(2), std::nullopt));
  EXPECT_TRUE(book(kBook).transcriptReady) << "without its one untranscribed chapter the book is complete";

  addBook(kOther, {60'000, 60'000});
  writeTranscript(kOther, 0, "zero");
  writeTranscript(kOther, 1, "one");
  // The flag is set by hand and then the files of chapter 1 are deleted, so row and folder
  // disagree. The reorder must judge by the files and take the flag back, not carry the old value
  // along.
  await(dao_->setTranscriptReady(kOther, true));
  QFile::remove(*transcripts::chapterTranscriptFile(*log_->paths(), kOther, 1));
  QFile::remove(*transcripts::chapterStateFile(*log_->paths(), kOther, 1));
  await(edit->reorder(kOther, ids({1, 0}), std::nullopt));
  EXPECT_FALSE(book(kOther).transcriptReady) << "the chapter now first has no transcript";
}

// The trigger makes SQLite abort every update of a chapter index, so the reorder fails inside its
// transaction. The rows roll back, and the transcript keeps its name because files move only after
// the commit. The move is not reported either.
TEST_F(DbChapterEditorTest, AFailedTransactionLeavesRowsAndFilesAsTheyWere) {
  addBook(kBook, {10'000, 20'000});
  writeTranscript(kBook, 0, "zero");
  await(db_->customStatement(
      "CREATE TRIGGER no_moves BEFORE UPDATE OF chapter_index ON book_chapters BEGIN SELECT RAISE(ABORT, 'locked'); END"));
  EXPECT_ANY_THROW(await(editor()->reorder(kBook, ids({1, 0}), ChapterAnchor{0, milliseconds(1'000)})));
  EXPECT_EQ(order(kBook), ids({0, 1}));
  EXPECT_EQ(book(kBook).audioPath, QFileInfo(ownCopy(kBook, 0)).fileName());
  EXPECT_EQ(transcriptWord(kBook, 0), QString("zero"));
  EXPECT_EQ(moves_, 0);
}

// Once the transaction is committed, a file error can no longer undo the order. The caller still
// has to hear of it, but as a plain exception: a ChapterEditException would claim that nothing was
// changed.
TEST_F(DbChapterEditorTest, AFailureAfterTheTransactionKeepsTheNewOrderAndReachesTheCaller) {
  addBook(kBook, {10'000, 20'000});
  writeTranscript(kBook, 1, "one");
  // The transcript of chapter 0 cannot be copied: a folder stands under its name.
  ASSERT_TRUE(QDir().mkpath(*transcripts::chapterTranscriptFile(*log_->paths(), kBook, 0)));
  // Handlers are tried in order, so the one for refusals stands before the general one. Only
  // another kind of std::exception passes.
  try {
    await(editor()->reorder(kBook, ids({1, 0}), std::nullopt));
    ADD_FAILURE() << "not failed";
  } catch (const ChapterEditException&) {
    ADD_FAILURE() << "a file failure is not a refusal";
  } catch (const std::exception&) {
  }
  EXPECT_EQ(order(kBook), ids({1, 0})) << "the order stays committed";
  EXPECT_TRUE(reorderLeftovers().isEmpty()) << "copies that will never move are not left behind";
}

// The switch makes the fixture's move callback throw. The callback is a side step: the transcripts
// still follow the chapters and the edit is still reported.
TEST_F(DbChapterEditorTest, AFailingOffsetFollowIsLoggedAndTheEditGoesOn) {
  addBook(kBook, {10'000, 20'000});
  writeTranscript(kBook, 0, "zero");
  movedFails_ = true;
  await(editor()->reorder(kBook, ids({1, 0}), std::nullopt));
  EXPECT_EQ(transcriptWord(kBook, 1), QString("zero"));
  EXPECT_EQ(edits_, 1);
  // Log lines may still be on their way to the file, so reading without this wait could miss the
  // one looked for.
  diagnostics::AppLog::waitForWrites();
  bool logged = false;
  // The whole log is searched because other lines may stand around this one. A line without one of
  // these fields yields an empty text and simply does not match.
  for (const auto& line : vn::test::appLogLines(support())) {
    logged = logged || (line.value("feature", "") == "chapter-edit" && line.value("error", "") == "std::out_of_range");
  }
  EXPECT_TRUE(logged);
}

// The three ways a book can hold its audio give three different rows: a kept file is marked as a
// reference and shows the user's file name, chapters of one shared file are each marked as
// sharing, and an own copy shows its stored name, made of book id and index.
TEST_F(DbChapterEditorTest, TheListTellsOwnCopiesFromKeptFilesAndSharedStretches) {
  addBook(kBook, {10'000, 20'000}, Audio::keptInPlace);
  addBook(kOther, {10'000, 20'000}, Audio::oneSharedFile);
  const auto kept = await(editor()->load(kBook));
  // An assertion that ends the test here, because the lines below index into the list.
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[1].id, chapterId(1));
  EXPECT_EQ(kept[1].index, 1);
  EXPECT_EQ(kept[1].duration, milliseconds(20'000));
  EXPECT_EQ(kept[1].fileName, QFileInfo(userFile(1)).fileName()) << "the source's display name";
  EXPECT_TRUE(kept[1].fromReference);
  EXPECT_FALSE(kept[1].sharesFile);
  const auto shared = await(editor()->load(kOther));
  EXPECT_TRUE(shared[0].sharesFile && shared[1].sharesFile);
  addBook("55555555-5555-4555-8555-555555555555", {10'000});
  const auto own = await(editor()->load("55555555-5555-4555-8555-555555555555"));
  EXPECT_FALSE(own[0].fromReference);
  EXPECT_EQ(own[0].fileName, "55555555-5555-4555-8555-555555555555__0.mp3");
}

// The chapter id becomes part of a file name. A slash in it would point to another folder, and an
// empty id would give several chapters the same name. Such ids are replaced by the chapter's
// index, here 3, which differs for each chapter of a book.
TEST(ReorderCopyName, OnlyUuidTextNamesTheCopy) {
  const QString target = "/books/b.1.transcript.json";
  EXPECT_EQ(ChapterSidecars::reorderCopyName(target, "0a1b2c3d-0000-4000-8000-00000000abcd", 3),
            target + ".reorder-0a1b2c3d-0000-4000-8000-00000000abcd.tmp");
  for (const QString& id : {QString("../../etc"), QString("a/b"), QString("a\\b"), QString(), QString("x.y")}) {
    EXPECT_EQ(ChapterSidecars::reorderCopyName(target, id, 3), target + ".reorder-3.tmp") << id.toStdString();
  }
}

}  // namespace
}  // namespace vn::bookmanage::test

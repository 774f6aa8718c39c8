// BookDao's chapter edits: reordering, removing and renaming chapters, the
// checks that refuse an order, and the phone-job triggers they set off.
#include "shared/core/db/daos/chapter_edit_dao.h"
#include "tests/shared/core/db/book_dao_fixture.h"

namespace vn::db {
namespace {

using test::await;

// Every test here starts from this one book. The seeded values differ from chapter to chapter, so
// comparing whole rows shows whether a chapter kept its own data when it moved.
class BookDaoChapterEdits : public test::BookDaoTest {
 protected:
  // Book b with chapters x, y, z at 0, 1, 2 from sources sx, sy, sz.
  void SetUp() override {
    BookDaoTest::SetUp();
    addBook(QStringLiteral("b"));
    const QStringList ids{"x", "y", "z"};
    for (int i = 0; i < ids.size(); ++i) {
      addSource(QStringLiteral("s") + ids[i], QStringLiteral("/m/") + ids[i] + QStringLiteral(".mp3"));
      // The lengths are 1000, 2000 and 3000, which lets a test check the total after a removal:
      // without y it is 1000 + 3000 = 4000.
      addChapter(QStringLiteral("b"), i, ids[i], QStringLiteral("s") + ids[i], 1000 * (i + 1));
    }
    // x, y and z get the positions 5, 15 and 25 and the completion marks 100, 101 and 102.
    run(QStringLiteral(
        "UPDATE book_chapters SET last_position_ms = 10 * chapter_index + 5, completed_at = 100 + chapter_index"));
    run(QStringLiteral("UPDATE books SET last_position_ms = 4321, audio_source_id = 'sx', audio_path = 'x.mp3'"));
    // The job comes after the writes above, so they cannot change its state. The tests read
    // "queued" as untouched and "stale" as reached by an edit.
    addJob(QStringLiteral("j"), QStringLiteral("b"));
    // Drops what the set-up recorded, so that the tests count only the statements of the edit
    // itself.
    sql.clear();
  }
  // Every chapter index stays unique: each statement of an edit keeps the key valid.
  void expectNoTemporaryIndexLeft() {
    // Parked indexes are negative, so one that never got its final number fails here.
    for (const BookChapter& c : chapters(QStringLiteral("b"))) EXPECT_GE(c.chapterIndex, 0);
  }
};

TEST_F(BookDaoChapterEdits, ReorderMovesOnlyTheIndexesAndTheBookFollowsItsNewFirstChapter) {
  const std::vector<BookChapter> before = chapters(QStringLiteral("b"));
  await(dao.chapterEdits().reorderChapters(QStringLiteral("b"), {"z", "x", "y"}));
  const std::vector<BookChapter> after = chapters(QStringLiteral("b"));
  ASSERT_EQ(after.size(), 3u);
  // In the old order z was at 2, x at 0 and y at 1.
  const BookChapter* expected[] = {&before[2], &before[0], &before[1]};
  for (size_t i = 0; i < 3; ++i) {
    // Copies the whole old row and changes only the index, so the comparison also covers position,
    // completion mark and every other compared field.
    BookChapter moved = *expected[i];
    moved.chapterIndex = qint64(i);
    EXPECT_EQ(after[i], moved) << i;
  }
  const Book b = book(QStringLiteral("b"));
  EXPECT_EQ(b.audioSourceId, QStringLiteral("sz"));
  // The set-up left x.mp3 here. The new value is the bare z.mp3, not the /m/z.mp3 given to
  // addSource.
  EXPECT_EQ(b.audioPath, QStringLiteral("z.mp3"));
  EXPECT_EQ(b.lastPositionMs, 4321);
  // The chapters add up to only 6000, so a recomputed total would not pass for the old 60000.
  EXPECT_EQ(b.durationMs, 60000) << "the totals stay as they are";
  EXPECT_EQ(jobState(QStringLiteral("j")), QStringLiteral("stale"));
}

TEST_F(BookDaoChapterEdits, RenumberingParksEachChapterBelowEveryRealIndexFirst) {
  await(dao.chapterEdits().reorderChapters(QStringLiteral("b"), {"z", "x", "y"}));
  QStringList parked;
  for (const QString& s : sql.filter(QStringLiteral("UPDATE \"book_chapters\" SET \"chapter_index\""))) parked << s;
  // Three chapters take two updates each: one to a parked index, one to the final one. Moving z
  // straight to 0 would collide with x, which still holds 0.
  EXPECT_EQ(parked.size(), 6);
  expectNoTemporaryIndexLeft();
}

TEST_F(BookDaoChapterEdits, ReorderRefusesAnOrderThatIsNotEveryChapterOnce) {
  struct Case {
    QStringList order;
    const char* message;
  };
  // The last order also repeats an id, yet it gets the message about the count: the length is
  // judged before the ids. The first two have the right length and fail on their ids.
  const Case cases[] = {
      {{"x", "x", "y"}, "Chapter order contains unknown or duplicate ids"},
      {{"x", "y", "w"}, "Chapter order contains unknown or duplicate ids"},
      {{"x", "y"}, "Chapter order must include every chapter"},
      {{"x", "y", "z", "z"}, "Chapter order must include every chapter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order.join(QLatin1Char(',')).toStdString());
    test::expectFailure<ArgumentError>(dao.chapterEdits().reorderChapters(QStringLiteral("b"), c.order), c.message);
  }
  // The record was last cleared in the set-up, so this covers all four refusals: none of them got
  // as far as writing a chapter.
  EXPECT_TRUE(writes().filter(QStringLiteral("book_chapters")).isEmpty());
  EXPECT_EQ(chapterIds(QStringLiteral("b")), (QStringList{"x", "y", "z"}));
  EXPECT_EQ(jobState(QStringLiteral("j")), QStringLiteral("queued"));
}

TEST_F(BookDaoChapterEdits, ReorderOfABookWithoutChaptersChangesNothing) {
  addBook(QStringLiteral("empty"));
  sql.clear();
  // An empty order does name every chapter of a book that has none, so it is accepted and not
  // refused.
  await(dao.chapterEdits().reorderChapters(QStringLiteral("empty"), {}));
  EXPECT_TRUE(writes().filter(QStringLiteral("UPDATE")).isEmpty());
}

TEST_F(BookDaoChapterEdits, ApplyEditsRemovesRenumbersAndRecomputesTheTotals) {
  const BookChapter y = chapters(QStringLiteral("b"))[1];
  // The id "unknown" matches no chapter. It causes no failure, and only y comes back.
  const std::vector<BookChapter> removed =
      await(dao.chapterEdits().applyBookEdits(QStringLiteral("b"), {"x", "z"}, {QStringLiteral("y"),
                                                                                QStringLiteral("unknown")}));
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0], y);
  const std::vector<BookChapter> after = chapters(QStringLiteral("b"));
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].chapterId, QStringLiteral("x"));
  EXPECT_EQ(after[1].chapterId, QStringLiteral("z"));
  EXPECT_EQ(after[1].chapterIndex, 1);
  // z was at index 2 when the set-up gave it 10 * 2 + 5 = 25. Its index closes the gap to 1, but
  // the position stays.
  EXPECT_EQ(after[1].lastPositionMs, 25) << "each chapter keeps its own place";
  const Book b = book(QStringLiteral("b"));
  EXPECT_EQ(b.chapterCount, 2);
  EXPECT_EQ(b.durationMs, 1000 + 3000);
  EXPECT_EQ(b.audioSourceId, QStringLiteral("sx"));
  EXPECT_EQ(jobState(QStringLiteral("j")), QStringLiteral("stale"));
  expectNoTemporaryIndexLeft();
}

TEST_F(BookDaoChapterEdits, ApplyEditsCanPutAnotherChapterFirstAndEditsSoftDeletedBooks) {
  softDelete(QStringLiteral("b"));
  // z goes from 2 to 0, so the book's source changes from sx to sz although the book is
  // soft-deleted.
  await(dao.chapterEdits().applyBookEdits(QStringLiteral("b"), {"z", "y"}, {QStringLiteral("x")}));
  EXPECT_EQ(chapterIds(QStringLiteral("b")), (QStringList{"z", "y"}));
  EXPECT_EQ(book(QStringLiteral("b")).audioSourceId, QStringLiteral("sz"));
}

TEST_F(BookDaoChapterEdits, ApplyEditsRefusesAnOrderThatDoesNotNameTheKeptChaptersOnce) {
  struct Case {
    QStringList order;
    std::set<QString> removed;
  };
  // Each case keeps two chapters, x and z. The last two orders have the right length, so only a
  // check of the ids can refuse them.
  const Case cases[] = {
      {{"x", "y", "z"}, {"y"}},  // names a removed chapter
      {{"x"}, {"y"}},            // leaves a kept chapter out
      {{"x", "x"}, {"y"}},       // names one twice
      {{"x", "w"}, {"y"}},       // names an unknown id
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order.join(QLatin1Char(',')).toStdString());
    test::expectFailure<ArgumentError>(dao.chapterEdits().applyBookEdits(QStringLiteral("b"), c.order, c.removed),
                                       "Invalid chapter edit order");
  }
  // An empty order fits an empty set of kept chapters, so this case has a rule of its own and
  // another error type.
  test::expectFailure<StateError>(dao.chapterEdits().applyBookEdits(QStringLiteral("b"), {}, {"x", "y", "z"}),
                                  "An audiobook must retain one playable chapter");
  EXPECT_TRUE(writes().filter(QStringLiteral("book")).isEmpty()) << writes().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(chapterIds(QStringLiteral("b")), (QStringList{"x", "y", "z"}));
}

TEST_F(BookDaoChapterEdits, ApplyEditsOfTheOnlyChapterIsRefused) {
  addBook(QStringLiteral("one"));
  addChapter(QStringLiteral("one"), 0, QStringLiteral("only"));
  test::expectFailure<StateError>(dao.chapterEdits().applyBookEdits(QStringLiteral("one"), {}, {"only"}),
                                  "An audiobook must retain one playable chapter");
  EXPECT_EQ(chapterIds(QStringLiteral("one")), QStringList{"only"});
}

TEST_F(BookDaoChapterEdits, AFailureInsideTheTransactionUndoesTheWholeEdit) {
  // A trigger that refuses the second renumbering statement.
  run(QStringLiteral(
      "CREATE TRIGGER refuse AFTER UPDATE OF chapter_index ON book_chapters WHEN NEW.chapter_index = -1000001 "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  // RAISE(ABORT) takes back only the statement that fired the trigger. What the edit wrote before
  // it returns only because the transaction as a whole is rolled back.
  EXPECT_THROW(await(dao.chapterEdits().applyBookEdits(QStringLiteral("b"), {"z", "x"}, {QStringLiteral("y")})),
               std::exception);
  EXPECT_EQ(chapterIds(QStringLiteral("b")), (QStringList{"x", "y", "z"}));
  // The set-up stores no chapter count, so a value here would be a total left over from the failed
  // edit.
  EXPECT_EQ(book(QStringLiteral("b")).chapterCount, std::nullopt);
  EXPECT_EQ(jobState(QStringLiteral("j")), QStringLiteral("queued"));
}

TEST_F(BookDaoChapterEdits, RenameTrimsTheTitleAndSetsOffNoTrigger) {
  await(dao.chapterEdits().renameChapter(QStringLiteral("b"), QStringLiteral("y"), QStringLiteral("  The Middle \t")));
  EXPECT_EQ(chapters(QStringLiteral("b"))[1].title, QStringLiteral("The Middle"));
  // A title of blanks is stored as an empty one; it is not refused and does not keep the old
  // title.
  await(dao.chapterEdits().renameChapter(QStringLiteral("b"), QStringLiteral("z"), QStringLiteral("   ")));
  EXPECT_EQ(chapters(QStringLiteral("b"))[2].title, QStringLiteral(""));
  // An id that matches no chapter passes without an error.
  await(dao.chapterEdits().renameChapter(QStringLiteral("b"), QStringLiteral("nope"), QStringLiteral("Other")));
  EXPECT_EQ(jobState(QStringLiteral("j")), QStringLiteral("queued"));
}

}  // namespace
}  // namespace vn::db

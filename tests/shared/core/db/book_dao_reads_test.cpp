// BookDao's reads and watches over a real database: live and soft-deleted
// books, orders, the featured books, aggregates and the chapter watch.
#include <QTest>

#include "tests/shared/core/db/book_dao_fixture.h"

namespace vn::db {
namespace {

using test::await;

// Keeps the order of the given books, so a comparison with a list of ids checks which books came
// back and also their order. A test that doesn't care about order sorts the result first.
QStringList idsOf(const std::vector<Book>& books) {
  QStringList ids;
  for (const Book& b : books) ids << b.id;
  return ids;
}

class BookDaoReads : public test::BookDaoTest {
 protected:
  // The position is set on the row before the insert, so the book is never stored unstarted. The
  // default of 5000 ms makes it a started book; the tests of negative positions pass -10 instead.
  void addStarted(const QString& id, qint64 addedOffsetS, qint64 positionMs = 5000) {
    addBook(id, addedOffsetS, [&](BooksCompanion& b) { b.lastPositionMs = positionMs; });
  }
  // These books share the added time kAdded, so a query that orders them newest first must be
  // going by finishedAt. The offset counts seconds from kAdded.
  void addFinished(const QString& id, qint64 finishedOffsetS) {
    addBook(id, 0, [&](BooksCompanion& b) { b.finishedAt = test::kAdded.addSecs(finishedOffsetS); });
  }
};

TEST_F(BookDaoReads, SingleRowReadsTellLiveFromSoftDeletedBooks) {
  addBook(QStringLiteral("live"));
  addBook(QStringLiteral("gone"));
  // Index 1 goes in before index 0, so the expected c0, c1 can't come from the order of insertion.
  addChapter(QStringLiteral("gone"), 1, QStringLiteral("c1"));
  addChapter(QStringLiteral("gone"), 0, QStringLiteral("c0"));
  softDelete(QStringLiteral("gone"));

  EXPECT_EQ(await(dao.findById(QStringLiteral("live")))->id, QStringLiteral("live"));
  EXPECT_FALSE(await(dao.findById(QStringLiteral("gone"))).has_value());
  EXPECT_TRUE(await(dao.findByIdIncludingDeleted(QStringLiteral("gone"))).has_value());
  EXPECT_FALSE(await(dao.findById(QStringLiteral("nope"))).has_value());
  EXPECT_FALSE(await(dao.findByIdIncludingDeleted(QStringLiteral("nope"))).has_value());
  // Chapters come for any book, in chapter order; none for an unknown id.
  EXPECT_EQ(chapterIds(QStringLiteral("gone")), (QStringList{"c0", "c1"}));
  EXPECT_TRUE(chapters(QStringLiteral("nope")).empty());
}

TEST_F(BookDaoReads, ListsSelectAndOrderAsEachSays) {
  addBook(QStringLiteral("old"), 0, [](BooksCompanion& b) { b.autoTranscribePending = true; });
  addBook(QStringLiteral("mid"), 10, [](BooksCompanion& b) { b.ebookAlignmentState = QStringLiteral("queued"); });
  addBook(QStringLiteral("new"), 20, [](BooksCompanion& b) { b.ebookAlignmentState = QStringLiteral("processing"); });
  addBook(QStringLiteral("paused"), 30, [](BooksCompanion& b) { b.ebookAlignmentState = QStringLiteral("paused"); });
  // This book matches both the pending and the recoverable query, so its soft delete alone keeps
  // it out of them.
  addBook(QStringLiteral("gone"), 40, [](BooksCompanion& b) {
    b.autoTranscribePending = true;
    b.ebookAlignmentState = QStringLiteral("queued");
  });
  softDelete(QStringLiteral("gone"));

  // The live list runs from the earliest added book to the latest, while watchAll below delivers
  // the same four books in reverse.
  EXPECT_EQ(idsOf(await(dao.listLiveBooks())), (QStringList{"old", "mid", "new", "paused"}));
  EXPECT_EQ(idsOf(await(dao.findDeletedBooks())), QStringList{"gone"});
  EXPECT_EQ(idsOf(await(dao.findAutoTranscribePendingBooks())), QStringList{"old"});
  QStringList recoverable = idsOf(await(dao.findRecoverableEbookAlignments()));
  // Sorted here so that the check covers which books are recoverable without fixing their order.
  // Queued and processing count; paused does not.
  recoverable.sort();
  EXPECT_EQ(recoverable, (QStringList{"mid", "new"}));

  auto all = dao.watchAll();
  // A watch has no latest value until its first read is delivered. qWaitFor keeps the event loop
  // running meanwhile, for up to 5 seconds.
  EXPECT_TRUE(QTest::qWaitFor([&] { return all->latest().has_value(); }, 5000));
  EXPECT_EQ(idsOf(*all->latest()), (QStringList{"paused", "new", "mid", "old"}));
}

TEST_F(BookDaoReads, FinishedBooksHideSoftDeletedOnesButTheHistoricalCountKeepsThem) {
  EXPECT_EQ(await(dao.totalHistoricalFinishedBooksCount()), 0);
  EXPECT_FALSE(await(dao.latestFinishedBook()).has_value());
  addFinished(QStringLiteral("first"), 100);
  addFinished(QStringLiteral("second"), 200);
  addFinished(QStringLiteral("latest"), 300);
  addBook(QStringLiteral("unfinished"));
  // The book with the newest finish time is the one deleted, so each read below shows whether it
  // counts deleted books: the total stays 3, while the latest finished book falls back from offset
  // 300 to offset 200.
  softDelete(QStringLiteral("latest"));

  // Drops the statements of the inserts, since the next check compares the whole log with one
  // statement.
  sql.clear();
  EXPECT_EQ(await(dao.totalHistoricalFinishedBooksCount()), 3);
  // The statement has no condition on deleted_at, which is what keeps deleted books in the count.
  EXPECT_EQ(sql, QStringList{"SELECT COUNT(*) AS total FROM books WHERE finished_at IS NOT NULL"});
  EXPECT_EQ(await(dao.latestFinishedBook())->id, QStringLiteral("second"));
  auto finished = dao.watchFinished();
  EXPECT_TRUE(QTest::qWaitFor([&] { return finished->latest().has_value(); }, 5000));
  EXPECT_EQ(idsOf(*finished->latest()), (QStringList{"second", "first"}));
}

TEST_F(BookDaoReads, FeaturedIsTheNewestStartedBookElseTheNewestBook) {
  EXPECT_FALSE(await(dao.getFeatured()).has_value());
  addBook(QStringLiteral("a"), 0);
  addBook(QStringLiteral("b"), 10);
  // No book is started yet, so the newest one is featured: b at offset 10 beats a at 0.
  EXPECT_EQ(await(dao.getFeatured())->id, QStringLiteral("b"));
  // Added at 5, before b at 10, so it can win only by being started. The deleted one at 50 would
  // beat it if soft-deleted books counted.
  addStarted(QStringLiteral("started"), 5);
  addStarted(QStringLiteral("deletedStarted"), 50);
  softDelete(QStringLiteral("deletedStarted"));
  EXPECT_EQ(await(dao.getFeatured())->id, QStringLiteral("started"));
}

TEST_F(BookDaoReads, FeaturedListTakesStartedBooksThenUnstartedUpToSix) {
  // Four started books at offsets 0 to 3 take the first places, newest first. That leaves 6 - 4 =
  // 2 places for the five unstarted ones at 100 to 104, so u4 and u3 get in. The started books
  // lead although the others are newer.
  for (int i = 0; i < 4; ++i) addStarted(QStringLiteral("s%1").arg(i), i);
  for (int i = 0; i < 5; ++i) addBook(QStringLiteral("u%1").arg(i), 100 + i);
  // At offsets 500 and 600 this book and the next are the newest of all, so either would show up
  // near the front if the query let it in.
  addStarted(QStringLiteral("negative"), 500, -10);
  addStarted(QStringLiteral("deleted"), 600);
  softDelete(QStringLiteral("deleted"));
  EXPECT_EQ(idsOf(await(dao.getFeaturedList())), (QStringList{"s3", "s2", "s1", "s0", "u4", "u3"}));
}

TEST_F(BookDaoReads, FeaturedListOfManyStartedBooksIsTheSixNewest) {
  // Added out of order, so the list's order comes from the query, not the rows.
  for (const int i : {3, 8, 0, 6, 1, 7, 2, 5, 4}) addStarted(QStringLiteral("s%1").arg(i), i);
  // Newer than all nine started books, yet it gets no place, because started books alone fill the
  // six.
  addBook(QStringLiteral("unstarted"), 100);
  EXPECT_EQ(idsOf(await(dao.getFeaturedList())), (QStringList{"s8", "s7", "s6", "s5", "s4", "s3"}));
}

TEST_F(BookDaoReads, ANegativePositionIsNeitherStartedNorUnstartedYetCanBeFeatured) {
  addStarted(QStringLiteral("negative"), 0, -10);
  EXPECT_TRUE(await(dao.getFeaturedList()).empty());
  // With no started book, getFeatured falls back to the newest live book whatever its position,
  // while the list asks for an unstarted one and so leaves this book out.
  EXPECT_EQ(await(dao.getFeatured())->id, QStringLiteral("negative"));
}

TEST_F(BookDaoReads, LatestQuoteAndChapterCompletionAreNoneUntilThereIsOne) {
  EXPECT_FALSE(await(dao.latestQuoteAt()).has_value());
  EXPECT_FALSE(await(dao.latestChapterCompletedAt()).has_value());
  addBook(QStringLiteral("b"));
  addChapter(QStringLiteral("b"), 0, QStringLiteral("c0"));
  addChapter(QStringLiteral("b"), 1, QStringLiteral("c1"));
  // Chapters exist by now but none has a completion time, and that must still read as none rather
  // than as time zero.
  EXPECT_FALSE(await(dao.latestChapterCompletedAt()).has_value());
  run(
      QStringLiteral("INSERT INTO notes(id, book_id, start_ms, end_ms, quoted, created_at) VALUES "
                     "('n1', 'b', 0, 1, 'q', 1714557700), ('n2', 'b', 0, 1, 'q', 1714557900)"));
  run(QStringLiteral("UPDATE book_chapters SET completed_at = 1714558000 WHERE chapter_id = 'c0'"));
  run(QStringLiteral("UPDATE book_chapters SET completed_at = 1714559000 WHERE chapter_id = 'c1'"));
  // Deleted before the reads, so the two times below show that quotes and completed chapters of a
  // soft-deleted book still count. Each read gives the later of its two stored times.
  softDelete(QStringLiteral("b"));
  EXPECT_EQ(await(dao.latestQuoteAt())->toSecsSinceEpoch(), 1714557900);
  EXPECT_EQ(await(dao.latestChapterCompletedAt())->toSecsSinceEpoch(), 1714559000);
}

TEST(BookDaoObject, TheDatabaseKeepsOneBookDao) {
  auto db = test::memoryDatabase();
  // The addresses are compared, so this fails if the accessor ever builds a new object for each
  // call.
  EXPECT_EQ(&db->bookDao(), &db->bookDao());
}

// Watches over a database file on its own worker, as the application runs it.
TEST(BookDaoWatch, ChaptersAreDeliveredAgainAfterAPositionSave) {
  // Declared before the database so that it outlives it: the function that names the file refers
  // to this directory.
  test::ScratchDir dir;
  auto db = std::make_unique<AppDatabase>(
      std::make_unique<WorkerConnection>([&] { return dir.filePath(QStringLiteral("w.sqlite")); }));
  BookDao& dao = db->bookDao();
  await(db->insert(db->books(), test::minimalBook(QStringLiteral("b"))));
  await(db->insert(db->bookChapters(), test::chapterRow(QStringLiteral("b"), 0, QStringLiteral("c0"))));

  auto watch = dao.watchChapters(QStringLiteral("b"));
  std::vector<std::vector<BookChapter>> seen;
  QObject context;
  // Each delivery is kept as a full copy of the chapter list, so the size of seen counts the
  // deliveries.
  watch->listen(&context, [&](const std::vector<BookChapter>& chapters) { seen.push_back(chapters); });
  // The first delivery must arrive before the save, so that seen[0] holds the position from before
  // it. ASSERT stops the test here, since the next line indexes the vector.
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 1; }, 5000));
  EXPECT_EQ(seen[0].front().lastPositionMs, 0);

  await(dao.updateChapterPosition(QStringLiteral("b"), 0, 4200));
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 2; }, 5000));
  EXPECT_EQ(seen[1].front().lastPositionMs, 4200);

  // Saved positions of a soft-deleted book change nothing, yet the watch reads again.
  await(db->customStatement(QStringLiteral("UPDATE books SET deleted_at = 1 WHERE id = 'b'")));
  // The count is taken here instead of assumed to be 2, so the test doesn't depend on whether the
  // raw statement above woke the watch.
  const size_t before = seen.size();
  await(dao.updateChapterPosition(QStringLiteral("b"), 0, 9999));
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() > before; }, 5000));
  // The new delivery still carries 4200, not 9999: the save found no live book and changed no row.
  EXPECT_EQ(seen.back().front().lastPositionMs, 4200);
}

}  // namespace
}  // namespace vn::db

// BookDao's appends, removals and source release: numbering after the last
// chapter, skipped files, renumbering, detaching, reference counts, and a
// release that cannot take a source from under a relink.
#include <functional>
#include <utility>

#include "shared/core/db/daos/audio_source_dao.h"
#include "shared/core/db/daos/book_import_dao.h"
#include "shared/core/db/daos/book_relink_dao.h"
#include "shared/core/db/daos/chapter_append_dao.h"
#include "tests/shared/core/db/book_dao_fixture.h"

namespace vn::db {
namespace {

using test::await;
using test::chapterRow;
using test::sourceRow;

// Checks how chapters join and leave a book, and when a source row may be deleted. Appends number
// new chapters from the highest index plus one, removals close the gaps, and both refresh the
// book's totals and mark its job stale. Removing or detaching only returns the source ids let go;
// deleting a source is a separate call that spares a row still named by a book or chapter. The
// last tests wrap the connection to start a relink in the middle of such a delete, and require
// that the chapter still names an existing source afterwards.
class BookDaoAppend : public test::BookDaoTest {
 protected:
  // Book b with chapters c0..c4 from sources s0..s4, 1000 ms each.
  void SetUp() override {
    BookDaoTest::SetUp();
    // The book starts with a finished transcript, so the tests can tell the calls that keep it
    // from those that clear it.
    addBook(QStringLiteral("b"), 0, [](BooksCompanion& b) {
      b.audioSourceId = QStringLiteral("s0");
      b.transcriptReady = true;
      b.transcriptPath = QStringLiteral("t.json");
    });
    for (int i = 0; i < 5; ++i) {
      addSource(QStringLiteral("s%1").arg(i), QStringLiteral("/m/%1.mp3").arg(i));
      addChapter(QStringLiteral("b"), i, QStringLiteral("c%1").arg(i), QStringLiteral("s%1").arg(i));
    }
    addJob(QStringLiteral("j"), QStringLiteral("b"));
    sql.clear();
  }
  // Builds one file with the given number of chapters, 500 ms each. The chapters are made for book
  // b, so a test on another book has to overwrite bookId.
  ReferencedChapterAppendInput file(const QString& sourceId, const QString& locator, int chapters = 1) {
    ReferencedChapterAppendInput input;
    input.source = sourceRow(sourceId, locator);
    for (int i = 0; i < chapters; ++i) {
      // Index 99 is a dummy: the append numbers the chapters itself, so on b the first new one is
      // stored at 5. No chapter id is set either.
      input.chapters.push_back(BookChaptersCompanion::insert(QStringLiteral("b"), 99, QStringLiteral("New"), locator,
                                                             500, {.audioSourceId = sourceId}));
    }
    return input;
  }
};

TEST_F(BookDaoAppend, AppendedChaptersFollowTheLastOneInInputOrder) {
  // Of the four files two are skipped. dup has the locator of s3, which the book already plays,
  // and again repeats the file that n1 added earlier in the same call, so the check must also see
  // what this call has appended.
  const auto result = await(
      dao.appends().appendReferencedFiles(QStringLiteral("b"), {file(QStringLiteral("n1"),
                                                                     QStringLiteral("/new/a.mp3"), 2),
                                                      file(QStringLiteral("dup"), QStringLiteral("/m/3.mp3")),
                                                      file(QStringLiteral("n2"), QStringLiteral("/new/b.mp3")),
                                                      file(QStringLiteral("again"), QStringLiteral("/new/a.mp3"))}));
  // Chapters are counted, not files: two from n1 and one from n2.
  EXPECT_EQ(result.appendedChapters, 3);
  // The skipped ids are the proposed ones from the input, which lets a caller match them to its
  // files. They are not the ids of the rows already present.
  EXPECT_EQ(result.skippedSourceIds, (std::set<QString>{"dup", "again"}));
  const auto after = chapters(QStringLiteral("b"));
  ASSERT_EQ(after.size(), 8u);
  EXPECT_EQ(after[5].audioSourceId, QStringLiteral("n1"));
  EXPECT_EQ(after[6].audioSourceId, QStringLiteral("n1"));
  EXPECT_EQ(after[7].audioSourceId, QStringLiteral("n2"));
  // The highest index was 4, so three new chapters take 5, 6 and 7.
  EXPECT_EQ(after[7].chapterIndex, 7);
  EXPECT_EQ(after[5].audioPath, QStringLiteral("a.mp3"));
  // The input carried no chapter ids, so the append has to create them, and two chapters of one
  // file must not share an id.
  EXPECT_FALSE(after[5].chapterId.isEmpty());
  EXPECT_NE(after[5].chapterId, after[6].chapterId);
  EXPECT_FALSE(source(QStringLiteral("dup")).has_value());
  EXPECT_FALSE(source(QStringLiteral("again")).has_value());
  const Book b = book(QStringLiteral("b"));
  // Five old chapters of 1000 ms and three new ones of 500 ms make 6500 ms.
  EXPECT_EQ(b.durationMs, 5 * 1000 + 3 * 500);
  EXPECT_EQ(b.chapterCount, 8);
  EXPECT_TRUE(b.autoTranscribePending);
  EXPECT_TRUE(b.transcriptReady) << "the transcript columns are left alone";
  // The first chapter has not changed, so neither the source nor the path of the book row moves.
  EXPECT_EQ(b.audioSourceId, QStringLiteral("s0"));
  EXPECT_EQ(b.audioPath, QStringLiteral("c0.mp3"));
  EXPECT_EQ(jobState(QStringLiteral("j")), QStringLiteral("stale"));
}

TEST_F(BookDaoAppend, ABookWithoutChaptersIsNumberedFromZero) {
  addBook(QStringLiteral("empty"));
  // -1 stands for no chapters, so adding one gives the first index without a special case: 0 here,
  // 5 for book b.
  EXPECT_EQ(await(dao.appends().maxChapterIndex(QStringLiteral("empty"))), -1);
  EXPECT_EQ(await(dao.appends().maxChapterIndex(QStringLiteral("b"))), 4);
  ReferencedChapterAppendInput input = file(QStringLiteral("n"), QStringLiteral("/new/x.mp3"));
  // The helper fills in book b, so the chapter has to be moved to the book under test.
  input.chapters[0].bookId = QStringLiteral("empty");
  await(dao.appends().appendReferencedFiles(QStringLiteral("empty"), {input}));
  const auto after = chapters(QStringLiteral("empty"));
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].chapterIndex, 0);
  // The appended chapter is the first of this book, so the book row takes over its source and file
  // name.
  EXPECT_EQ(book(QStringLiteral("empty")).audioSourceId, QStringLiteral("n"));
  EXPECT_EQ(book(QStringLiteral("empty")).audioPath, QStringLiteral("x.mp3"));
}

// When each file is skipped the append must not touch the book. Comparing the whole row catches a
// change in any column, and the job stays queued because there is nothing new to transcribe.
TEST_F(BookDaoAppend, AnAppendOfOnlyKnownFilesLeavesTheBookAlone) {
  const Book before = book(QStringLiteral("b"));
  const auto result =
      await(dao.appends().appendReferencedFiles(QStringLiteral("b"), {file(QStringLiteral("x"),
                                                                           QStringLiteral("/m/1.mp3"))}));
  EXPECT_EQ(result.appendedChapters, 0);
  EXPECT_EQ(book(QStringLiteral("b")), before);
  EXPECT_EQ(jobState(QStringLiteral("j")), QStringLiteral("queued"));
}

TEST_F(BookDaoAppend, AnIncompleteSourceUndoesTheWholeAppendAndAMissingBookIsRefused) {
  // The incomplete file comes second, after a valid one, so an append that was not undone as a
  // whole would leave n1 and its chapter behind.
  ReferencedChapterAppendInput broken = file(QStringLiteral("n2"), QStringLiteral("/new/b.mp3"));
  broken.source.locator = Value<QString>::absent();
  test::expectFailure<ArgumentError>(
      dao.appends().appendReferencedFiles(QStringLiteral("b"),
                                {file(QStringLiteral("n1"), QStringLiteral("/new/a.mp3")), broken}),
      "Audio source identity is incomplete");
  EXPECT_EQ(chapters(QStringLiteral("b")).size(), 5u);
  EXPECT_FALSE(source(QStringLiteral("n1")).has_value());
  // Needs to follow the checks above, which rely on a live book. From here on the append refuses b
  // as not found.
  softDelete(QStringLiteral("b"));
  test::expectFailure<StateError>(
      dao.appends().appendReferencedFiles(QStringLiteral("b"), {file(QStringLiteral("n1"),
                                                                     QStringLiteral("/new/a.mp3"))}),
      "Book not found");
  EXPECT_FALSE(source(QStringLiteral("n1")).has_value());
}

TEST_F(BookDaoAppend, AFailedConvertedAppendIsUndoneFromItsFirstIndex) {
  // The first free index is taken before anything is inserted and serves as the undo mark: 4 + 1 =
  // 5. Deleting from 5 upwards removes the two new chapters and cannot reach c0 to c4.
  const qint64 first = await(dao.appends().maxChapterIndex(QStringLiteral("b"))) + 1;
  await(dao.imports().insertChapters({chapterRow(QStringLiteral("b"), first, QStringLiteral("n0")),
                            chapterRow(QStringLiteral("b"), first + 1, QStringLiteral("n1"))}));
  EXPECT_EQ(await(dao.appends().deleteChaptersFromIndex(QStringLiteral("b"), first)), 2);
  EXPECT_EQ(chapterIds(QStringLiteral("b")), (QStringList{"c0", "c1", "c2", "c3", "c4"}));
  softDelete(QStringLiteral("b"));
  // Works on a soft-deleted book too and returns the number of rows changed. Unlike an append of
  // referenced files, it clears the transcript columns and takes the total length from the caller.
  EXPECT_EQ(await(dao.appends().updateAfterAppend(QStringLiteral("b"), QStringLiteral("/books/b/all.m4a"), 9000)), 1);
  const Book b = book(QStringLiteral("b"));
  EXPECT_EQ(b.audioPath, QStringLiteral("all.m4a"));
  EXPECT_EQ(b.durationMs, 9000);
  EXPECT_FALSE(b.transcriptReady);
  EXPECT_FALSE(b.transcriptPath.has_value());
}

TEST_F(BookDaoAppend, RemovingSourcesRenumbersTheRestInTheirFormerOrder) {
  // Puts c3 on the source of c1, so naming s1 once has to remove two chapters that are not
  // neighbours.
  run(QStringLiteral("UPDATE book_chapters SET audio_source_id = 's1' WHERE chapter_id = 'c3'"));
  const auto released =
      await(dao.appends().removeReferencedChapterSources(QStringLiteral("b"), {QStringLiteral("s1"),
                                                                               QStringLiteral("s9")}));
  // s9 is used by no chapter, so it is not reported even though the caller named it.
  EXPECT_EQ(released, std::set<QString>{"s1"});
  const auto after = chapters(QStringLiteral("b"));
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(chapterIds(QStringLiteral("b")), (QStringList{"c0", "c2", "c4"}));
  // c0, c2 and c4 had indexes 0, 2 and 4 and close up to 0, 1 and 2. Their order is kept, and the
  // numbering has no gaps.
  for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].chapterIndex, qint64(i));
  const Book b = book(QStringLiteral("b"));
  EXPECT_EQ(b.durationMs, 3000);
  EXPECT_EQ(b.chapterCount, 3);
  // A removal discards the transcript, whereas an append leaves its columns alone.
  EXPECT_FALSE(b.transcriptReady);
  EXPECT_FALSE(b.transcriptPath.has_value());
  EXPECT_TRUE(b.autoTranscribePending);
  EXPECT_EQ(jobState(QStringLiteral("j")), QStringLiteral("stale"));
}

// With c0 gone, c1 moves up to index 0 and the book row takes its source and path. Otherwise the
// book would go on naming a source that was just released.
TEST_F(BookDaoAppend, RemovingTheFirstChapterMakesTheBookFollowTheNewFirst) {
  await(dao.appends().removeReferencedChapterSources(QStringLiteral("b"), {QStringLiteral("s0")}));
  EXPECT_EQ(book(QStringLiteral("b")).audioSourceId, QStringLiteral("s1"));
  EXPECT_EQ(book(QStringLiteral("b")).audioPath, QStringLiteral("c1.mp3"));
}

TEST_F(BookDaoAppend, RemovalThatNamesNothingOrEverythingWritesNothing) {
  // An empty set returns before any SQL, which the empty log on the next line confirms.
  EXPECT_TRUE(await(dao.appends().removeReferencedChapterSources(QStringLiteral("b"), {})).empty());
  EXPECT_TRUE(sql.isEmpty());
  EXPECT_TRUE(await(dao.appends().removeReferencedChapterSources(QStringLiteral("b"), {QStringLiteral("s9")})).empty());
  // Naming all five sources would leave the book with nothing to play, so the call is refused as a
  // whole and removes no chapter.
  test::expectFailure<StateError>(
      dao.appends().removeReferencedChapterSources(QStringLiteral("b"), {"s0", "s1", "s2", "s3", "s4"}),
      "An audiobook must retain one playable chapter");
  // Both table names, books and book_chapters, contain the word, so this one filter covers writes
  // to either.
  EXPECT_TRUE(writes().filter(QStringLiteral("book")).isEmpty());
  EXPECT_EQ(chapters(QStringLiteral("b")).size(), 5u);
}

TEST_F(BookDaoAppend, DetachingClearsEverySourceOfAnyBook) {
  // Detaching ignores the deleted mark, so a soft-deleted book can still give up its sources.
  softDelete(QStringLiteral("b"));
  EXPECT_EQ(await(dao.audioSources().detachAudioSourcesForBook(QStringLiteral("b"))),
            (std::set<QString>{"s0", "s1", "s2", "s3", "s4"}));
  EXPECT_FALSE(book(QStringLiteral("b")).audioSourceId.has_value());
  for (const BookChapter& c : chapters(QStringLiteral("b"))) EXPECT_FALSE(c.audioSourceId.has_value());
  // Nothing is named any more, so a second call has nothing to report. An unknown book gives the
  // same empty set.
  EXPECT_TRUE(await(dao.audioSources().detachAudioSourcesForBook(QStringLiteral("b"))).empty());
  EXPECT_TRUE(await(dao.audioSources().detachAudioSourcesForBook(QStringLiteral("nope"))).empty());
}

TEST_F(BookDaoAppend, ReferencesCountBooksAndChaptersAndKeepANamedSource) {
  sql.clear();
  // s0 counts twice, once for the book row and once for chapter c0. Two separate queries are added
  // up.
  EXPECT_EQ(await(dao.audioSources().audioSourceReferenceCount(QStringLiteral("s0"))), 2);
  EXPECT_EQ(sql, (QStringList{"SELECT COUNT(*) AS total FROM books WHERE audio_source_id = ?",
                              "SELECT COUNT(*) AS total FROM book_chapters WHERE audio_source_id = ?"}));
  EXPECT_EQ(await(dao.audioSources().audioSourceReferenceCount(QStringLiteral("nope"))), 0);

  // Named by a soft-deleted book's row only: still referenced.
  run(QStringLiteral("UPDATE book_chapters SET audio_source_id = NULL WHERE chapter_id = 'c0'"));
  softDelete(QStringLiteral("b"));
  // The book row alone keeps s0 alive, and a deleted book still counts as a user.
  await(dao.audioSources().deleteAudioSourceIfUnreferenced(QStringLiteral("s0")));
  EXPECT_TRUE(source(QStringLiteral("s0")).has_value());
  // s1 is named only by a chapter, the other of the two places a reference can sit.
  await(dao.audioSources().deleteAudioSourceIfUnreferenced(QStringLiteral("s1")));
  EXPECT_TRUE(source(QStringLiteral("s1")).has_value());
  EXPECT_NO_THROW(await(dao.audioSources().deleteAudioSourceIfUnreferenced(QStringLiteral("nope"))));

  // Takes away the references that protected s0, so the same call that spared it above now deletes
  // it.
  await(dao.audioSources().detachAudioSourcesForBook(QStringLiteral("b")));
  sql.clear();
  await(dao.audioSources().deleteAudioSourceIfUnreferenced(QStringLiteral("s0")));
  EXPECT_FALSE(source(QStringLiteral("s0")).has_value());
  // The check and the delete are one statement. With a separate count first, a relink could take
  // the source up between the two and lose the row it had just named.
  EXPECT_EQ(sql.first(),
            QStringLiteral("DELETE FROM audio_sources WHERE id = ? AND NOT EXISTS (SELECT 1 FROM books WHERE "
                           "audio_source_id = ?) AND NOT EXISTS (SELECT 1 FROM book_chapters WHERE "
                           "audio_source_id = ?)"));
}

// Real SQLite underneath; calls `hook` just before the statement that is
// `countdown` statements away reaches it.
class InterleavingConnection : public Connection {
 public:
  // The hook has to finish its call before the statement is passed on, so whatever it starts gets
  // in ahead of that statement.
  QCoro::Task<StatementResult> run(Statement st) override {
    tick();
    co_return co_await inner_.run(std::move(st));
  }
  // A batch counts as a single step, however many statements it holds.
  QCoro::Task<StatementResult> runBatch(std::vector<Statement> statements) override {
    tick();
    co_return co_await inner_.runBatch(std::move(statements));
  }
  QCoro::Task<void> close() override { co_await inner_.close(); }

  // Arms the hook. A countdown of 1 means the very next run or batch; arming again replaces the
  // earlier hook.
  void at(int countdown, std::function<void()> hook) {
    countdown_ = countdown;
    hook_ = std::move(hook);
  }

 private:
  // With a countdown of 2 the first call only lowers it to 1, and the second reaches 0 and fires.
  // The hook itself sends statements through this connection and so comes back here, where the
  // zero countdown stops it. The exchange empties the member first and keeps the function alive in
  // a temporary while it runs.
  void tick() {
    if (countdown_ > 0 && --countdown_ == 0 && hook_) std::exchange(hook_, nullptr)();
  }
  InlineConnection inner_;
  // Zero means not armed, so the seeding in SetUp passes through untouched.
  int countdown_ = 0;
  std::function<void()> hook_;
};

// A release of a source that nothing names, and a relink that takes the same
// file up again, started while the release is on its way: at every statement
// of the release in turn. Whichever runs first, every chapter must end up
// naming a source row that exists.
class SourceReleaseRace : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    auto owned = std::make_unique<InterleavingConnection>();
    // The pointer must be taken before ownership moves into the database. It is valid for as long
    // as db lives.
    connection = owned.get();
    db = std::make_unique<AppDatabase>(std::move(owned));
    await(db->insert(db->audioSourceRecords(), sourceRow(QStringLiteral("s1"), QStringLiteral("/m/one.mp3"))));
    await(db->insert(db->audioSourceRecords(), sourceRow(QStringLiteral("s2"), QStringLiteral("/m/two.mp3"))));
    await(db->insert(db->books(), test::minimalBook(QStringLiteral("b"))));
    // s1 was let go by an earlier relink: nothing names it any more.
    await(
        db->insert(db->bookChapters(), chapterRow(QStringLiteral("b"), 0, QStringLiteral("c0"), QStringLiteral("s2"))));
  }
  // Asks for the file of s1 under a new id. If the s1 row is still there the relink reuses it; if
  // it is already deleted, the row fresh is inserted. Either outcome is fine.
  QCoro::Task<std::set<QString>> relinkToTheReleasedFile() {
    return db->bookDao().relink().replaceReferencedAudioSource(QStringLiteral("b"), QStringLiteral("c0"),
                                                      QStringLiteral("/m/one.mp3"), false,
                                                      sourceRow(QStringLiteral("fresh"), QStringLiteral("/m/one.mp3")));
  }

  InterleavingConnection* connection = nullptr;
  std::unique_ptr<AppDatabase> db;
};

TEST_P(SourceReleaseRace, ARelinkDuringTheReleaseKeepsItsSource) {
  // Empty until the hook has run. It also keeps the started task alive outside the hook, so that
  // it can be awaited after the release.
  std::optional<QCoro::Task<std::set<QString>>> relink;
  connection->at(GetParam(), [&] { relink.emplace(relinkToTheReleasedFile()); });
  await(db->bookDao().audioSources().deleteAudioSourceIfUnreferenced(QStringLiteral("s1")));
  if (!relink) relink.emplace(relinkToTheReleasedFile());  // the release had fewer statements
  await(std::move(*relink));

  const auto chapters = await(db->bookDao().chaptersFor(QStringLiteral("b")));
  ASSERT_EQ(chapters.size(), 1u);
  ASSERT_TRUE(chapters[0].audioSourceId.has_value());
  // Looks up the id the chapter ended up with, instead of expecting s1 or fresh, because which one
  // it is depends on the order in which the two calls ran.
  const auto source = await(db->bookDao().audioSources().findAudioSource(*chapters[0].audioSourceId));
  ASSERT_TRUE(source.has_value()) << "the chapter names the deleted row " << chapters[0].audioSourceId->toStdString();
  EXPECT_EQ(source->locator, QStringLiteral("/m/one.mp3"));
}

// Each value is a countdown for the hook: 1 starts the relink before the first statement or batch
// after arming, 2 before the second, and so on.
INSTANTIATE_TEST_SUITE_P(AtEachStatement, SourceReleaseRace, ::testing::Values(1, 2, 3, 4));

}  // namespace
}  // namespace vn::db

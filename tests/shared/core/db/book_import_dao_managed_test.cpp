// BookDao's managed import record: progress, copied files, the switch to the
// copies and its refusals, failures, and the books left importing.
#include "shared/core/db/daos/book_import_dao.h"
#include "tests/shared/core/db/book_dao_fixture.h"

namespace vn::db {
namespace {

using test::await;

// Every chapter starts with a duration that differs from that of its copy, and the book starts
// with a transcript, so a test can tell values that the import wrote from values that were there
// before.
class BookDaoManagedImport : public test::BookDaoTest {
 protected:
  // Importing book b: c0 and c1 play s1, c2 plays s2, c3 plays no source.
  void SetUp() override {
    BookDaoTest::SetUp();
    addSource(QStringLiteral("s1"), QStringLiteral("/m/one.mp3"));
    addSource(QStringLiteral("s2"), QStringLiteral("/m/two.mp3"));
    addBook(QStringLiteral("b"), 0, [](BooksCompanion& b) {
      b.audioSourceId = QStringLiteral("s1");
      b.audioImportState = QStringLiteral("importing");
      b.audioImportProgress = 0;
      // A transcript made before the switch to the copies. Completion has to drop it.
      b.transcriptReady = true;
      b.transcriptPath = QStringLiteral("t.json");
    });
    addChapter(QStringLiteral("b"), 0, QStringLiteral("c0"), QStringLiteral("s1"), 100);
    addChapter(QStringLiteral("b"), 1, QStringLiteral("c1"), QStringLiteral("s1"), 100);
    addChapter(QStringLiteral("b"), 2, QStringLiteral("c2"), QStringLiteral("s2"), 100);
    // Has no external source and so needs no copy. Its 700 ms must survive completion and count in
    // the book's total.
    addChapter(QStringLiteral("b"), 3, QStringLiteral("c3"), std::nullopt, 700);
    sql.clear();
  }
  // One copy for each chapter that plays a source: the chapter id, the path and the new duration.
  // c0 and c1 share s1 but get files of their own, and c3 is left out.
  std::vector<OwnedAudioSourceReplacement> copies() {
    return {{QStringLiteral("c0"), QStringLiteral("/books/b__0.mp3"), 1000},
            {QStringLiteral("c1"), QStringLiteral("/books/b__1.mp3"), 2000},
            {QStringLiteral("c2"), QStringLiteral("/books/b__2.mp3"), 3000}};
  }
};

TEST_F(BookDaoManagedImport, ProgressIsClampedAndClearsTheError) {
  // Starts from a failed import, so the progress call has to restore the importing state and
  // remove the error as well as store the number.
  run(QStringLiteral("UPDATE books SET audio_import_state = 'import_failed', audio_import_error = 'x'"));
  struct Case {
    qint64 given;
    qint64 stored;
  };
  // Progress is kept between 0 and 100: -5 becomes 0, 150 becomes 100 and 37 stays.
  for (const Case& c : {Case{-5, 0}, Case{150, 100}, Case{37, 37}}) {
    EXPECT_EQ(await(dao.imports().updateAudioImportProgress(QStringLiteral("b"), c.given)), 1);
    const Book b = book(QStringLiteral("b"));
    EXPECT_EQ(b.audioImportProgress, c.stored) << c.given;
    EXPECT_EQ(b.audioImportState, QStringLiteral("importing"));
    EXPECT_FALSE(b.audioImportError.has_value());
  }
  EXPECT_EQ(await(dao.imports().updateAudioImportProgress(QStringLiteral("nope"), 5)), 0);
}

TEST_F(BookDaoManagedImport, ACopiedFilePointsTheChaptersOfItsSourceAtTheCopy) {
  await(dao.imports().markCopiedSource(QStringLiteral("/books/b__2.mp3"), QStringLiteral("b"), QStringLiteral("s2")));
  const auto after = chapters(QStringLiteral("b"));
  // Chapters come in index order, so after[2] is c2, the one chapter that plays s2.
  EXPECT_EQ(after[2].audioPath, QStringLiteral("b__2.mp3"));
  EXPECT_EQ(after[2].audioSourceId, QStringLiteral("s2")) << "the source stays until completion";
  EXPECT_EQ(after[0].audioPath, QStringLiteral("c0.mp3"));
  EXPECT_EQ(book(QStringLiteral("b")).audioPath, QStringLiteral("b.mp3")) << "the book plays another source";

  // s1 is played by c0, c1 and the book itself, so this one call moves all three to b__0.mp3. The
  // separate file for c1 comes with completion.
  await(dao.imports().markCopiedSource(QStringLiteral("/Library/b__0.mp3"), QStringLiteral("b"), QStringLiteral("s1")));
  EXPECT_EQ(book(QStringLiteral("b")).audioPath, QStringLiteral("b__0.mp3"));
  EXPECT_EQ(chapters(QStringLiteral("b"))[1].audioPath, QStringLiteral("b__0.mp3"));
  // An unknown book matches no row, and that is not an error.
  EXPECT_NO_THROW(await(dao.imports().markCopiedSource(QStringLiteral("/x.mp3"), QStringLiteral("nope"),
                                                       QStringLiteral("s1"))));
}

TEST_F(BookDaoManagedImport, AnEmptyCopyPathIsRefusedBeforeTheDatabase) {
  for (const char* path : {""}) {
    test::expectFailure<ArgumentError>(
        dao.imports().markCopiedSource(QString::fromLatin1(path), QStringLiteral("b"), QStringLiteral("s1")),
        "Copied audio path is empty");
  }
  // The log was cleared in SetUp, so a statement run before the refusal would show here.
  EXPECT_TRUE(sql.isEmpty());
}

TEST_F(BookDaoManagedImport, CompletionMovesEveryChapterToItsCopyAndMarksTheBookReady) {
  const auto former = await(dao.imports().completeManagedLocalImport(QStringLiteral("b"), copies(),
                                                                     QStringLiteral("fp")));
  // Returns the sources the book used before the switch. It is a set, so s1 appears once although
  // two chapters played it.
  EXPECT_EQ(former, (std::set<QString>{"s1", "s2"}));
  const auto after = chapters(QStringLiteral("b"));
  for (size_t i = 0; i < 3; ++i) {
    // The copies are listed in chapter order, so chapter i gets file b__i and a duration of 1000 *
    // (i + 1) ms in place of its 100.
    EXPECT_EQ(after[i].audioPath, QStringLiteral("b__%1.mp3").arg(i));
    EXPECT_FALSE(after[i].audioSourceId.has_value());
    EXPECT_EQ(after[i].durationMs, qint64(1000 * (i + 1)));
  }
  const Book b = book(QStringLiteral("b"));
  EXPECT_EQ(b.audioImportState, QStringLiteral("ready"));
  EXPECT_EQ(b.audioImportProgress, 100);
  EXPECT_FALSE(b.audioSourceId.has_value());
  // The book takes the path of its first chapter's copy and no longer has a source of its own.
  EXPECT_EQ(b.audioPath, QStringLiteral("b__0.mp3"));
  // The total is summed over all four chapters after the switch: 6000 ms from the copies plus the
  // 700 of c3, which was not copied. The chapter count includes c3 too.
  EXPECT_EQ(b.durationMs, 1000 + 2000 + 3000 + 700);
  EXPECT_EQ(b.chapterCount, 4);
  EXPECT_FALSE(b.transcriptReady);
  EXPECT_FALSE(b.transcriptPath.has_value());
  // The old transcript is gone at this point, so the book is marked to be transcribed again,
  // unless its intent is manual, as the next test shows.
  EXPECT_TRUE(b.autoTranscribePending);
  EXPECT_EQ(b.audioFingerprint, QStringLiteral("fp"));
}

TEST_F(BookDaoManagedImport, AManualBookStaysOutOfAutomaticTranscription) {
  // The old fingerprint is there to show that completing without one clears it instead of keeping
  // a value that belongs to the former audio.
  run(QStringLiteral("UPDATE books SET post_import_intent = 'manual', audio_fingerprint = 'old'"));
  await(dao.imports().completeManagedLocalImport(QStringLiteral("b"), copies(), std::nullopt));
  EXPECT_FALSE(book(QStringLiteral("b")).autoTranscribePending);
  EXPECT_FALSE(book(QStringLiteral("b")).audioFingerprint.has_value());
}

TEST_F(BookDaoManagedImport, ACompletionThatCannotFinishLeavesTheBookAsItWas) {
  test::expectFailure<ArgumentError>(dao.imports().completeManagedLocalImport(QStringLiteral("b"), {}, std::nullopt),
                                     "Managed import requires copied chapters");
  // An empty list is refused before the database is touched, so this check must come before the
  // calls below, which may run statements.
  EXPECT_TRUE(sql.isEmpty());
  auto unknown = copies();
  // The unknown chapter comes after three valid copies, so the call has to fail as a whole even
  // though most of its list could be applied.
  unknown.push_back({QStringLiteral("gone"), QStringLiteral("/books/x.mp3"), 1});
  test::expectFailure<StateError>(dao.imports().completeManagedLocalImport(QStringLiteral("b"), unknown, std::nullopt),
                                  "Imported chapter no longer exists");
  auto partial = copies();
  // Without the copy for c2, that chapter would still play s2, and a book can't be ready while a
  // chapter depends on an external source.
  partial.pop_back();
  test::expectFailure<StateError>(dao.imports().completeManagedLocalImport(QStringLiteral("b"), partial, std::nullopt),
                                  "Managed import still has external audio sources");
  const auto after = chapters(QStringLiteral("b"));
  // c0 had a valid copy in both failed calls. That it still has its source and its old path shows
  // that neither left a partial switch behind.
  EXPECT_EQ(after[0].audioSourceId, QStringLiteral("s1"));
  EXPECT_EQ(after[0].audioPath, QStringLiteral("c0.mp3"));
  EXPECT_EQ(book(QStringLiteral("b")).audioImportState, QStringLiteral("importing"));
  // Kept for last because the book stays deleted. Its row still exists, but completion treats it
  // as not found.
  softDelete(QStringLiteral("b"));
  test::expectFailure<StateError>(dao.imports().completeManagedLocalImport(QStringLiteral("b"), copies(), std::nullopt),
                                  "Book not found");
}

TEST_F(BookDaoManagedImport, AFailureKeepsItsMessageOrSaysImportFailed) {
  run(QStringLiteral("UPDATE books SET auto_transcribe_pending = 1, audio_import_progress = 40"));
  struct Case {
    const char* given;
    const char* stored;
  };
  // A message of spaces alone is replaced by the default text, but one with content is stored as
  // given, including the spaces around it.
  for (const Case& c :
       {Case{"", "Import failed"}, Case{"   ", "Import failed"}, Case{"  Disk full ", "  Disk full "}}) {
    EXPECT_EQ(await(dao.imports().markAudioImportFailed(QStringLiteral("b"), QString::fromLatin1(c.given))), 1);
    const Book b = book(QStringLiteral("b"));
    EXPECT_EQ(b.audioImportError, QString::fromLatin1(c.stored));
    EXPECT_EQ(b.audioImportState, QStringLiteral("import_failed"));
    // A failure cancels the pending transcription but leaves the progress at 40, so the point that
    // the copy had reached stays visible.
    EXPECT_FALSE(b.autoTranscribePending);
    EXPECT_EQ(b.audioImportProgress, 40);
  }
  EXPECT_EQ(await(dao.imports().markAudioImportFailed(QStringLiteral("nope"), QStringLiteral("x"))), 0);
  // A retry starts the copy again.
  await(dao.imports().updateAudioImportProgress(QStringLiteral("b"), 0));
  EXPECT_EQ(book(QStringLiteral("b")).audioImportState, QStringLiteral("importing"));
}

TEST_F(BookDaoManagedImport, BooksLeftImportingAreFoundUnlessSoftDeleted) {
  addBook(QStringLiteral("ready"));
  // In the importing state like b, so nothing but its soft delete can keep it out of the result.
  addBook(QStringLiteral("deleted"), 0, [](BooksCompanion& b) { b.audioImportState = QStringLiteral("importing"); });
  softDelete(QStringLiteral("deleted"));
  const auto importing = await(dao.imports().findImportingBooks());
  ASSERT_EQ(importing.size(), 1u);
  EXPECT_EQ(importing[0].id, QStringLiteral("b"));
}

}  // namespace
}  // namespace vn::db

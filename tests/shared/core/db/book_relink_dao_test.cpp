// BookDao's relink operations: new audio files for a whole book or single
// chapters, the ids let go, refusals before and inside the transaction, and
// the reset after a different recording.
#include "shared/core/db/daos/book_relink_dao.h"
#include "tests/shared/core/db/book_dao_fixture.h"

namespace vn::db {
namespace {

using test::await;
using test::sourceRow;

// Runs relink calls against a small seeded book and reads the rows back to see what moved. A
// relink finds a source by its locator, reuses that row or inserts the proposed one, points the
// chapters at it, lets the book row follow chapter 0 and returns the ids no longer in use. The
// base fixture seeds its rows first and empties the statement log last, because some tests read
// that log to prove that no SQL ran. The derived fixture adds progress, notes and other records,
// which the reset has to clear for one book and leave for another.
class BookDaoRelink : public test::BookDaoTest {
 protected:
  // Book b plays s1 (the book row and chapter c0) and s2 (chapter c1).
  void SetUp() override {
    BookDaoTest::SetUp();
    addSource(QStringLiteral("s1"), QStringLiteral("/m/one.mp3"));
    addSource(QStringLiteral("s2"), QStringLiteral("/m/two.mp3"));
    // The book row starts on the same source as chapter c0, so a test can tell whether it followed
    // that chapter or stayed behind.
    addBook(QStringLiteral("b"), 0, [](BooksCompanion& b) { b.audioSourceId = QStringLiteral("s1"); });
    addChapter(QStringLiteral("b"), 0, QStringLiteral("c0"), QStringLiteral("s1"));
    addChapter(QStringLiteral("b"), 1, QStringLiteral("c1"), QStringLiteral("s2"));
    // Drops what the seeding logged. The tests that expect an empty log would otherwise fail on
    // statements that are not their own.
    sql.clear();
  }
  // Builds one batch entry with the same locator in the source row and in the path beside it. The
  // source id is only a proposal: if a row with that locator exists, the chapter takes the id of
  // that row and the proposed one is never stored.
  ReferencedAudioSourceReplacement replacement(const QString& chapterId, const QString& sourceId,
                                               const QString& locator) {
    return {chapterId, sourceRow(sourceId, locator), locator};
  }
};

// No chapter id together with a true flag selects the whole book, so the book row and both
// chapters must leave their sources in one call.
TEST_F(BookDaoRelink, WholeBookMovesTheBookAndEveryChapterToTheNewFile) {
  const auto released = await(
      dao.relink().replaceReferencedAudioSource(QStringLiteral("b"), std::nullopt,
                                                QStringLiteral("D:\\Audio\\new.m4b"), true,
                                       sourceRow(QStringLiteral("s3"), QStringLiteral("D:\\Audio\\new.m4b"))));
  // s1 was named twice, by the book row and by c0, but the result is a set and lists it once. s2
  // comes from c1.
  EXPECT_EQ(released, (std::set<QString>{"s1", "s2"}));
  const Book b = book(QStringLiteral("b"));
  EXPECT_EQ(b.audioSourceId, QStringLiteral("s3"));
  for (const BookChapter& c : chapters(QStringLiteral("b"))) {
    EXPECT_EQ(c.audioSourceId, QStringLiteral("s3"));
  }
  // The locator is stored as it was given, with drive letter and backslashes.
  EXPECT_EQ(source(QStringLiteral("s3"))->locator, QStringLiteral("D:\\Audio\\new.m4b"));
}

// The match is made on the locator and not on the id, so a proposal with a new id still lands on
// the row that already has this file.
TEST_F(BookDaoRelink, AFileAlreadyInTheLibraryIsReusedAndNotReportedAsLetGo) {
  // Chapter c1 moves to the file of s1: the row is reused, nothing inserted.
  const auto released = await(
      dao.relink().replaceReferencedAudioSource(QStringLiteral("b"), QStringLiteral("c1"),
                                                QStringLiteral("/m/one.mp3"), false,
                                       sourceRow(QStringLiteral("proposed"), QStringLiteral("/m/one.mp3"))));
  // Only s2 is let go, since c1 was its one user. s1 has gained a user and must not be reported,
  // or a caller that deletes released sources would aim at one in use.
  EXPECT_EQ(released, std::set<QString>{"s2"});
  EXPECT_FALSE(source(QStringLiteral("proposed")).has_value());
  EXPECT_EQ(chapters(QStringLiteral("b"))[1].audioSourceId, QStringLiteral("s1"));
  // Relinking c0 to its own file lets nothing go.
  EXPECT_TRUE(
      await(dao.relink().replaceReferencedAudioSource(QStringLiteral("b"), QStringLiteral("c0"),
                                                      QStringLiteral("/m/one.mp3"),
                                             false, sourceRow(QStringLiteral("again"), QStringLiteral("/m/one.mp3"))))
          .empty());
}

// c0 has index 0, so relinking it alone also changes the source and path of the book row.
// Relinking a later chapter is not what moves the book.
TEST_F(BookDaoRelink, ChapterModeMakesTheBookFollowItsFirstChapter) {
  await(dao.relink().replaceReferencedAudioSource(QStringLiteral("b"), QStringLiteral("c0"),
                                                  QStringLiteral("/n/first.mp3"),
                                         false, sourceRow(QStringLiteral("s9"), QStringLiteral("/n/first.mp3"))));
  const Book b = book(QStringLiteral("b"));
  EXPECT_EQ(b.audioSourceId, QStringLiteral("s9"));
  // The path column holds just the file name, /n/first.mp3 becoming first.mp3, while the source
  // row keeps the full locator.
  EXPECT_EQ(b.audioPath, QStringLiteral("first.mp3"));
  EXPECT_EQ(chapters(QStringLiteral("b"))[1].audioSourceId, QStringLiteral("s2"));
}

TEST_F(BookDaoRelink, IdentityAndChapterChecksRunBeforeTheDatabase) {
  AudioSourceRecordsCompanion noLocator = sourceRow(QStringLiteral("s3"), QStringLiteral("/x.mp3"));
  // The row is complete apart from this one field, so the refusal can only come from the missing
  // locator.
  noLocator.locator = Value<QString>::absent();
  test::expectFailure<ArgumentError>(
      dao.relink().replaceReferencedAudioSource(QStringLiteral("b"), std::nullopt, QStringLiteral("/x.mp3"), true,
                                                noLocator),
      "Replacement audio source identity is incomplete");
  // With the whole-book flag false the call needs to know which chapter is meant. Both ids in this
  // list are refused with the same message.
  for (const std::optional<QString>& chapterId :
       {std::optional<QString>(), std::optional<QString>(QStringLiteral(""))}) {
    test::expectFailure<ArgumentError>(
        dao.relink().replaceReferencedAudioSource(QStringLiteral("b"), chapterId, QStringLiteral("/x.mp3"), false,
                                         sourceRow(QStringLiteral("s3"), QStringLiteral("/x.mp3"))),
        "Chapter relink requires a chapter id");
  }
  // Covers all three refused calls above: not even a read was sent. The log is streamed into the
  // message so that a failure shows which statement got through.
  EXPECT_TRUE(sql.isEmpty()) << sql.join(QLatin1Char('\n')).toStdString();
}

// A soft-deleted book counts as missing here, although its row is still in the table.
TEST_F(BookDaoRelink, MissingBooksAndChaptersFailAndWriteNothing) {
  softDelete(QStringLiteral("b"));
  test::expectFailure<StateError>(
      dao.relink().replaceReferencedAudioSource(QStringLiteral("b"), std::nullopt, QStringLiteral("/x.mp3"), true,
                                       sourceRow(QStringLiteral("s3"), QStringLiteral("/x.mp3"))),
      "Book not found");
  // b is deleted by now and would fail on the book check first. A live book without chapters is
  // needed to reach the chapter check.
  addBook(QStringLiteral("live"));
  test::expectFailure<StateError>(
      dao.relink().replaceReferencedAudioSource(QStringLiteral("live"), QStringLiteral("nope"),
                                                QStringLiteral("/x.mp3"), false,
                                       sourceRow(QStringLiteral("s3"), QStringLiteral("/x.mp3"))),
      "Chapter not found");
  // Both refused calls proposed s3, so one lookup shows that neither left a source row behind.
  EXPECT_FALSE(source(QStringLiteral("s3")).has_value());
}

TEST_F(BookDaoRelink, BatchRelinksEachChapterAndReturnsWhatNoChapterUsesNow) {
  // The entries name c1 before c0 on purpose. The first inserts n1 for /n/a.mp3; the second finds
  // that locator already present, so it reuses n1 and n2 is never inserted.
  const auto released = await(dao.relink().replaceReferencedAudioSources(
      QStringLiteral("b"), {replacement(QStringLiteral("c1"), QStringLiteral("n1"), QStringLiteral("/n/a.mp3")),
                            replacement(QStringLiteral("c0"), QStringLiteral("n2"), QStringLiteral("/n/a.mp3"))}));
  // Both chapters point at one new row, inserted by the first entry.
  EXPECT_EQ(released, (std::set<QString>{"s1", "s2"}));
  const auto after = chapters(QStringLiteral("b"));
  EXPECT_EQ(after[0].audioSourceId, QStringLiteral("n1"));
  EXPECT_EQ(after[1].audioSourceId, QStringLiteral("n1"));
  EXPECT_EQ(after[0].audioPath, QStringLiteral("a.mp3"));
  EXPECT_FALSE(source(QStringLiteral("n2")).has_value());
  // The book row follows the chapter with index 0, not the first entry of the batch, and takes the
  // id that c0 really got, n1 instead of the proposed n2.
  EXPECT_EQ(book(QStringLiteral("b")).audioSourceId, QStringLiteral("n1"));
}

// Released ids have to be worked out from the state after the last entry. Taken entry by entry, c1
// leaves s2 and c0 leaves s1, but s1 is still in use by c1 at the end, so only s2 remains.
TEST_F(BookDaoRelink, BatchDoesNotReportASourceThatAnotherEntryNowUses) {
  // c1 moves to s1's file; c0 moves on to a new file: s1 is still in use by c1.
  const auto released = await(dao.relink().replaceReferencedAudioSources(
      QStringLiteral("b"), {replacement(QStringLiteral("c1"), QStringLiteral("x"), QStringLiteral("/m/one.mp3")),
                            replacement(QStringLiteral("c0"), QStringLiteral("n"), QStringLiteral("/n/b.mp3"))}));
  EXPECT_EQ(released, std::set<QString>{"s2"});
}

// The empty batch returns before the book is looked up. That is why an unknown book id raises no
// error and the log stays empty.
TEST_F(BookDaoRelink, AnEmptyBatchIsNothingEvenForAMissingBook) {
  EXPECT_TRUE(await(dao.relink().replaceReferencedAudioSources(QStringLiteral("nope"), {})).empty());
  EXPECT_TRUE(sql.isEmpty());
}

TEST_F(BookDaoRelink, AnyRefusedEntryUndoesTheWholeBatch) {
  // Lacks only the source kind, which belongs to the required identity just as the locator does.
  AudioSourceRecordsCompanion noKind = sourceRow(QStringLiteral("k"), QStringLiteral("/n/k.mp3"));
  noKind.sourceKind = Value<QString>::absent();
  struct Case {
    std::vector<ReferencedAudioSourceReplacement> entries;
    const char* message;
    // Selects the expected error type: true for ArgumentError, false for StateError. The type is a
    // template argument of expectFailure, so the loop has to branch on it.
    bool argument;
  };
  // Each case begins with a valid entry that moves c0 to n1 and puts the refused one second. A
  // batch that kept its earlier entries would therefore leave c0 on n1.
  const Case cases[] = {
      {{replacement(QStringLiteral("c0"), QStringLiteral("n1"), QStringLiteral("/n/1.mp3")),
        replacement(QStringLiteral("c0"), QStringLiteral("n2"), QStringLiteral("/n/2.mp3"))},
       "A chapter can only be relinked once",
       true},
      {{replacement(QStringLiteral("c0"), QStringLiteral("n1"), QStringLiteral("/n/1.mp3")),
        replacement(QStringLiteral("c9"), QStringLiteral("n2"), QStringLiteral("/n/2.mp3"))},
       "Chapter not found",
       false},
      {{replacement(QStringLiteral("c0"), QStringLiteral("n1"), QStringLiteral("/n/1.mp3")),
        {QStringLiteral("c1"), noKind, QStringLiteral("k.mp3")}},
       "Replacement audio source identity is incomplete",
       true},
  };
  // The cases share one database, so each depends on the previous one having been undone
  // completely.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    if (c.argument) {
      test::expectFailure<ArgumentError>(dao.relink().replaceReferencedAudioSources(QStringLiteral("b"), c.entries),
                                         c.message);
    } else {
      test::expectFailure<StateError>(dao.relink().replaceReferencedAudioSources(QStringLiteral("b"), c.entries),
                                      c.message);
    }
    EXPECT_EQ(chapters(QStringLiteral("b"))[0].audioSourceId, QStringLiteral("s1"));
    EXPECT_FALSE(source(QStringLiteral("n1")).has_value());
  }
  // Comes after the loop because the cases above need a live book to get as far as their own
  // errors.
  softDelete(QStringLiteral("b"));
  test::expectFailure<StateError>(
      dao.relink().replaceReferencedAudioSources(
          QStringLiteral("b"), {replacement(QStringLiteral("c0"), QStringLiteral("n1"), QStringLiteral("/n/1.mp3"))}),
      "Book not found");
}

// /n/2.mp3 is unknown, so the second entry cannot reuse a row and has to insert one, but its id s2
// already belongs to /m/two.mp3. The database's own exception reaches the caller unchanged, and
// the n1 row of the first entry must be gone as well.
TEST_F(BookDaoRelink, AnInsertWhoseIdIsTakenFailsWithTheDatabasesErrorAndUndoesTheCall) {
  // A new file whose proposed id is that of another row.
  EXPECT_THROW(
      await(dao.relink().replaceReferencedAudioSources(
          QStringLiteral("b"), {replacement(QStringLiteral("c0"), QStringLiteral("n1"), QStringLiteral("/n/1.mp3")),
                                replacement(QStringLiteral("c1"), QStringLiteral("s2"), QStringLiteral("/n/2.mp3"))})),
      SqliteException);
  EXPECT_FALSE(source(QStringLiteral("n1")).has_value());
  EXPECT_EQ(chapters(QStringLiteral("b"))[0].audioSourceId, QStringLiteral("s1"));
}

// Gives book b something in every place the reset touches, and a second book the same dependent
// records, so that a delete without the right book id would show.
class BookDaoRelinkReset : public BookDaoRelink {
 protected:
  void SetUp() override {
    BookDaoRelink::SetUp();
    addChapter(QStringLiteral("b"), 2, QStringLiteral("c2"), QStringLiteral("s2"), 4000);
    // Adding the index makes the lengths uneven: c0 gains 0, c1 gains 1 and c2 gains 2. A book
    // total that left out the wrong chapter would then be off. There is no WHERE clause, since b's
    // chapters are the only ones at this point.
    run(
        QStringLiteral("UPDATE book_chapters SET last_position_ms = 500, completed_at = 99, duration_ms = duration_ms "
                       "+ chapter_index"));
    // Sets columns that the reset must clear next to two that it must keep, finished_at and
    // chapter_count.
    run(
        QStringLiteral("UPDATE books SET last_position_ms = 1500, transcript_ready = 1, transcript_path = 't.json', "
                       "audio_fingerprint = 'fp', finished_at = 7, chapter_count = 3 WHERE id = 'b'"));
    addBook(QStringLiteral("other"));
    for (const char* book : {"b", "other"}) {
      const QString id = QString::fromLatin1(book);
      // arg replaces every %1 in the text, so book b gets note nb owned by b. The note lies on
      // chapter index 2, which shows that resetting c1 at index 1 removes the notes of other
      // chapters too.
      run(QStringLiteral("INSERT INTO notes(id, book_id, start_ms, end_ms, quoted, created_at, chapter_index) "
                         "VALUES('n%1', '%1', 0, 1, 'q', 0, 2)")
              .arg(id));
      run(QStringLiteral("INSERT INTO bookmarks(id, book_id, position_ms, created_at) VALUES('m%1', '%1', 0, 0)")
              .arg(id));
      run(QStringLiteral("INSERT INTO comprehension_checkpoints(id, book_id, session_id, asked_at, section_start_ms, "
                         "section_end_ms) VALUES('q%1', '%1', 's', 0, 0, 1)")
              .arg(id));
      run(QStringLiteral(
              "INSERT INTO progress_events(session_id, book_id, recorded_at, position_ms, total_duration_ms) "
              "VALUES('s', '%1', 0, 0, 1)")
              .arg(id));
      run(QStringLiteral("INSERT INTO book_word_counts(book_id, updated_at) VALUES('%1', 0)").arg(id));
    }
    addJob(QStringLiteral("j"), QStringLiteral("b"));
    sql.clear();
  }
  // The table name is put into the text because a placeholder cannot stand for an identifier,
  // while the book id is bound. COUNT yields one row even for an empty table, so front() is valid.
  qint64 rowsOf(const char* table, const char* bookId) {
    SqlArgs args = sqlArgs(QString::fromLatin1(bookId));
    const auto rows = await(db->customSelect(
        QStringLiteral("SELECT COUNT(*) AS n FROM %1 WHERE book_id = ?").arg(QLatin1String(table)), args));
    return std::get<qint64>(rows.front().value(QStringLiteral("n")));
  }
};

// Progress is reset per chapter, but the transcript and the dependent records belong to the book
// as a whole and go even when a single chapter was relinked.
TEST_F(BookDaoRelinkReset, OneChapterIsZeroedWhileTheWholeBookLosesItsRecords) {
  await(dao.relink().resetAfterMismatchedRelink(QStringLiteral("b"), QStringLiteral("c1")));
  const auto after = chapters(QStringLiteral("b"));
  EXPECT_EQ(after[1].durationMs, 0);
  EXPECT_EQ(after[1].lastPositionMs, 0);
  EXPECT_FALSE(after[1].completedAt.has_value());
  EXPECT_EQ(after[0].lastPositionMs, 500);
  EXPECT_TRUE(after[0].completedAt.has_value());
  const Book b = book(QStringLiteral("b"));
  // The book total is summed again from the chapters. c1 now counts as 0, which leaves c0 and c2.
  EXPECT_EQ(b.durationMs, after[0].durationMs + after[2].durationMs);
  EXPECT_EQ(b.lastPositionMs, 0);
  EXPECT_FALSE(b.transcriptReady);
  EXPECT_FALSE(b.transcriptPath.has_value());
  EXPECT_FALSE(b.audioFingerprint.has_value());
  EXPECT_TRUE(b.autoTranscribePending);
  // Finishing the book, its chapter count and its source outlast the reset. The stored 7 reads
  // back as seconds since the epoch.
  EXPECT_EQ(b.finishedAt->toSecsSinceEpoch(), 7);
  EXPECT_EQ(b.chapterCount, 3);
  EXPECT_EQ(b.audioSourceId, QStringLiteral("s1"));
  for (const char* table : {"notes", "bookmarks", "comprehension_checkpoints", "progress_events", "book_word_counts"}) {
    EXPECT_EQ(rowsOf(table, "b"), 0) << table;
    EXPECT_EQ(rowsOf(table, "other"), 1) << table;
  }
  for (const char* statement :
       {"DELETE FROM comprehension_checkpoints WHERE book_id = ?", "DELETE FROM progress_events WHERE book_id = ?",
        "DELETE FROM book_word_counts WHERE book_id = ?"}) {
    // contains on a string list compares whole entries, so the logged statement must match this
    // text to the letter.
    EXPECT_TRUE(sql.contains(QString::fromLatin1(statement))) << statement;
  }
  EXPECT_EQ(jobState(QStringLiteral("j")), QStringLiteral("stale"));
  const auto pending = await(dao.findAutoTranscribePendingBooks());
  // Must stop the test on failure, as the next line reads the first element.
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].id, QStringLiteral("b"));
}

TEST_F(BookDaoRelinkReset, WithoutAChapterEveryChapterIsZeroed) {
  // The reset has to work on a soft-deleted book too, unlike the relink calls, which refuse one.
  run(QStringLiteral("UPDATE books SET deleted_at = 5 WHERE id = 'b'"));
  await(dao.relink().resetAfterMismatchedRelink(QStringLiteral("b"), std::nullopt));
  for (const BookChapter& c : chapters(QStringLiteral("b"))) {
    EXPECT_EQ(c.durationMs, 0);
    EXPECT_EQ(c.lastPositionMs, 0);
  }
  EXPECT_EQ(book(QStringLiteral("b")).durationMs, 0);
}

// Ids that match nothing are accepted quietly here, where a relink would fail with a book or
// chapter error.
TEST_F(BookDaoRelinkReset, UnknownIdsChangeNothingAndRaiseNothing) {
  EXPECT_NO_THROW(await(dao.relink().resetAfterMismatchedRelink(QStringLiteral("nope"), std::nullopt)));
  EXPECT_NO_THROW(await(dao.relink().resetAfterMismatchedRelink(QStringLiteral("b"), QStringLiteral("nope"))));
  EXPECT_EQ(rowsOf("notes", "other"), 1);
}

}  // namespace
}  // namespace vn::db

// BookDao's inserts of referenced and importing books, the plain inserts and
// the audio-source lookups.
#include <QRegularExpression>

#include "shared/core/db/daos/audio_source_dao.h"
#include "shared/core/db/daos/book_import_dao.h"
#include "shared/core/ingest/ingest_exceptions.h"
#include "tests/shared/core/db/book_dao_fixture.h"

namespace vn::db {
namespace {

using test::await;
using test::chapterRow;
using test::sourceRow;

// Matches a lower-case version 4 UUID without braces: the third group starts with 4 and the fourth
// with 8, 9, a or b. The anchors matter because hasMatch() alone would accept a UUID buried in a
// longer id.
const QRegularExpression kUuidV4(
    QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));

// Expectations read the stored rows back through the fixture's helpers, so they show what the
// insert made of a companion and not what the test put into it.
class BookDaoInserts : public test::BookDaoTest {
 protected:
  // The default path has directories in front of the file name, so a test can see them cut away.
  // Optional columns stay unset here, and a test that needs one sets it on the returned row.
  BooksCompanion newBook(const QString& id,
                         const QString& audioPath = QStringLiteral("/Users/me/Books/Dune/01 Dune.mp3")) {
    return BooksCompanion::insert(id, QStringLiteral("Dune"), audioPath, 5000, test::kAdded);
  }
  // Builds one source row per pair of id and locator and keeps their order. Tests rely on that
  // order when they spoil rows[1] or expect an earlier row to be rolled back.
  std::vector<AudioSourceRecordsCompanion> sources(std::initializer_list<std::pair<const char*, const char*>> rows) {
    std::vector<AudioSourceRecordsCompanion> out;
    for (const auto& [id, locator] : rows)
      out.push_back(sourceRow(QString::fromLatin1(id), QString::fromLatin1(locator)));
    return out;
  }
  // Nothing of a refused insert is left.
  void expectNothingWritten() {
    // These counts cover whole tables, so the helper only fits a test that has not yet added a
    // book or chapter of its own.
    EXPECT_EQ(count(QStringLiteral("books")), 0);
    EXPECT_EQ(count(QStringLiteral("book_chapters")), 0);
    EXPECT_EQ(count(QStringLiteral("audio_sources")), existingSources);
  }
  // The number of source rows that must remain after a refused insert, 0 as long as the test has
  // added none beforehand.
  qint64 existingSources = 0;
};

TEST_F(BookDaoInserts, AReferencedBookIsWrittenWithFileNamesAndItsSources) {
  BooksCompanion row = newBook(QStringLiteral("b"));
  row.coverPath = QStringLiteral("/Covers/dune.jpg");
  // An explicit null, unlike a field left unset: cutting paths to file names must pass it through
  // as null.
  row.transcriptPath = std::nullopt;
  // Already a bare file name, so the cut has to leave it as it is.
  row.ebookPath = QStringLiteral("dune.epub");
  // The three chapters cover the three id cases: "keep" is given and stays, an empty id is
  // replaced, and an id left unset is generated. Their paths also differ: a full path is cut to
  // "02.mp3", while an empty one stays empty.
  const std::vector<BookChaptersCompanion> chapterRows{
      chapterRow(QStringLiteral("b"), 0, QStringLiteral("keep"), QStringLiteral("s1")),
      BookChaptersCompanion::insert(QStringLiteral("b"), 1, QStringLiteral("Two"),
                                    QStringLiteral("/home/me/Dune/02.mp3"), 100,
                                    {.chapterId = QStringLiteral(""), .audioSourceId = QStringLiteral("s2")}),
      BookChaptersCompanion::insert(QStringLiteral("b"), 2, QStringLiteral("Three"), QStringLiteral(""), 100),
  };
  await(dao.imports().insertReferencedBook(
      row, chapterRows, sources({{"s1", "/Users/me/Books/Dune/01 Dune.mp3"}, {"s2", "/home/me/Dune/02.mp3"}})));
  const Book b = book(QStringLiteral("b"));
  EXPECT_EQ(b.audioPath, QStringLiteral("01 Dune.mp3"));
  EXPECT_EQ(b.coverPath, QStringLiteral("dune.jpg"));
  EXPECT_FALSE(b.transcriptPath.has_value());
  EXPECT_EQ(b.ebookPath, QStringLiteral("dune.epub"));
  // The row says nothing about transcription or intent. The insert sets this flag itself, since
  // the plain insert further down leaves it false.
  EXPECT_TRUE(b.autoTranscribePending);
  EXPECT_EQ(b.audioImportState, QStringLiteral("ready"));
  const auto stored = chapters(QStringLiteral("b"));
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0].chapterId, QStringLiteral("keep"));
  EXPECT_TRUE(kUuidV4.match(stored[1].chapterId).hasMatch()) << stored[1].chapterId.toStdString();
  EXPECT_TRUE(kUuidV4.match(stored[2].chapterId).hasMatch());
  // Ids are generated per chapter, not once per call.
  EXPECT_NE(stored[1].chapterId, stored[2].chapterId);
  EXPECT_EQ(stored[1].audioPath, QStringLiteral("02.mp3"));
  EXPECT_EQ(stored[2].audioPath, QStringLiteral(""));
  // The source row keeps the full path while the book and chapter rows keep only file names, so
  // the file's place on disk can be found through the source alone.
  EXPECT_EQ(source(QStringLiteral("s1"))->locator, QStringLiteral("/Users/me/Books/Dune/01 Dune.mp3"));
  EXPECT_EQ(source(QStringLiteral("s1"))->accessState, QStringLiteral("available"));
  // Sources, then the book, then the chapters.
  const QStringList inserts = writes().filter(QStringLiteral("INSERT"));
  // Two sources, one book and three chapters give 2 + 1 + 3 = 6 inserts, one per row. The sources
  // are therefore at 0 and 1, the book at 2 and the chapters at 3 to 5.
  ASSERT_EQ(inserts.size(), 6);
  EXPECT_TRUE(inserts[0].contains(QStringLiteral("\"audio_sources\"")));
  EXPECT_TRUE(inserts[2].contains(QStringLiteral("\"books\"")));
  EXPECT_TRUE(inserts[3].contains(QStringLiteral("\"book_chapters\"")));
}

TEST_F(BookDaoInserts, TheIntentDecidesWhetherAutomaticTranscriptionIsPending) {
  struct Case {
    std::optional<const char*> intent;
    bool pending;
  };
  int n = 0;
  // A missing intent counts the same as "auto_transcribe"; "manual" turns the flag off.
  for (const Case& c : {Case{std::nullopt, true}, Case{"auto_transcribe", true}, Case{"manual", false}}) {
    // Book, chapter, source and locator all carry the running id (b0, cb0, sb0, /m/b0). A repeated
    // locator would be refused as a duplicate before the flag could be checked.
    const QString id = QStringLiteral("b%1").arg(n++);
    BooksCompanion row = newBook(id);
    if (c.intent) row.postImportIntent = QString::fromLatin1(*c.intent);
    // The row asks for the opposite of what is expected, so the check passes only if the insert
    // derives the flag from the intent and ignores the row's own value.
    row.autoTranscribePending = !c.pending;
    await(dao.imports().insertReferencedBook(row, {chapterRow(id, 0, QStringLiteral("c") + id)},
                                   {sourceRow(QStringLiteral("s") + id, QStringLiteral("/m/") + id)}));
    EXPECT_EQ(book(id).autoTranscribePending, c.pending) << id.toStdString();
  }
}

TEST_F(BookDaoInserts, AnImportingBookIsMarkedAsCopyingWhateverItsRowSays) {
  BooksCompanion row = newBook(QStringLiteral("b"));
  // State, progress and error are all filled with values of an earlier, finished import. Each must
  // be overwritten: "ready" by "importing", 100 by 0 and "old" by null.
  row.audioImportState = QStringLiteral("ready");
  row.audioImportProgress = 100;
  row.audioImportError = QStringLiteral("old");
  row.postImportIntent = QStringLiteral("auto_transcribe");
  await(dao.imports().insertImportingReferencedBook(row, {chapterRow(QStringLiteral("b"), 0, QStringLiteral("c"))},
                                          {sourceRow(QStringLiteral("s"), QStringLiteral("/m/a.mp3"))}));
  const Book b = book(QStringLiteral("b"));
  EXPECT_EQ(b.audioImportState, QStringLiteral("importing"));
  EXPECT_EQ(b.audioImportProgress, 0);
  EXPECT_FALSE(b.audioImportError.has_value());
  // Not pending while the audio is still being imported, even though the intent asks for
  // transcription. The intent itself is stored unchanged, so the request is not lost.
  EXPECT_FALSE(b.autoTranscribePending);
  EXPECT_EQ(b.postImportIntent, QStringLiteral("auto_transcribe"));
}

TEST_F(BookDaoInserts, EmptyListsAreRefusedBeforeAnyStatement) {
  // One valid list is paired with an empty one in each call, so either empty list alone is enough
  // for the refusal. The message speaks of sources even when the chapters are what is lacking.
  const std::vector<BookChaptersCompanion> one{chapterRow(QStringLiteral("b"), 0, QStringLiteral("c"))};
  const auto oneSource = sources({{"s", "/m/a.mp3"}});
  test::expectFailure<ArgumentError>(dao.imports().insertReferencedBook(newBook(QStringLiteral("b")), one, {}),
                                     "Referenced audiobook requires audio sources");
  test::expectFailure<ArgumentError>(dao.imports().insertReferencedBook(newBook(QStringLiteral("b")), {}, oneSource),
                                     "Referenced audiobook requires audio sources");
  test::expectFailure<ArgumentError>(dao.imports().insertImportingReferencedBook(newBook(QStringLiteral("b")), one, {}),
                                     "Importing audiobook requires audio sources");
  test::expectFailure<ArgumentError>(dao.imports().insertImportingReferencedBook(newBook(QStringLiteral("b")), {},
                                                                                 oneSource),
                                     "Importing audiobook requires audio sources");
  // The list of recorded statements is still empty, so the arguments were checked before the
  // database was used.
  EXPECT_TRUE(sql.isEmpty());
}

TEST_F(BookDaoInserts, AnIncompleteSourceRollsBackTheWholeInsert) {
  // Only the second source is spoiled, one field per round, and the first stays complete. The
  // check that follows would find s1 if the insert stopped halfway without undoing its work.
  for (const char* missing : {"id", "kind", "locator"}) {
    SCOPED_TRACE(missing);
    auto rows = sources({{"s1", "/m/1.mp3"}, {"s2", "/m/2.mp3"}});
    if (std::string(missing) == "id") rows[1].id = Value<QString>::absent();
    if (std::string(missing) == "kind") rows[1].sourceKind = Value<QString>::absent();
    if (std::string(missing) == "locator") rows[1].locator = Value<QString>::absent();
    test::expectFailure<ArgumentError>(
        dao.imports().insertReferencedBook(newBook(QStringLiteral("b")),
                                 {chapterRow(QStringLiteral("b"), 0, QStringLiteral("c"))}, rows),
        "Audio source identity is incomplete");
    // Checked in every round, because the next one uses the same ids again and would trip over
    // leftovers.
    expectNothingWritten();
  }
}

TEST_F(BookDaoInserts, AFileAlreadyInTheLibraryOrTwiceInTheListIsADuplicate) {
  const auto chapter = std::vector<BookChaptersCompanion>{chapterRow(QStringLiteral("b"), 0, QStringLiteral("c"))};
  // The ids differ and only the locator repeats, so the clash lies within the list itself while
  // the library is still empty.
  const auto twice = sources({{"s1", "/m/same.mp3"}, {"s2", "/m/same.mp3"}});
  const auto e = test::expectFailure<ingest::DuplicateAudioReferenceException>(
      dao.imports().insertReferencedBook(newBook(QStringLiteral("b")), chapter, twice),
      "Audio source is already in the library: /m/same.mp3");
  EXPECT_EQ(e.locator(), QStringLiteral("/m/same.mp3"));
  // Has to come before the rows added below, since it expects the tables to be empty.
  expectNothingWritten();

  // A row of a soft-deleted book still holds the file.
  addBook(QStringLiteral("old"));
  addSource(QStringLiteral("kept"), QStringLiteral("/m/kept.mp3"));
  softDelete(QStringLiteral("old"));
  // The new file s3 stands before the clashing s4, so the later check that s3 is absent shows that
  // an accepted source is undone together with the refused one.
  test::expectFailure<ingest::DuplicateAudioReferenceException>(
      dao.imports().insertImportingReferencedBook(newBook(QStringLiteral("b")), chapter,
                                        sources({{"s3", "/m/new.mp3"}, {"s4", "/m/kept.mp3"}})),
      "Audio source is already in the library: /m/kept.mp3");
  EXPECT_FALSE(await(dao.findById(QStringLiteral("b"))).has_value());
  EXPECT_FALSE(source(QStringLiteral("s3")).has_value());
  // The same locator under another kind is another file.
  auto otherKind = sources({{"s5", "/m/kept.mp3"}});
  // A duplicate is judged by kind and locator together, so the path of "kept" may be used again
  // under "managed_copy".
  otherKind[0].sourceKind = QStringLiteral("managed_copy");
  await(dao.imports().insertReferencedBook(newBook(QStringLiteral("b")), chapter, otherKind));
  EXPECT_TRUE(source(QStringLiteral("s5")).has_value());
}

TEST_F(BookDaoInserts, PlainInsertsCutPathsAndKeepTheDatabasesOwnChecks) {
  const qint64 rowid = await(dao.imports().insertBook(newBook(QStringLiteral("b"),
                                                              QStringLiteral("/books/x/book.m4b"))));
  EXPECT_GT(rowid, 0);
  EXPECT_EQ(book(QStringLiteral("b")).audioPath, QStringLiteral("book.m4b"));
  EXPECT_FALSE(book(QStringLiteral("b")).autoTranscribePending) << "the plain insert leaves the column default";
  // The id "b" is taken. The plain insert has no check of its own for this, and SQLite's
  // constraint error reaches the caller.
  EXPECT_THROW(await(dao.imports().insertBook(newBook(QStringLiteral("b")))), SqliteException);

  sql.clear();
  // The plain chapter insert applies the same two rules as the referenced one: an empty id is
  // replaced by a UUID, and "a/b/c.mp3" is cut to "c.mp3".
  await(dao.imports().insertChapters(
      {chapterRow(QStringLiteral("b"), 0, QStringLiteral("")),
       BookChaptersCompanion::insert(QStringLiteral("b"), 1, QStringLiteral("t"), QStringLiteral("a/b/c.mp3"), 1)}));
  const auto stored = chapters(QStringLiteral("b"));
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_TRUE(kUuidV4.match(stored[0].chapterId).hasMatch());
  EXPECT_EQ(stored[1].audioPath, QStringLiteral("c.mp3"));
  // The chapter id is new, but book b already has a chapter at index 1, so the pair of book and
  // index must be unique.
  EXPECT_THROW(await(dao.imports().insertChapters({chapterRow(QStringLiteral("b"), 1, QStringLiteral("dup"))})),
               SqliteException);
  EXPECT_EQ(chapters(QStringLiteral("b")).size(), 2u);
}

TEST_F(BookDaoInserts, LookupsFindSourcesAndCatalogueBooks) {
  addSource(QStringLiteral("s"), QStringLiteral("/m/a.mp3"));
  // The lookup needs locator and kind to match; the same path under "other" finds nothing.
  EXPECT_EQ(await(dao.audioSources().findAudioSourceByReference(QStringLiteral("/m/a.mp3"),
                                                                QStringLiteral("desktop_path")))->id,
            QStringLiteral("s"));
  EXPECT_FALSE(await(dao.audioSources().findAudioSourceByReference(QStringLiteral("/m/a.mp3"),
                                                                   QStringLiteral("other"))).has_value());
  EXPECT_FALSE(source(QStringLiteral("nope")).has_value());

  addBook(QStringLiteral("store"), 0, [](BooksCompanion& b) {
    b.sourceProvider = QStringLiteral("librivox");
    b.sourceId = QStringLiteral("42");
  });
  EXPECT_EQ(await(dao.imports().findLiveBySource(QStringLiteral("librivox"), QStringLiteral("42")))->id,
            QStringLiteral("store"));
  // A soft delete keeps the row, so the lookup has to filter out deleted books to come back empty
  // here.
  softDelete(QStringLiteral("store"));
  EXPECT_FALSE(await(dao.imports().findLiveBySource(QStringLiteral("librivox"), QStringLiteral("42"))).has_value());
}

}  // namespace
}  // namespace vn::db

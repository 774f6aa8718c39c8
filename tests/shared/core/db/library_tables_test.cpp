// The library tables through a real in-memory database: declared SQL,
// defaults, validation, JSON forms, partial rows and SQLite's own errors.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "tests/shared/core/db/db_test_support.h"

namespace vn::db {
namespace {

using test::await;
using test::memoryDatabase;
using test::minimalBook;

// Sends book, chapter, source, desktop and job rows through the typed tables into a real SQLite
// database and compares what comes back. Writes go in as companions, partial rows in which an
// absent field, a present null and a present value are three different things; reads come back as
// full records such as Book. The fixture's statement counter sits under the database, so a test
// can also show that a call sent no SQL at all. Later tests cover the JSON and text forms and the
// mapping of raw result rows.
class LibraryTables : public ::testing::Test {
 protected:
  // The counter's address is handed over before statements is set to 0, which is fine for a
  // pointer that is kept for later. Opening the database is counted too, so tests compare the
  // counter before and after a call, not with a fixed number.
  std::unique_ptr<AppDatabase> db = memoryDatabase(&statements);
  int statements = 0;

  Book readBook(const QString& id) {
    auto book = await(db->selectFirst(db->books(), Query{Where{QStringLiteral("\"id\" = ?"), {id}}}));
    // An EXPECT and not an ASSERT, because ASSERT macros return without a value and cannot be used
    // in a function that returns a Book. A missing row is reported and the test goes on with an
    // empty Book.
    EXPECT_TRUE(book.has_value());
    return book.value_or(Book{});
  }
};

TEST_F(LibraryTables, BooksDeclareTheirColumnsExactly) {
  const QString sql = db->books().createTableStatement();
  // The text is compared literally, so column order, quoting, defaults and the CHECK on booleans
  // are all part of what is fixed here. A new column at the end of books changes the endsWith line
  // and the count of 38.
  EXPECT_TRUE(sql.startsWith(QStringLiteral("CREATE TABLE IF NOT EXISTS \"books\" (\"id\" TEXT NOT NULL, \"title\" TEXT NOT NULL, \"author\" TEXT NULL, \"category\" TEXT NOT NULL DEFAULT 'audiobook', ")));
  EXPECT_TRUE(sql.contains(QStringLiteral("\"audio_source_id\" TEXT NULL REFERENCES audio_sources (id) ON DELETE SET NULL, ")));
  EXPECT_TRUE(sql.contains(QStringLiteral("\"transcript_ready\" INTEGER NOT NULL DEFAULT 0 CHECK (\"transcript_ready\" IN (0, 1)), ")));
  EXPECT_TRUE(sql.contains(QStringLiteral("\"ebook_alignment_quality\" REAL NULL, ")));
  EXPECT_TRUE(sql.endsWith(QStringLiteral("\"not_for_me\" INTEGER NOT NULL DEFAULT 0 CHECK (\"not_for_me\" IN (0, 1)), PRIMARY KEY (\"id\"));")));
  EXPECT_EQ(db->books().columns().size(), 38u);
  EXPECT_TRUE(db->bookChapters().createTableStatement().endsWith(
      QStringLiteral(", PRIMARY KEY (\"book_id\", \"chapter_index\"));")));
}

TEST_F(LibraryTables, InsertOfTheRequiredColumnsStoresEveryDefault) {
  // minimalBook fills five columns, the eleven checked below come from defaults, and the remaining
  // 22 are NULL: 5 + 11 + 22 = 38.
  await(db->insert(db->books(), minimalBook(QStringLiteral("b1"))));
  const Book b = readBook(QStringLiteral("b1"));
  EXPECT_EQ(b.category, QStringLiteral("audiobook"));
  EXPECT_EQ(b.lastPositionMs, 0);
  EXPECT_FALSE(b.transcriptReady);
  EXPECT_FALSE(b.autoTranscribePending);
  EXPECT_EQ(b.postImportIntent, QStringLiteral("auto_transcribe"));
  EXPECT_EQ(b.audioImportState, QStringLiteral("ready"));
  EXPECT_EQ(b.audioImportProgress, 100);
  EXPECT_EQ(b.readAlongSource, QStringLiteral("transcript"));
  EXPECT_EQ(b.ebookAlignmentState, QStringLiteral("none"));
  EXPECT_FALSE(b.isSaved);
  EXPECT_FALSE(b.notForMe);
  // The other 22 columns are NULL; the JSON form still names each of them.
  const Json json = b.toJson();
  int nulls = 0;
  for (const auto& [key, value] : json.items()) nulls += value.is_null();
  EXPECT_EQ(nulls, 22);
  EXPECT_EQ(json.size(), 38u);
  // The JSON object keeps the order of the columns. One that sorted its keys would begin with
  // "addedAt".
  EXPECT_EQ(json.begin().key(), "id");
  // JSON times are in milliseconds: the 1714557600 seconds given by minimalBook come out
  // multiplied by 1000.
  EXPECT_EQ(json["addedAt"], 1714557600000);
}

TEST_F(LibraryTables, TablesWithDefaultsReadThemBack) {
  const QDateTime now = QDateTime::fromSecsSinceEpoch(1714557600);
  await(db->insert(db->audioSourceRecords(),
                   AudioSourceRecordsCompanion::insert(QStringLiteral("s1"), QStringLiteral("desktop_path"),
                                                       QStringLiteral("/music/01.mp3"), QStringLiteral("01.mp3"), now)));
  // Fields left out of the braces stay absent, so hosts, port, state and the other omitted columns
  // are filled by the table's defaults and not by the companion.
  PairedDesktopsCompanion desktop{.id = QStringLiteral("d1"), .name = QStringLiteral("PC"), .platform = QStringLiteral("windows"),
                                  .fpSpkiSha256 = QStringLiteral("fp"), .pairId = QStringLiteral("p"), .createdAt = now};
  await(db->insert(db->pairedDesktops(), desktop));
  DesktopJobsCompanion job{.id = QStringLiteral("j1"), .desktopId = QStringLiteral("d1"), .kind = QStringLiteral("transcribe"),
                           .origin = QStringLiteral("phone"), .state = QStringLiteral("pending_match"),
                           .createdAt = now, .updatedAt = now};
  await(db->insert(db->desktopJobs(), job));
  await(db->insert(db->bookChapters(), BookChaptersCompanion::insert(QStringLiteral("b1"), 0, QStringLiteral("One"),
                                                                     QStringLiteral("01.mp3"), 1000)));

  const auto source = await(db->selectFirst(db->audioSourceRecords())).value();
  EXPECT_EQ(source.accessState, QStringLiteral("available"));
  EXPECT_FALSE(source.metadataInspected);
  EXPECT_FALSE(source.mimeType.has_value());
  EXPECT_TRUE(source.toJson()["fingerprint"].is_null());

  const auto d = await(db->selectFirst(db->pairedDesktops())).value();
  EXPECT_EQ(d.hostsJson, QStringLiteral("[]"));
  EXPECT_EQ(d.port, 53917);
  EXPECT_EQ(d.lastPeerStampMs, 0);
  EXPECT_EQ(d.protoMax, 1);
  EXPECT_EQ(d.state, QStringLiteral("active"));
  // Joined with ||, the expression is true as soon as one of the optionals holds a value, so a
  // single EXPECT_FALSE covers the four fields.
  EXPECT_FALSE(d.lastSeenAt || d.lastSyncAt || d.clockOffsetMs || d.appVersion);

  const auto j = await(db->selectFirst(db->desktopJobs())).value();
  EXPECT_EQ(j.language, QStringLiteral("auto"));
  EXPECT_FALSE(j.replaceConfirmed);
  EXPECT_DOUBLE_EQ(j.pct, 0.0);
  // 0.0 must stay a floating-point number in JSON and not turn into the integer 0, which would
  // compare equal but have another type.
  EXPECT_TRUE(j.toJson()["pct"].is_number_float());
  EXPECT_FALSE(j.bookId || j.stage || j.etaSec || j.errorCode || j.waitingSince);

  const auto c = await(db->selectFirst(db->bookChapters())).value();
  EXPECT_EQ(c.chapterId, QString(""));
  EXPECT_EQ(c.startMs, 0);
  EXPECT_EQ(c.lastPositionMs, 0);
  EXPECT_FALSE(c.endMs || c.audioSourceId || c.completedAt);
  EXPECT_TRUE(c.toJson()["endMs"].is_null());
}

TEST_F(LibraryTables, InsertLackingARequiredColumnNamesItAndRunsNoSql) {
  // Each drop puts a default-built Value in place of one field, which makes it absent. That
  // differs from storing a null, which would count as present.
  struct Case {
    const char* field;
    std::function<void(BooksCompanion&)> drop;
  } cases[] = {
      {"id", [](BooksCompanion& c) { c.id = Value<QString>(); }},
      {"title", [](BooksCompanion& c) { c.title = Value<QString>(); }},
      {"audioPath", [](BooksCompanion& c) { c.audioPath = Value<QString>(); }},
      {"durationMs", [](BooksCompanion& c) { c.durationMs = Value<qint64>(); }},
      {"addedAt", [](BooksCompanion& c) { c.addedAt = Value<QDateTime>(); }},
  };
  // The first query opens the database, and its schema statements are counted too. Done here, they
  // cannot fall between `before` and the check in the first case.
  await(db->customSelect(QStringLiteral("SELECT 1")));  // open first
  for (const Case& c : cases) {
    BooksCompanion book = minimalBook(QStringLiteral("b"));
    c.drop(book);
    const int before = statements;
    try {
      await(db->insert(db->books(), book));
      ADD_FAILURE() << c.field << " was not reported";
    } catch (const InvalidDataException& e) {
      // ASSERT, because the next lines index failures[0]. Exactly one failure also shows that the
      // four columns still present are not reported.
      ASSERT_EQ(e.result().failures.size(), 1u) << e.what();
      EXPECT_EQ(e.result().failures[0].field.toStdString(), c.field);
      EXPECT_EQ(e.result().failures[0].failure, IntegrityFailure::requiredButNotPresent);
      EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("BooksCompanion(")));
    }
    // An unchanged counter means that the row was refused by validation before SQLite saw any
    // statement.
    EXPECT_EQ(statements, before) << c.field;
    // The same partial row is fine as an update: it sets only what it has.
    EXPECT_TRUE(db->books().validateIntegrity(book, false).isSuccess());
  }
  BooksCompanion nullTitle = minimalBook(QStringLiteral("b"));
  // A null QString assigned to a required text type is still a present value, so validation
  // accepts it even for an insert.
  nullTitle.category = QString();
  EXPECT_TRUE(db->books().validateIntegrity(nullTitle, true).isSuccess());
}

TEST_F(LibraryTables, PartialRowsWriteOnlyTheirPresentColumns) {
  BooksCompanion withAuthor = minimalBook(QStringLiteral("b1"));
  withAuthor.author = QStringLiteral("Melville");
  withAuthor.genre = QStringLiteral("Sea");
  await(db->insert(db->books(), withAuthor));

  // A present null clears, an absent field keeps.
  BooksCompanion change;
  change.author = std::nullopt;
  change.lastPositionMs = 4200;
  // The update sets the two fields present in `change`: author becomes NULL and the position 4200,
  // while genre, absent from it, keeps "Sea".
  EXPECT_EQ(await(db->update(db->books(), change, Where{QStringLiteral("\"id\" = ?"), {QStringLiteral("b1")}})), 1);
  Book b = readBook(QStringLiteral("b1"));
  EXPECT_FALSE(b.author.has_value());
  EXPECT_EQ(b.genre, QStringLiteral("Sea"));
  EXPECT_EQ(b.lastPositionMs, 4200);

  // An update with nothing present runs nothing.
  const int before = statements;
  // The empty Where would match every row, but with no column to set there is no UPDATE to send,
  // so the result is 0 and the counter stands still.
  EXPECT_EQ(await(db->update(db->books(), BooksCompanion{}, Where{})), 0);
  EXPECT_EQ(statements, before);

  // An upsert of a partial row keeps what it leaves out.
  BooksCompanion again = minimalBook(QStringLiteral("b1"));
  again.title = QStringLiteral("Renamed");
  // The companion has no position or genre. Were these filled with defaults for the conflict
  // update, the stored 4200 would fall back to 0 and "Sea" would be lost.
  await(db->insertOnConflictUpdate(db->books(), again));
  b = readBook(QStringLiteral("b1"));
  EXPECT_EQ(b.title, QStringLiteral("Renamed"));
  EXPECT_EQ(b.lastPositionMs, 4200);
  EXPECT_EQ(b.genre, QStringLiteral("Sea"));
  EXPECT_EQ(await(db->select(db->books())).size(), 1u);

  // An upsert with a column map of its own, with arithmetic over the stored row.
  ColumnMap bump{{QStringLiteral("last_position_ms"), SqlExpr{QStringLiteral("\"last_position_ms\" + \"excluded\".\"duration_ms\""), {}}}};
  // In SQLite, "excluded" names the row that could not be inserted. Its duration of 60000 is added
  // to the stored position of 4200, giving 64200.
  await(db->upsert(db->books(), minimalBook(QStringLiteral("b1")), bump));
  EXPECT_EQ(readBook(QStringLiteral("b1")).lastPositionMs, 4200 + 60000);
}

TEST_F(LibraryTables, SqliteErrorsComeBackUnchanged) {
  await(db->insert(db->books(), minimalBook(QStringLiteral("b1"))));
  try {
    await(db->insert(db->books(), minimalBook(QStringLiteral("b1"))));
    ADD_FAILURE() << "duplicate key accepted";
  } catch (const SqliteException& e) {
    // This is an extended result code. The plain SQLITE_CONSTRAINT would be the same for a
    // duplicate key and for the failed CHECK below, and callers could not tell them apart.
    EXPECT_EQ(e.code(), SQLITE_CONSTRAINT_PRIMARYKEY);
  }
  try {
    // The column's CHECK allows 0 and 1. Raw SQL is used because the typed field is a boolean and
    // could not carry a 2.
    await(db->customUpdate(QStringLiteral("UPDATE books SET transcript_ready = 2")));
    ADD_FAILURE() << "check passed";
  } catch (const SqliteException& e) {
    EXPECT_EQ(e.code(), SQLITE_CONSTRAINT_CHECK);
  }
}

TEST_F(LibraryTables, BookJsonRoundTripsAndCopiesWithEbookChanges) {
  BooksCompanion full = minimalBook(QStringLiteral("b1"));
  full.finishedAt = QDateTime::fromSecsSinceEpoch(1714600000);
  full.deletedAt = QDateTime::fromSecsSinceEpoch(1714700000);
  full.author = QStringLiteral("Author");
  full.ebookAlignmentQuality = 0.75;
  await(db->insert(db->books(), full));
  const Book stored = readBook(QStringLiteral("b1"));

  const Json json = stored.toJson();
  // The column holds whole seconds, so the millisecond value in JSON ends in three zeros and
  // survives the round trip unchanged.
  EXPECT_EQ(json["deletedAt"].get<qint64>() % 1000, 0);
  EXPECT_EQ(Book::fromJson(json), stored);

  Json edited = json;
  edited["ebookPath"] = "b1.ebook.epub";
  edited["ebookHash"] = "abc";
  const Book changed = Book::fromJson(edited);
  EXPECT_NE(changed, stored);
  // In copyWith a given std::nullopt clears the field, and a field not named is kept. Clearing
  // both ebook fields therefore leads back to `stored`, and the empty call below changes nothing.
  EXPECT_EQ(changed.copyWith({.ebookPath = std::nullopt, .ebookHash = std::nullopt}), stored);
  EXPECT_EQ(stored.copyWith({.ebookPath = QStringLiteral("b1.ebook.epub"), .ebookHash = QStringLiteral("abc")}), changed);
  EXPECT_EQ(changed.copyWith({}), changed);

  // JSON writers may shorten 1.0 to 1, so a whole number is accepted for a real field.
  Json integerQuality = json;
  integerQuality["ebookAlignmentQuality"] = 1;
  EXPECT_DOUBLE_EQ(*Book::fromJson(integerQuality).ebookAlignmentQuality, 1.0);
  // A missing key is read as null where the column is nullable.
  Json noAuthor = json;
  noAuthor.erase("author");
  noAuthor.erase("genre");
  EXPECT_FALSE(Book::fromJson(noAuthor).author.has_value());

  // category may not be null. Its SQL default does not help here: reading JSON throws when the key
  // is missing.
  Json noCategory = json;
  noCategory.erase("category");
  EXPECT_THROW(Book::fromJson(noCategory), RecordMappingError);
  // Numbers written as text are refused, not converted.
  Json textDuration = json;
  textDuration["durationMs"] = "60000";
  EXPECT_THROW(Book::fromJson(textDuration), RecordMappingError);
}

TEST_F(LibraryTables, DateTimesComeBackAsLocalWholeSeconds) {
  const QDateTime withFraction = QDateTime::fromMSecsSinceEpoch(1714557600456, Qt::UTC);
  // The time goes in as UTC with 456 ms and comes back as local time, cut to 1714557600 seconds.
  await(db->insert(db->books(), minimalBook(QStringLiteral("b1"), withFraction)));
  const Book b = readBook(QStringLiteral("b1"));
  EXPECT_EQ(b.addedAt.timeSpec(), Qt::LocalTime);
  EXPECT_EQ(b.addedAt, QDateTime::fromSecsSinceEpoch(1714557600, Qt::LocalTime));

  // Same instant, other zone marking: not the same record.
  Book utc = b;
  utc.addedAt = b.addedAt.toUTC();
  // QDateTime itself calls the two times equal, as they are the same instant. The record's
  // comparison is stricter and also looks at the time spec.
  EXPECT_NE(utc, b);
  EXPECT_EQ(Book(b), b);
  EXPECT_EQ(Book(b).hashValue(), b.hashValue());
}

TEST_F(LibraryTables, MappingReadsPrefixedColumnsAndRefusesNulls) {
  await(db->insert(db->books(), minimalBook(QStringLiteral("b1"))));
  QStringList select;
  // The whole of "b.id" is quoted as one alias, so the dot is part of the result column's name, as
  // a join of several tables would need it.
  for (const ColumnInfo& c : db->books().columns()) select << quoted(c.name) + QStringLiteral(" AS ") + quoted(QStringLiteral("b.") + c.name);
  const auto rows = await(db->customSelect(QStringLiteral("SELECT ") + select.join(QStringLiteral(", ")) + QStringLiteral(" FROM books")));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(db->books().map(rows[0], QStringLiteral("b")).id, QStringLiteral("b1"));
  // Without the prefix the mapper looks for "id", but this row has "b.id", so mapping throws
  // instead of giving an empty book.
  EXPECT_THROW(db->books().map(rows[0]), RecordMappingError);

  // title may not be null, and the row also lacks the other required columns, so no Book can be
  // made from it.
  const auto bad = await(db->customSelect(QStringLiteral("SELECT 'x' AS id, NULL AS title")));
  EXPECT_THROW(db->books().map(bad[0]), RecordMappingError);
}

TEST_F(LibraryTables, PartialRowTextFormsAndCopies) {
  const QString text = minimalBook(QStringLiteral("b1")).toString();
  EXPECT_TRUE(text.startsWith(QStringLiteral("BooksCompanion(id: Value(b1), title: Value(Title b1), author: Value.absent(), ")));
  EXPECT_TRUE(text.endsWith(QStringLiteral("notForMe: Value.absent(), rowid: Value.absent())")));
  // One "Value" for each of the 38 columns and one for rowid, whether present or absent, makes 39.
  EXPECT_EQ(text.count(QStringLiteral("Value")), 39);
  EXPECT_TRUE(PairedDesktopsCompanion{}.toString().endsWith(QStringLiteral("rowid: Value.absent())")));

  const BooksCompanion base = minimalBook(QStringLiteral("b1"));
  // copyWith takes a Value for a column, so a field can be handed over as absent too. title is not
  // named and stays as it was.
  const BooksCompanion cut = base.copyWith({.audioPath = QStringLiteral("x.mp3"), .coverPath = Value<std::optional<QString>>()});
  EXPECT_EQ(cut.audioPath.value(), QStringLiteral("x.mp3"));
  EXPECT_FALSE(cut.coverPath.present());
  EXPECT_EQ(cut.title, base.title);
  EXPECT_NE(cut, base);
  EXPECT_EQ(base.copyWith({}), base);
  EXPECT_EQ(base.copyWith({}).hashValue(), base.hashValue());

  // endMs is given as a present null and will be written as NULL. lastPositionMs is not given,
  // stays absent, and is left to the column's default.
  const BookChaptersCompanion chapter = BookChaptersCompanion::insert(QStringLiteral("b1"), 2, QStringLiteral("Two"),
                                                                      QStringLiteral("/a/02.mp3"), 5, {.endMs = std::nullopt});
  EXPECT_TRUE(chapter.endMs.present());
  EXPECT_FALSE(chapter.lastPositionMs.present());
  // Fills in the id and replaces the path while the index passed to insert, 2, is carried over.
  const BookChaptersCompanion filled = chapter.copyWith({.chapterId = QStringLiteral("uuid"), .audioPath = QStringLiteral("02.mp3")});
  EXPECT_EQ(filled.chapterId.value(), QStringLiteral("uuid"));
  EXPECT_EQ(filled.chapterIndex.value(), 2);
  EXPECT_EQ(filled.audioPath.value(), QStringLiteral("02.mp3"));
}

}  // namespace
}  // namespace vn::db

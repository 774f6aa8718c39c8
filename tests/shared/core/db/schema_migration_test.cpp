// Creating a new database at version 47 and upgrading older files in place:
// seed rows, indexes, triggers, every version path and the steps' own
// algorithms, on real files built the way older versions left them.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <QRegularExpression>
#include <cmath>
#include <map>

#include "shared/core/db/migrations/schema_migration.h"
#include "shared/core/db/migrations/seed_rows.h"
#include "tests/shared/core/db/db_test_support.h"

namespace vn::db {
namespace {

using test::await;

// Runs statements straight on a file, outside any opening sequence: how the
// fixtures of older versions are built.
class DirectExecutor : public SqlExecutor {
 public:
  explicit DirectExecutor(const QString& path) : connection_(path) {}
  // The set of changed tables is dropped, because nothing watches a file opened this way. The
  // statement goes directly to the connection.
  QCoro::Task<StatementResult> execute(Statement st, TableUpdates = {}) override {
    co_return co_await connection_.run(std::move(st));
  }
  QCoro::Task<StatementResult> executeBatch(std::vector<Statement> sts, TableUpdates = {}) override {
    co_return co_await connection_.runBatch(std::move(sts));
  }
  // This is an ordinary function and not a coroutine, so the exception leaves at the call itself,
  // before there is a task to await. A step that asked for a transaction of its own would fail
  // here at once.
  QCoro::Task<std::unique_ptr<TransactionScope>> beginTransaction() override {
    throw std::logic_error("no transactions here");
  }

 private:
  InlineConnection connection_;
};

// The shape of a version-1 file: books with its first columns, bookmarks, and
// notes whose passage column was still called text.
void writeVersionOne(const QString& path) {
  // The sample paths cover three forms that the upgrade has to shorten: an absolute path with
  // slashes, a Windows path with forward slashes and one with backslashes, next to a bare name
  // that must stay. The last statement sets the version from which an opening starts its steps.
  test::rawExec(path, QStringLiteral(R"(
    CREATE TABLE books (id TEXT NOT NULL PRIMARY KEY, title TEXT NOT NULL, author TEXT NULL, audio_path TEXT NOT NULL,
      cover_path TEXT NULL, duration_ms INTEGER NOT NULL, added_at INTEGER NOT NULL,
      last_position_ms INTEGER NOT NULL DEFAULT 0, transcript_ready INTEGER NOT NULL DEFAULT 0, transcript_path TEXT NULL);
    CREATE TABLE bookmarks (id TEXT NOT NULL PRIMARY KEY, book_id TEXT NOT NULL, position_ms INTEGER NOT NULL,
      note TEXT NULL, created_at INTEGER NOT NULL);
    CREATE TABLE notes (id TEXT NOT NULL PRIMARY KEY, book_id TEXT NOT NULL, start_ms INTEGER NOT NULL,
      end_ms INTEGER NOT NULL, text TEXT NOT NULL, body TEXT NULL, created_at INTEGER NOT NULL);
    INSERT INTO books VALUES ('b1', 'Moby-Dick', 'Melville', '/home/u/Books/Moby/01.mp3', 'C:/covers/moby.jpg', 60000, 1714557600, 0, 0, NULL);
    INSERT INTO books VALUES ('b2', 'Emma', NULL, 'emma.mp3', NULL, 1000, 1714557600, 0, 0, 'C:\Users\ann\emma.transcript.json');
    INSERT INTO notes VALUES ('n1', 'b1', 0, 10, 'Call me Ishmael', NULL, 1714557600);
    PRAGMA user_version = 1;)"));
}

// The files made so far, kept for the run by version. The steps run one after
// another, so a file at a later version can start from a copy of the nearest
// one below it instead of from version 1.
struct VersionFiles {
  // The folder lives as long as this object and is removed with it, so the kept copies need no
  // cleaning up.
  test::ScratchDir dir;
  // Ordered by version, which the search for the nearest lower file depends on.
  std::map<int, QString> byVersion;
};

VersionFiles& versionFiles() {
  // Created at the first call and kept until the program ends, so files made for one test are used
  // again by later ones.
  static VersionFiles kept;
  return kept;
}

// A file as version `version` left it: version 1 brought forward by the steps up to it.
QString fileAtVersion(const QTemporaryDir& dir, int version, const QString& name = QStringLiteral("old.sqlite")) {
  const QString path = dir.filePath(name);
  VersionFiles& kept = versionFiles();
  int from = 1;
  // upper_bound finds the first version above the wanted one, and one step back gives the nearest
  // at or below it. With 9 and 35 kept, a request for 44 starts from 35; a request for 8 finds
  // nothing below and starts from version 1.
  auto nearest = kept.byVersion.upper_bound(version);
  if (nearest != kept.byVersion.begin()) {
    --nearest;
    from = nearest->first;
    EXPECT_TRUE(QFile::copy(nearest->second, path));
  } else {
    writeVersionOne(path);
  }
  // Skipped when the copy already has the wanted version. `tables` supplies the table definitions,
  // while the SQL of the steps goes through `ex` to the file. Both end with this block, before the
  // file is changed and copied below.
  if (from < version) {
    auto tables = std::make_unique<AppDatabase>(std::make_unique<InlineConnection>());
    DirectExecutor ex(path);
    Migrator migrator(ex, tables->allSchemaEntities());
    await(upgradeSchema(migrator, *tables, from, version));
  }
  // The steps were run directly, outside an opening, so the version is written by hand. openFile
  // later starts from this number.
  test::rawExec(path, QStringLiteral("PRAGMA user_version = %1").arg(version));
  // The copy is taken before the caller adds rows of its own, so test data in one file cannot
  // reach a file made from the copy. A version already kept is not copied again, as QFile::copy
  // does not overwrite.
  if (!kept.byVersion.contains(version)) {
    const QString copy = kept.dir.filePath(QStringLiteral("v%1.sqlite").arg(version));
    EXPECT_TRUE(QFile::copy(path, copy));
    kept.byVersion.emplace(version, copy);
  }
  return path;
}

// Opened the way the application opens its file: on a worker of its own.
std::unique_ptr<AppDatabase> openFile(const QString& path) {
  auto db = std::make_unique<AppDatabase>(std::make_unique<WorkerConnection>([path] { return path; }));
  // The database opens at its first query, so this one runs the upgrade here. Callers get a
  // finished file, and an error in a step is thrown from this function.
  await(db->customSelect(QStringLiteral("SELECT 1")));
  return db;
}

QStringList names(AppDatabase& db, const char* type) {
  SqlArgs args = sqlArgs(QString::fromLatin1(type));
  // Names beginning with sqlite_ belong to SQLite, such as the automatic indexes behind primary
  // keys, and are left out. The result is ordered by name, so expected lists must be in the same
  // order.
  const auto rows = await(db.customSelect(
      QStringLiteral("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%' ORDER BY name"), std::move(args)));
  QStringList out;
  for (const auto& r : rows) out << std::get<QString>(r.value(QStringLiteral("name")));
  return out;
}

QStringList columnsOf(AppDatabase& db, const QString& table) {
  QStringList out;
  for (const auto& r : await(db.customSelect(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table)))) {
    out << std::get<QString>(r.value(QStringLiteral("name")));
  }
  // Sorted because columns added by ALTER TABLE stand at the end, so an upgraded table can hold
  // the same columns as a new one in another order.
  out.sort();
  return out;
}

SqlValue scalar(AppDatabase& db, const QString& sql) {
  const auto rows = await(db.customSelect(sql));
  // Takes the first column of the first row. With no row at all the result is a default SqlValue,
  // so a query meant to prove that a row exists should compare with a definite value.
  return rows.empty() ? SqlValue{} : rows.front().values().front();
}

// Kept in alphabetical order, since it is compared element by element with names(). An upgraded
// file has four more indexes, which AVersionOneFileEndsLikeANewOne adds to this list.
const QStringList kNewFileIndexes{
    QStringLiteral("idx_audio_sources_reference"),      QStringLiteral("idx_book_chapters_audio_source_id"),
    QStringLiteral("idx_book_order_keys_activity"),     QStringLiteral("idx_book_order_keys_added"),
    QStringLiteral("idx_book_order_keys_author"),       QStringLiteral("idx_book_order_keys_length"),
    QStringLiteral("idx_book_order_keys_progress"),     QStringLiteral("idx_book_order_keys_title"),
    QStringLiteral("idx_book_order_keys_unnamed"),      QStringLiteral("idx_books_added_at"),               QStringLiteral("idx_books_audio_source_id"),
    QStringLiteral("idx_desktop_jobs_book_state"),      QStringLiteral("idx_listening_sessions_book_id"),
    QStringLiteral("idx_listening_sessions_book_times"), QStringLiteral("idx_listening_sessions_started_at")};
// Alphabetical for the same reason. New and upgraded files are both held to exactly this list, so
// a new trigger has to be made on both ways.
const QStringList kTriggers{QStringLiteral("trg_book_order_keys_on_delete"),
                            QStringLiteral("trg_book_order_keys_on_insert"),
                            QStringLiteral("trg_book_order_keys_on_session_delete"),
                            QStringLiteral("trg_book_order_keys_on_session_insert"),
                            QStringLiteral("trg_book_order_keys_on_session_update"),
                            QStringLiteral("trg_book_order_keys_on_update"),
                            QStringLiteral("trg_desktop_jobs_stale_on_chapter_delete"),
                            QStringLiteral("trg_desktop_jobs_stale_on_chapter_insert"),
                            QStringLiteral("trg_desktop_jobs_stale_on_chapter_update"),
                            QStringLiteral("trg_desktop_jobs_stale_on_fingerprint")};

TEST(SchemaCreation, ANewFileHoldsTheSeedRowsIndexesAndTriggers) {
  auto db = test::memoryDatabase();
  // Taken before the first query opens the database, so the seed row's time can lie a little after
  // it; five seconds are allowed.
  const qint64 before = QDateTime::currentSecsSinceEpoch();
  const auto hours = await(db->select(db->activityHours(), Query{{}, QStringLiteral("\"hour_of_day\""), {}, {}}));
  ASSERT_EQ(hours.size(), 24u);
  // One row for each hour from 0 to 23, in order, so code that updates an hour can count on its
  // row being there.
  for (qint64 h = 0; h < 24; ++h) {
    EXPECT_EQ(hours[static_cast<size_t>(h)].hourOfDay, h);
    EXPECT_EQ(hours[static_cast<size_t>(h)].sessionCount, 0);
  }

  const auto streak = await(db->select(db->streakSnapshot()));
  ASSERT_EQ(streak.size(), 1u);
  EXPECT_EQ(streak[0].id, 1);
  EXPECT_EQ(streak[0].currentStreak, 0);
  EXPECT_EQ(streak[0].longestStreak, 0);
  EXPECT_EQ(streak[0].freezesAvailable, 2);
  EXPECT_FALSE(streak[0].lastActiveDate.has_value());
  ASSERT_TRUE(streak[0].restDaysSince.has_value());
  // Both times of the seed row must fall in the same second.
  EXPECT_EQ(streak[0].restDaysSince->toSecsSinceEpoch(), streak[0].updatedAt.toSecsSinceEpoch());
  EXPECT_LE(std::abs(streak[0].updatedAt.toSecsSinceEpoch() - before), 5);

  // rowid gives the order of insertion, which is compared index by index with the catalogue.
  // Moving an entry in the catalogue therefore moves it in new files as well.
  const auto milestones = await(db->select(db->milestones(), Query{{}, QStringLiteral("rowid"), {}, {}}));
  ASSERT_EQ(milestones.size(), 39u);
  for (size_t i = 0; i < milestones.size(); ++i) {
    EXPECT_EQ(milestones[i].code.toStdString(), milestoneCatalogue()[i].code);
  }
  EXPECT_EQ(milestones.front().toString(), QStringLiteral("Milestone(code: streak_3, title: 3-Day Streak, iconKey: streak)"));
  EXPECT_EQ(milestones.back().toString(), QStringLiteral("Milestone(code: special_genre_explorer, title: Genre Explorer, iconKey: special)"));
  // Two milestones share this title, so a milestone has to be looked up by its code.
  EXPECT_EQ(std::count_if(milestones.begin(), milestones.end(), [](const Milestone& m) { return m.title == QStringLiteral("Perfect Week"); }), 2);
  EXPECT_EQ(milestones[7].iconKey, QStringLiteral("calendar"));

  EXPECT_EQ(names(*db, "index"), kNewFileIndexes);
  EXPECT_EQ(names(*db, "trigger"), kTriggers);
  // SQLite keeps the text of the CREATE statement, so the trigger can be compared word for word.
  // IS NOT matters in it: with <> a change from or to NULL would give NULL, and the trigger would
  // not fire.
  EXPECT_EQ(scalar(*db, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'trg_desktop_jobs_stale_on_fingerprint'")),
            SqlValue(QStringLiteral(
                "CREATE TRIGGER trg_desktop_jobs_stale_on_fingerprint AFTER UPDATE OF audio_fingerprint ON books WHEN "
                "NEW.audio_fingerprint IS NOT OLD.audio_fingerprint BEGIN UPDATE desktop_jobs SET state = 'stale', "
                "error_code = 'book_changed', updated_at = CAST(strftime('%s','now') AS INTEGER) WHERE book_id = NEW.id "
                "AND state NOT IN ('done','failed','cancelled','stale','waiting_for_audio','importing'); END")));
}

// Two books with the same chapters and jobs, so a trigger that forgot to limit itself to the
// changed book would mark jobs of the other. Marked jobs are recognised by their time, not by
// their state.
class StaleMarking : public ::testing::Test {
 protected:
  std::unique_ptr<AppDatabase> db = test::memoryDatabase();
  // Of these seven, pending_match is the one that the triggers may change; the other six are on
  // their exempt list.
  const QStringList states{QStringLiteral("pending_match"), QStringLiteral("waiting_for_audio"), QStringLiteral("importing"),
                           QStringLiteral("done"), QStringLiteral("failed"), QStringLiteral("cancelled"), QStringLiteral("stale")};

  void SetUp() override {
    await(db->insert(db->books(), test::minimalBook(QStringLiteral("b1"))));
    await(db->insert(db->books(), test::minimalBook(QStringLiteral("b2"))));
    // Chapters go in before the jobs. Inserting a chapter fires a trigger too, and with the jobs
    // already there it would mark them during SetUp.
    for (const char* book : {"b1", "b2"}) {
      for (qint64 i : {0, 1}) {
        await(db->insert(db->bookChapters(), BookChaptersCompanion::insert(QString::fromLatin1(book), i, QStringLiteral("t"),
                                                                           QStringLiteral("a.mp3"), 1000)));
      }
    }
    // One job per state for each book, all written long ago.
    const QDateTime old = QDateTime::fromSecsSinceEpoch(1000);
    for (const char* book : {"b1", "b2"}) {
      for (const QString& state : states) {
        // The id is the two characters of the book followed by the state, as in "b1pending_match".
        // Expected lists can name it directly, and the reset in the test below reads the state
        // back out of it.
        await(db->insert(db->desktopJobs(), DesktopJobsCompanion{.id = QString::fromLatin1(book) + state, .desktopId = QStringLiteral("d"),
                                                                 .bookId = QString::fromLatin1(book), .kind = QStringLiteral("transcribe"),
                                                                 .origin = QStringLiteral("phone"), .state = state,
                                                                 .createdAt = old, .updatedAt = old}));
      }
    }
  }

  // The jobs that the triggers marked since SetUp.
  QStringList marked() {
    QStringList out;
    for (const DesktopJob& j : await(db->select(db->desktopJobs(), Query{{}, QStringLiteral("rowid"), {}, {}}))) {
      // The triggers write the current time, so a job still at 1000 was not touched. This also
      // tells the job that was stale from the start from one that a trigger made stale.
      if (j.updatedAt.toSecsSinceEpoch() == 1000) continue;
      EXPECT_EQ(j.state, QStringLiteral("stale"));
      EXPECT_EQ(j.errorCode, QStringLiteral("book_changed"));
      EXPECT_LE(std::abs(j.updatedAt.toSecsSinceEpoch() - QDateTime::currentSecsSinceEpoch()), 5);
      out << j.id;
    }
    return out;
  }
};

TEST_F(StaleMarking, AudioOrChapterChangesMarkTheBooksLiveJobs) {
  // The jobs are reset between cases, but books and chapters are not, so the order counts. The
  // change to a NULL fingerprint needs the 'fp' set by the case before it, and once chapter 1 has
  // moved to index 5 no later case can use index 1. The cases that must not fire include writes of
  // a value already stored.
  struct Case {
    const char* sql;
    bool fires;
  } cases[] = {
      {"UPDATE book_chapters SET title = 'new' WHERE book_id = 'b1'", false},
      {"UPDATE book_chapters SET start_ms = 0 WHERE book_id = 'b1'", false},
      {"UPDATE books SET audio_fingerprint = NULL WHERE id = 'b1'", false},
      {"UPDATE books SET title = 'x' WHERE id = 'b1'", false},
      {"UPDATE book_chapters SET end_ms = 500 WHERE book_id = 'b1' AND chapter_index = 0", true},
      {"UPDATE book_chapters SET duration_ms = 7 WHERE book_id = 'b1' AND chapter_index = 1", true},
      {"UPDATE book_chapters SET chapter_id = 'c' WHERE book_id = 'b1' AND chapter_index = 1", true},
      {"UPDATE book_chapters SET chapter_index = 5 WHERE book_id = 'b1' AND chapter_index = 1", true},
      {"UPDATE books SET audio_fingerprint = 'fp' WHERE id = 'b1'", true},  // from NULL
      {"UPDATE books SET audio_fingerprint = NULL WHERE id = 'b1'", true},  // to NULL
      {"INSERT INTO book_chapters(book_id, chapter_index, title, audio_path, duration_ms) VALUES('b1', 9, 't', 'a', 1)", true},
      {"DELETE FROM book_chapters WHERE book_id = 'b1' AND chapter_index = 0", true},
  };
  for (const auto& c : cases) {
    // Adds the case's SQL to failure messages, including those from inside marked().
    SCOPED_TRACE(c.sql);
    // substr(id, 3) drops the book's two characters and restores the original state. Without this
    // the job marked by one case would stay stale, be exempt, and hide the effect of the next.
    await(db->customUpdate(QStringLiteral("UPDATE desktop_jobs SET state = substr(id, 3), error_code = NULL, updated_at = 1000")));
    await(db->customUpdate(QString::fromLatin1(c.sql)));
    // Only b1's live jobs, and of those not the two that wait for audio or import.
    EXPECT_EQ(marked(), c.fires ? QStringList{QStringLiteral("b1pending_match")} : QStringList{});
  }
}

TEST_F(StaleMarking, DeletingChaptersOneByOneMarksAtTheFirst) {
  await(db->customUpdate(QStringLiteral("DELETE FROM book_chapters WHERE book_id = 'b2' AND chapter_index = 0")));
  EXPECT_EQ(marked(), QStringList{QStringLiteral("b2pending_match")});
  // Only the time is put back, while the state stays stale. If the second delete marked the job
  // again, its new time would show it.
  await(db->customUpdate(QStringLiteral("UPDATE desktop_jobs SET updated_at = 1000")));
  await(db->customUpdate(QStringLiteral("DELETE FROM book_chapters WHERE book_id = 'b2' AND chapter_index = 1")));
  EXPECT_EQ(marked(), QStringList{});  // already stale, which the list exempts
}

TEST(SchemaUpgrade, AVersionOneFileEndsLikeANewOne) {
  test::ScratchDir dir;
  const QString path = dir.filePath(QStringLiteral("v1.sqlite"));
  // Written directly, without fileAtVersion, so the real opening runs every step from 1 to 47 in
  // one go.
  writeVersionOne(path);
  auto db = openFile(path);
  EXPECT_EQ(test::rawUserVersion(path), 47);

  auto fresh = test::memoryDatabase();
  // Opens the new database, so that its tables exist before their columns are compared.
  await(fresh->customSelect(QStringLiteral("SELECT 1")));
  for (const TableInfo* table : db->allSchemaEntities()) {
    // Compares names of columns, not types or defaults. A column added to a table without a step
    // for older files fails here.
    EXPECT_EQ(columnsOf(*db, table->actualTableName()), columnsOf(*fresh, table->actualTableName()))
        << table->actualTableName().toStdString();
  }
  // These four are made by upgrade steps alone, so the two kinds of file do not have the same
  // indexes. The list is sorted again to match names().
  QStringList allIndexes = kNewFileIndexes;
  allIndexes << QStringLiteral("idx_abs_jobs_queue") << QStringLiteral("idx_abs_jobs_source")
             << QStringLiteral("idx_book_events_occurred_at") << QStringLiteral("idx_books_audio_fingerprint");
  allIndexes.sort();
  EXPECT_EQ(names(*db, "index"), allIndexes);
  EXPECT_EQ(names(*db, "trigger"), kTriggers);

  // The old rows read through the typed layer, with the columns added since.
  const auto books = await(db->select(db->books(), Query{{}, QStringLiteral("\"id\""), {}, {}}));
  ASSERT_EQ(books.size(), 2u);
  // Stored paths lose their folders: '/home/u/Books/Moby/01.mp3' becomes '01.mp3' and
  // 'C:/covers/moby.jpg' becomes 'moby.jpg', while b2's 'emma.mp3' is unchanged.
  EXPECT_EQ(books[0].audioPath, QStringLiteral("01.mp3"));
  EXPECT_EQ(books[0].coverPath, QStringLiteral("moby.jpg"));
  EXPECT_FALSE(books[0].transcriptPath.has_value());
  EXPECT_EQ(books[1].audioPath, QStringLiteral("emma.mp3"));
  EXPECT_EQ(books[1].transcriptPath, QStringLiteral("emma.transcript.json")) << "a Windows path";
  EXPECT_EQ(books[0].category, QStringLiteral("audiobook"));
  EXPECT_EQ(books[0].postImportIntent, QStringLiteral("auto_transcribe"));
  EXPECT_EQ(books[0].audioImportProgress, 100);

  const auto chapters = await(db->select(db->bookChapters(), Query{{}, QStringLiteral("\"book_id\""), {}, {}}));
  // Version 1 had no chapters, so each of the two books receives one that covers it whole, with
  // the book's title, file and duration.
  ASSERT_EQ(chapters.size(), 2u);
  // The shape of a random UUID: the third group begins with the version digit 4 and the fourth
  // with 8, 9, a or b.
  const QRegularExpression v4(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
  EXPECT_TRUE(v4.match(chapters[0].chapterId).hasMatch()) << chapters[0].chapterId.toStdString();
  EXPECT_NE(chapters[0].chapterId, chapters[1].chapterId);
  EXPECT_EQ(chapters[0].title, QStringLiteral("Moby-Dick"));
  EXPECT_EQ(chapters[0].audioPath, QStringLiteral("01.mp3"));
  EXPECT_EQ(chapters[0].durationMs, 60000);
  EXPECT_EQ(chapters[0].chapterIndex, 0);

  const auto notes = await(db->select(db->notes()));
  ASSERT_EQ(notes.size(), 1u);
  // The passage stored in the old column `text` is now read from `quoted`.
  EXPECT_EQ(notes[0].quoted, QStringLiteral("Call me Ishmael"));
  EXPECT_FALSE(notes[0].chapterIndex.has_value());

  EXPECT_EQ(await(db->select(db->activityHours())).size(), 24u);
  EXPECT_EQ(await(db->select(db->milestones())).size(), 39u);
  const auto streak = await(db->selectFirst(db->streakSnapshot())).value();
  ASSERT_TRUE(streak.restDaysSince.has_value());  // short row of step 10, filled by step 43
  EXPECT_LE(std::abs(streak.restDaysSince->toSecsSinceEpoch() - QDateTime::currentSecsSinceEpoch()), 5);

  // Only the upgraded file refuses a second import job for the same item.
  const char* job = "INSERT INTO audiobookshelf_import_jobs(id, server_id, library_id, item_id, title, queue_order, created_at, updated_at) VALUES(?, 's', 'l', 'i', 't', 0, 0, 0)";
  // The two inserts differ in the id alone, so it is the repeated server, library and item that
  // the upgraded file refuses. The new file takes both, and code that adds jobs cannot count on
  // the database to stop duplicates.
  await(db->customUpdate(QString::fromLatin1(job), {QStringLiteral("j1")}));
  EXPECT_THROW(await(db->customUpdate(QString::fromLatin1(job), {QStringLiteral("j2")})), SqliteException);
  await(fresh->customUpdate(QString::fromLatin1(job), {QStringLiteral("j1")}));
  EXPECT_NO_THROW(await(fresh->customUpdate(QString::fromLatin1(job), {QStringLiteral("j2")})));
}

TEST(SchemaUpgrade, EachStoredVersionRunsOnlyTheStepsAboveIt) {
  test::ScratchDir dir;
  const char* absoluteBook = "INSERT INTO books(id, title, audio_path, duration_ms, added_at) VALUES('abs', 't', '/music/x/02.mp3', 1, 0)";

  // Made from the oldest up, so each file starts from the one made before it.
  // 9: the streak row of step 10 in its short form, completed by step 43.
  const QString v9 = fileAtVersion(dir, 9, QStringLiteral("v9.sqlite"));
  {
    // The block closes the upgraded database before the next file is made. The same pattern is
    // used for the other versions.
    auto db = openFile(v9);
    const auto streak = await(db->selectFirst(db->streakSnapshot())).value();
    ASSERT_TRUE(streak.restDaysSince.has_value());
    EXPECT_LE(std::abs(streak.restDaysSince->toSecsSinceEpoch() - QDateTime::currentSecsSinceEpoch()), 5);
    EXPECT_EQ(streak.freezesAvailable, 2);
  }

  // 35: step 36 first, then 37 to 47.
  const QString v35 = fileAtVersion(dir, 35, QStringLiteral("v35.sqlite"));
  test::rawExec(v35, QString::fromLatin1(absoluteBook).replace(QStringLiteral("'abs', 't'"), QStringLiteral("'abs', 't'")));
  {
    // Looks at the file without the opening sequence, which would upgrade it. That the column is
    // missing now proves that the step adds it later, and the session ends before the file is
    // opened for real.
    SqliteSession raw;
    raw.open(v35);
    const auto cols = raw.run({QStringLiteral("SELECT name FROM pragma_table_info('books') WHERE name = 'audio_import_state'"), {}});
    EXPECT_TRUE(cols.rows.empty());
  }
  {
    auto db = openFile(v35);
    const QStringList books = columnsOf(*db, QStringLiteral("books"));
    for (const char* c : {"audio_import_state", "audio_import_progress", "audio_import_error", "post_import_intent", "ebook_path", "not_for_me"}) {
      EXPECT_TRUE(books.contains(QString::fromLatin1(c))) << c;
    }
    // SQL's || joins the text and the number, so 'ready100' checks both defaults on a row older
    // than the columns.
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT audio_import_state || audio_import_progress FROM books WHERE id = 'abs'")),
              SqlValue(QStringLiteral("ready100")));
    // In the version-1 file an absolute path was shortened. Here it stays, which shows that the
    // shortening step lies at or below 35 and is not run again.
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT audio_path FROM books WHERE id = 'abs'")), SqlValue(QStringLiteral("/music/x/02.mp3")));
  }

  // 44: steps 45 to 47.
  const QString v44 = fileAtVersion(dir, 44, QStringLiteral("v44.sqlite"));
  test::rawExec(v44, QString::fromLatin1(absoluteBook));
  {
    auto db = openFile(v44);
    // One sign for each kind of change still due: a column in notes, a column in books and an
    // index. The path again shows that earlier steps were left alone.
    EXPECT_TRUE(columnsOf(*db, QStringLiteral("notes")).contains(QStringLiteral("chapter_index")));
    EXPECT_TRUE(columnsOf(*db, QStringLiteral("books")).contains(QStringLiteral("not_for_me")));
    EXPECT_TRUE(names(*db, "index").contains(QStringLiteral("idx_listening_sessions_book_id")));
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT audio_path FROM books WHERE id = 'abs'")), SqlValue(QStringLiteral("/music/x/02.mp3")));
  }

  // 45: steps 46 and 47; the rows stay.
  const QString v45 = fileAtVersion(dir, 45, QStringLiteral("v45.sqlite"));
  test::rawExec(v45, QString::fromLatin1(absoluteBook));
  {
    SqliteSession raw;
    raw.open(v45);
    // Confirms that the index is not in the file yet; otherwise finding it after the upgrade would
    // prove nothing.
    EXPECT_TRUE(raw.run({QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'idx_books_added_at'"), {}}).rows.empty());
  }
  {
    auto db = openFile(v45);
    EXPECT_EQ(test::rawUserVersion(v45), 47);
    const QStringList indexes = names(*db, "index");
    EXPECT_TRUE(indexes.contains(QStringLiteral("idx_books_added_at")));
    EXPECT_TRUE(indexes.contains(QStringLiteral("idx_listening_sessions_book_times")));
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT audio_path FROM books WHERE id = 'abs'")), SqlValue(QStringLiteral("/music/x/02.mp3")));
  }

  // 46: only step 47, the stored order keys, one row for each book there is.
  const QString v46 = fileAtVersion(dir, 46, QStringLiteral("v46.sqlite"));
  test::rawExec(v46, QString::fromLatin1(absoluteBook));
  {
    SqliteSession raw;
    raw.open(v46);
    // The table must not exist yet, so the row found below can only come from step 47.
    EXPECT_TRUE(raw.run({QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'book_order_keys'"), {}}).rows.empty());
  }
  {
    auto db = openFile(v46);
    EXPECT_EQ(test::rawUserVersion(v46), 47);
    // The book was added with added_at 0, and the step copies that value. The match also proves
    // that the row exists, so the NULL in the next check is a stored one and not a missing row.
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT added_at FROM book_order_keys WHERE book_id = 'abs'")), SqlValue(qint64{0}));
    EXPECT_TRUE(isNull(scalar(*db, QStringLiteral("SELECT title_letter FROM book_order_keys WHERE book_id = 'abs'"))))
        << "the name keys wait for the library to fill them";
  }
}

TEST(SchemaUpgrade, CharactersAreLaidOutOnACircle) {
  test::ScratchDir dir;
  // The characters are inserted at version 8, without positions or colours, so these have to be
  // worked out by a later step.
  const QString path = fileAtVersion(dir, 8);
  for (int i = 0; i < 3; ++i) {
    test::rawExec(path, QStringLiteral("INSERT INTO book_characters(id, book_id, name, created_at, updated_at) VALUES('a%1', 'A', 'n', 0, 0)").arg(i));
  }
  // Eight characters, one more than there are colour seeds, to reach the point where the seeds
  // start over.
  for (int i = 0; i < 8; ++i) {
    test::rawExec(path, QStringLiteral("INSERT INTO book_characters(id, book_id, name, created_at, updated_at) VALUES('b%1', 'B', 'n', 0, 0)").arg(i));
  }
  auto db = openFile(path);
  const auto characters = await(db->select(db->bookCharacters(), Query{{}, QStringLiteral("rowid"), {}, {}}));
  ASSERT_EQ(characters.size(), 11u);
  // Centre (400, 400), radius 200, starting at the top and turning by 360 / 3 = 120 degrees. The
  // second character stands at 30 degrees in screen coordinates: x = 400 + 200 * cos 30 = 573.205
  // and y = 400 + 200 * sin 30 = 500. The third mirrors it at 226.795.
  const double expected[3][2] = {{400, 200}, {573.205, 500}, {226.795, 500}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(characters[static_cast<size_t>(i)].posX, expected[i][0], 0.01) << i;
    EXPECT_NEAR(characters[static_cast<size_t>(i)].posY, expected[i][1], 0.01) << i;
    EXPECT_EQ(characters[static_cast<size_t>(i)].colorSeed, i);
  }
  EXPECT_NEAR(characters[3].posX, 400, 0.01);  // each book starts at the top
  // B's characters are at indexes 3 to 10, so index 9 is its seventh and has seed 6. The next
  // starts over: 7 mod 7 = 0.
  EXPECT_EQ(characters[9].colorSeed, 6);
  EXPECT_EQ(characters[10].colorSeed, 0);       // the eighth character of B
  EXPECT_EQ(characters[0].stampMs, 0);          // updated_at 0 times 1000
}

TEST(SchemaUpgrade, NotesWithBothColumnsCopyOnlyIntoEmptyQuotes) {
  test::ScratchDir dir;
  const QString path = fileAtVersion(dir, 14);
  // Adds `quoted` by hand, giving a file in which both columns exist, so the step must copy
  // instead of rename. n1 gets NULL in the new column, n2 an empty text and n3 a text of its own.
  test::rawExec(path, QStringLiteral(R"(
    ALTER TABLE notes ADD COLUMN quoted TEXT;
    INSERT INTO notes(id, book_id, start_ms, end_ms, text, quoted, created_at) VALUES('n2', 'b1', 0, 1, 'two', '', 0);
    INSERT INTO notes(id, book_id, start_ms, end_ms, text, quoted, created_at) VALUES('n3', 'b1', 0, 1, 'three', 'kept', 0);)"));
  auto db = openFile(path);
  const auto rows = await(db->customSelect(QStringLiteral("SELECT id, quoted FROM notes ORDER BY id")));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].value(QStringLiteral("quoted")), SqlValue(QStringLiteral("Call me Ishmael")));
  EXPECT_EQ(rows[1].value(QStringLiteral("quoted")), SqlValue(QStringLiteral("two")));
  // n3 already had a quote, so its old text 'three' is not copied over it.
  EXPECT_EQ(rows[2].value(QStringLiteral("quoted")), SqlValue(QStringLiteral("kept")));
}

TEST(SchemaUpgrade, DailyTotalsAreBackfilledFromSessionsAndRunningAgainChangesNothing) {
  test::ScratchDir dir;
  const QString path = fileAtVersion(dir, 5);
  // Local times, because a day's total belongs to the local calendar date. The session at 23:50
  // must count for 8 March wherever the test runs.
  const qint64 march7 = QDateTime(QDate(2024, 3, 7), QTime(10, 0), Qt::LocalTime).toSecsSinceEpoch();
  const qint64 march8 = QDateTime(QDate(2024, 3, 8), QTime(23, 50), Qt::LocalTime).toSecsSinceEpoch();
  // The two sessions lie on either side of half a minute, 30000 and 29999 ms. The third adds an
  // empty session to the second day, which must not change its sums.
  test::rawExec(path, QStringLiteral(
      "INSERT INTO listening_sessions(id, book_id, started_at, total_played_ms, read_along_ms) VALUES('s1', 'b1', %1, 30000, 5);"
      "INSERT INTO listening_sessions(id, book_id, started_at, total_played_ms, read_along_ms) VALUES('s2', 'b1', %2, 29999, 7);"
      "INSERT INTO listening_sessions(id, book_id, started_at, total_played_ms, read_along_ms) VALUES('s3', 'b1', %2, 0, 0);")
      .arg(march7).arg(march8));
  {
    auto db = openFile(path);
    const auto days = await(db->select(db->dailyWordStats(), Query{{}, QStringLiteral("\"date\""), {}, {}}));
    ASSERT_EQ(days.size(), 2u);
    // The numbers fit 150 words a minute, rounded to the nearest: 30000 ms is 0.5 minutes, so 75
    // words and 1 minute. On the next day 29999 ms gives 74.9975 words, again 75, but 0.49998
    // minutes, which rounds to 0.
    EXPECT_EQ(days[0].toString(), QStringLiteral("DailyWordStat(date: 2024-03-07, wordsRead: 75, wordsTranscribed: 0, readAlongMs: 5, minutesListened: 1)"));
    EXPECT_EQ(days[1].toString(), QStringLiteral("DailyWordStat(date: 2024-03-08, wordsRead: 75, wordsTranscribed: 0, readAlongMs: 7, minutesListened: 0)"));
    // Two values that no step would produce. If a repeated step wrote over existing rows, these
    // would be gone.
    await(db->customUpdate(QStringLiteral("UPDATE daily_word_stats SET words_read = 999 WHERE date = '2024-03-07'")));
    await(db->customUpdate(QStringLiteral("UPDATE milestones SET title = 'Mine' WHERE code = 'streak_3'")));
  }
  // Every step again over the finished file: nothing fails, kept rows stay.
  {
    auto tables = std::make_unique<AppDatabase>(std::make_unique<InlineConnection>());
    DirectExecutor ex(path);
    Migrator migrator(ex, tables->allSchemaEntities());
    // Called directly, since the file is already at 47 and opening it would run no step. This is
    // what makes sure that a step can meet its own finished work.
    await(upgradeSchema(migrator, *tables, 1, 47));
  }
  auto db = openFile(path);
  EXPECT_EQ(scalar(*db, QStringLiteral("SELECT words_read FROM daily_word_stats WHERE date = '2024-03-07'")), SqlValue(qint64{999}));
  EXPECT_EQ(scalar(*db, QStringLiteral("SELECT title FROM milestones WHERE code = 'streak_3'")), SqlValue(QStringLiteral("Mine")));
  // Still one chapter for each of the two books: the copying step did not add a second set.
  EXPECT_EQ(scalar(*db, QStringLiteral("SELECT count(*) FROM book_chapters")), SqlValue(qint64{2}));
  EXPECT_EQ(scalar(*db, QStringLiteral("SELECT count(*) FROM activity_hours")), SqlValue(qint64{24}));
}

TEST(SchemaUpgrade, AFailedStepLeavesTheVersionAndTheNextOpeningRepeatsIt) {
  test::ScratchDir dir;
  const QString path = fileAtVersion(dir, 18);
  // Step 19 copies books.audio_path into the first chapter; hide the column.
  test::rawExec(path, QStringLiteral("ALTER TABLE books RENAME COLUMN audio_path TO audio_file"));
  {
    auto db = std::make_unique<AppDatabase>(std::make_unique<InlineConnection>(path));
    // The step's error comes out of the first query, because that is when the database opens.
    EXPECT_THROW(await(db->customSelect(QStringLiteral("SELECT 1"))), SqliteException);
  }
  // The version was not raised, so the next opening starts from 18 again.
  EXPECT_EQ(test::rawUserVersion(path), 18);
  {
    SqliteSession raw;
    raw.open(path);
    // The chapter table is there although the opening failed: work done before the error is not
    // undone. Steps therefore have to cope with their own half-finished result.
    EXPECT_FALSE(raw.run({QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'book_chapters'"), {}}).rows.empty());
  }
  test::rawExec(path, QStringLiteral("ALTER TABLE books RENAME COLUMN audio_file TO audio_path"));
  auto db = openFile(path);
  EXPECT_EQ(test::rawUserVersion(path), 47);
  // The repeated step finished what the first had begun, with one chapter for each book and no
  // duplicates.
  EXPECT_EQ(await(db->select(db->bookChapters())).size(), 2u);
}

TEST(SchemaUpgrade, AddColumnIfMissingComparesNamesExactly) {
  test::ScratchDir dir;
  const QString path = dir.filePath(QStringLiteral("c.sqlite"));
  test::rawExec(path, QStringLiteral("CREATE TABLE t(Name TEXT)"));
  DirectExecutor ex(path);
  await(addColumnIfMissing(ex, QStringLiteral("t"), QStringLiteral("extra"), QStringLiteral("INTEGER NOT NULL DEFAULT 3")));
  // The second call finds the column and does nothing; a plain ALTER TABLE would fail on the
  // duplicate.
  await(addColumnIfMissing(ex, QStringLiteral("t"), QStringLiteral("extra"), QStringLiteral("INTEGER NOT NULL DEFAULT 3")));
  // Another case is another name to the comparison; SQLite itself then refuses the duplicate.
  EXPECT_THROW(await(addColumnIfMissing(ex, QStringLiteral("t"), QStringLiteral("name"), QStringLiteral("TEXT"))), SqliteException);
  const auto rows = await(ex.customSelect(QStringLiteral("SELECT count(*) FROM pragma_table_info('t')")));
  // `Name` and one `extra`: neither the repeated call nor the refused one left another column
  // behind.
  EXPECT_EQ(rows.front().values().front(), SqlValue(qint64{2}));
}

}  // namespace
}  // namespace vn::db

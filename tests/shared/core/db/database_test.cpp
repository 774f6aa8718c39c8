// The database object: opening sequence and schema version, the worker
// connection, transactions and batches, change notifications and watches,
// the stamp clock's opening step and write-back, and the day key.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QTest>
#include <QTimer>

#include "shared/core/db/database_provider.h"
#include "shared/core/db/connection/write_refusals.h"
#include "shared/core/db/date_str.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/data_dir_override.h"
#include "tests/shared/core/db/db_test_support.h"
#include "tests/support/data_folder/fixed_paths.h"
#include "tests/support/next_turn.h"
#include "tests/support/wait_until.h"
#include "tests/support/data_folder/app_log_lines.h"

namespace vn::db {
namespace {

using test::await;
using test::memoryDatabase;
using test::minimalBook;

// The layer's own database base with steps that record what ran, one of which can fail.
class StepDatabase : public AppDatabaseTables {
 public:
  explicit StepDatabase(const QString& path) : AppDatabaseTables(std::make_unique<InlineConnection>(path)) {}
  // The target of the upgrade steps in these tests. It is independent of AppDatabase, whose files
  // end up at version 47.
  int schemaVersion() const override { return 45; }
  std::vector<QString> steps;
  // Read when the creation step runs, not when the object is built, so a test can switch it
  // between two tries on the same object.
  bool failCreation = false;

 protected:
  QCoro::Task<void> onCreate(Migrator& m) override {
    steps.push_back(QStringLiteral("create"));
    co_await m.createAll();
    // Selecting from a missing table fails only after createAll has finished, so the failure
    // leaves real tables behind.
    if (failCreation) co_await m.executor().customStatement(QStringLiteral("SELECT * FROM no_such_table"));
  }
  QCoro::Task<void> onUpgrade(Migrator&, int from, int to) override {
    steps.push_back(QStringLiteral("upgrade %1->%2").arg(from).arg(to));
    co_return;
  }
  // Runs after a creation or upgrade step, and alone when neither is needed. A new file reports 0
  // as its earlier version.
  QCoro::Task<void> beforeOpen(SqlExecutor&, const OpeningDetails& d) override {
    steps.push_back(QStringLiteral("open %1").arg(d.versionBefore));
    co_return;
  }
};

class DatabaseFile : public ::testing::Test {
 protected:
  // Must stay above `path`, whose initializer uses it: members are initialised in the order they
  // are declared.
  test::ScratchDir dir;
  // The provider gives its database this same name, and the provider test looks for the file under
  // this path.
  QString path = dir.filePath(QStringLiteral("varnolet.sqlite"));
};

TEST_F(DatabaseFile, OpeningRunsTheStepForTheStoredVersion) {
  struct Case {
    int stored;  // -1: no file yet
    std::vector<QString> steps;
    qint64 after;
  } cases[] = {
      {-1, {QStringLiteral("create"), QStringLiteral("open 0")}, 45},
      {1, {QStringLiteral("upgrade 1->45"), QStringLiteral("open 1")}, 45},
      {44, {QStringLiteral("upgrade 44->45"), QStringLiteral("open 44")}, 45},
      {45, {QStringLiteral("open 45")}, 45},
      {46, {QStringLiteral("open 46")}, 46},  // a newer file keeps its version
  };
  for (const Case& c : cases) {
    // The database of the previous round was destroyed at the end of the loop body, so its file
    // can go. For -1 nothing takes its place.
    QFile::remove(path);
    // Makes a file that holds a version number but no tables. That is enough here, because the
    // recording upgrade step touches none.
    if (c.stored >= 0) test::rawExec(path, QStringLiteral("PRAGMA user_version = %1").arg(c.stored));
    StepDatabase db(path);
    // The opening sequence starts with the first statement, not with the constructor, so something
    // has to be run before there are steps to compare.
    await(db.customSelect(QStringLiteral("SELECT 1")));
    await(db.customSelect(QStringLiteral("SELECT 2")));  // the sequence runs once
    EXPECT_EQ(db.steps, c.steps) << c.stored;
    EXPECT_EQ(test::rawUserVersion(path), c.after) << c.stored;
  }
}

TEST_F(DatabaseFile, FailedCreationReachesTheStatementAndLeavesTheVersion) {
  {
    StepDatabase db(path);
    db.failCreation = true;
    // The opening has no caller of its own, so its error surfaces in the statement that set it
    // off.
    EXPECT_THROW(await(db.customSelect(QStringLiteral("SELECT 1"))), SqliteException);
    EXPECT_EQ(test::rawUserVersion(path), 0);
    // The tables created before the failure stay; the next opening runs the step again.
    db.failCreation = false;
    await(db.customSelect(QStringLiteral("SELECT 1")));
    // The failed try stopped before the open step, which is why two creations stand beside a
    // single "open 0". The second creation ran over the tables left by the first.
    EXPECT_EQ(db.steps, (std::vector<QString>{QStringLiteral("create"), QStringLiteral("create"), QStringLiteral("open 0")}));
  }
  EXPECT_EQ(test::rawUserVersion(path), 45);
}

TEST_F(DatabaseFile, NoPragmaButTheVersionSoReferencesAreNotEnforced) {
  auto db = std::make_unique<AppDatabase>(std::make_unique<InlineConnection>(path));
  // SQLite keeps foreign keys off on a connection unless told otherwise. With them on, the chapter
  // of "ghost" below would be refused.
  const auto fk = await(db->customSelect(QStringLiteral("PRAGMA foreign_keys")));
  EXPECT_EQ(fk.front().values().front(), SqlValue(qint64{0}));
  // A chapter of a book that does not exist is accepted, and survives a book delete.
  await(db->insert(db->bookChapters(), BookChaptersCompanion::insert(QStringLiteral("ghost"), 0, QStringLiteral("t"),
                                                                     QStringLiteral("a.mp3"), 1)));
  EXPECT_EQ(await(db->select(db->bookChapters())).size(), 1u);
}

// The data-folder override and the application log, installed as start-up does.
class DataFolder : public DatabaseFile {
 protected:
  void SetUp() override {
    // Has to be set before pathsForRun is called, so that the paths lead into this test's scratch
    // folder.
    qputenv("VARNOLET_DATA_DIR", dir.path().toUtf8());
    paths = storage::DataDirOverride::pathsForRun();
    // The log is shared by the whole process, so what an earlier test installed is cleared before
    // it is started on this folder.
    diagnostics::AppLog::resetForTests();
    await(diagnostics::AppLog::init(*paths));
  }
  void TearDown() override {
    // Runs before the scratch folder is removed, since members are destroyed after TearDown. The
    // variable is process-wide too and would otherwise lead later tests to a folder that is gone.
    diagnostics::AppLog::resetForTests();
    qunsetenv("VARNOLET_DATA_DIR");
  }
  std::shared_ptr<storage::AppPaths> paths;
  // Reads the log anew on each call, so it can be polled while lines are still arriving.
  QString logText() { return QString::fromUtf8(vn::test::appLogText(dir.path())); }
};

TEST_F(DataFolder, TheProvidersDatabaseLiesInTheDataFolderOnItsOwnWorker) {
  {
    // The registry lives only inside this block, so the file is checked from outside after the
    // registry has gone.
    services::Registry registry({vn::test::pathsOverride(paths)});
    const auto db = registry.read(databaseProvider);
    EXPECT_EQ(registry.read(databaseProvider), db);
    // The clock provider hands out the database's own clock and not a second one, so stamps loaded
    // on opening are seen by those who read the provider.
    EXPECT_EQ(registry.read(hybridClockProvider), &db->clock());
    await(db->insert(db->books(), minimalBook(QStringLiteral("b1"))));
    EXPECT_EQ(await(db->select(db->books())).size(), 1u);
  }
  ASSERT_TRUE(QFile::exists(path));
  EXPECT_EQ(test::rawUserVersion(path), 47);
  // This is SQLite's process-wide setting for temporary files. If it were unset, the null pointer
  // would read as an empty string and the comparison would fail.
  EXPECT_EQ(QString::fromUtf8(sqlite3_temp_directory), QDir::toNativeSeparators(QDir::tempPath()));
}

TEST_F(DataFolder, OpeningStepErrorsAreLoggedAndOpeningGoesOn) {
  // paired_desktops without its columns: the row cannot be read.
  test::rawExec(path, QStringLiteral("CREATE TABLE paired_desktops(id TEXT); INSERT INTO paired_desktops VALUES('x'); PRAGMA user_version = 47;"));
  auto db = std::make_unique<AppDatabase>(std::make_unique<InlineConnection>(path));
  EXPECT_NO_THROW(await(db->customSelect(QStringLiteral("SELECT 1"))));
  // The stored stamp could not be read, so the clock stays at its starting value.
  EXPECT_EQ(db->clock().lastPeerStampMs(), 0);
  ASSERT_TRUE(db->clock().onPeerStamp);
  // A failing write-back is logged and dropped; the clock keeps the stamp.
  db->clock().observePeer(QDateTime::currentMSecsSinceEpoch());
  EXPECT_GT(db->clock().lastPeerStampMs(), 0);
  // The first line comes from the failed read on opening, the second from the failed write-back.
  // observePeer does not wait for that write, so the log is polled.
  EXPECT_TRUE(QTest::qWaitFor([&] { return logText().count(QStringLiteral("\"desktop-clock\"")) >= 2; }, 2000)) << logText().toStdString();
}

TEST_F(DataFolder, ANewerFileOpensAsItIsAndSaysSo) {
  // 52 is above the 47 that AppDatabase writes, which makes this a file from a newer schema.
  test::rawExec(path, QStringLiteral("PRAGMA user_version = 52;"));
  auto db = std::make_unique<AppDatabase>(std::make_unique<InlineConnection>(path));
  await(db->customSelect(QStringLiteral("SELECT 1")));
  EXPECT_EQ(test::rawUserVersion(path), 52);
  EXPECT_TRUE(logText().contains(QStringLiteral("\"database\""))) << logText().toStdString();
}

TEST_F(DatabaseFile, WorkerRunsStatementsInTheOrderTheyArrive) {
  auto db = std::make_unique<AppDatabase>(std::make_unique<WorkerConnection>([this] { return path; }));
  // Sent all at once, before the connection has even opened.
  std::vector<QCoro::Task<qint64>> inserts;
  for (int i = 0; i < 40; ++i) {
    // A QCoro::Task starts running when it is made, so all forty statements are on their way by
    // the end of this loop. The awaits below only collect the answers.
    inserts.push_back(db->customInsert(QStringLiteral("INSERT INTO books(id, title, audio_path, duration_ms, added_at) VALUES(?, 't', 'a', 1, 0)"),
                                       {QStringLiteral("b%1").arg(i, 2, 10, QLatin1Char('0'))}));
  }
  std::vector<qint64> rowids;
  for (auto& t : inserts) rowids.push_back(await(std::move(t)));
  const auto rows = await(db->customSelect(QStringLiteral("SELECT id FROM books ORDER BY rowid")));
  ASSERT_EQ(rows.size(), 40u);
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(rows[static_cast<size_t>(i)].value(QStringLiteral("id")), SqlValue(QStringLiteral("b%1").arg(i, 2, 10, QLatin1Char('0'))));
    // SQLite numbers the rows of an empty table from 1 in the order they are inserted, so b00 must
    // get 1 and b39 must get 40.
    EXPECT_EQ(rowids[static_cast<size_t>(i)], i + 1);
  }
  await(db->close());
  // After close a statement fails with an exception; it neither hangs nor opens the file again.
  EXPECT_THROW(await(db->customSelect(QStringLiteral("SELECT 1"))), SqliteException);
}

TEST_F(DatabaseFile, WritesWaitForAnotherProgramThatReadsTheFile) {
  auto db = std::make_unique<AppDatabase>(std::make_unique<WorkerConnection>([this] { return path; }));
  // Opens the file and creates its tables, so that the read-only connection below finds something
  // to open and to count.
  await(db->insert(db->books(), minimalBook(QStringLiteral("b0"))));

  // Writes wait up to five seconds for a lock.
  EXPECT_EQ(await(db->customSelect(QStringLiteral("PRAGMA busy_timeout"))).front().values().front(), SqlValue(qint64{5000}));

  // A second connection, as a backup tool's, reads inside a transaction and
  // so holds the file's shared lock until it ends, a fifth of a second later.
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  // BEGIN alone takes no lock in SQLite; the SELECT after it does. The timer that ends the
  // transaction fires from this thread's event loop while the insert is awaited, so the wait for
  // the lock has to happen on the worker: here it would hold up the timer.
  const auto holdLock = [&] {
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM books;", nullptr, nullptr, nullptr), SQLITE_OK);
    QTimer::singleShot(200, [reader] { sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr); });
  };

  holdLock();
  EXPECT_NO_THROW(await(db->insert(db->books(), minimalBook(QStringLiteral("b1")))));
  holdLock();
  // Inside a transaction the insert can go ahead beside a reader, as it needs only the reserved
  // lock. It is the commit that needs the file to itself and meets the shared lock.
  EXPECT_NO_THROW(await(db->transaction([&](SqlExecutor& tx) -> QCoro::Task<void> {
    co_await tx.insert(db->books(), minimalBook(QStringLiteral("b2")));
  }))) << "the commit waits too";
  EXPECT_EQ(await(db->select(db->books())).size(), 3u);
  sqlite3_close_v2(reader);
  await(db->close());
}

TEST_F(DatabaseFile, AFileThatRefusesWritesIsToldOncePerKind) {
  std::vector<std::pair<WriteRefusal, QString>> told;
  auto refusals = std::make_shared<WriteRefusals>();
  refusals->setListener([&](WriteRefusal kind, const QString& at) { told.emplace_back(kind, at); });
  auto db = std::make_unique<AppDatabase>(std::make_unique<WorkerConnection>([this] { return path; }, refusals));
  await(db->insert(db->books(), minimalBook(QStringLiteral("b0"))));

  // The disk is full: the file may not grow past the pages it has.
  await(db->customStatement(QStringLiteral("PRAGMA max_page_count = 1")));  // answers the pages it holds
  // Too long for the room left in the pages the file already has: at SQLite's default page size of
  // 4096 it needs nearly fifty more. A short row might still fit and be accepted.
  const QString big(200000, QLatin1Char('x'));
  // The second refusal is of the same kind as the first and must not be told again.
  for (int i = 1; i <= 2; ++i) {
    const QString id = QStringLiteral("big%1").arg(i);
    EXPECT_THROW(await(db->insert(db->books(), BooksCompanion::insert(id, big, id + ".mp3", 60000,
                                                                      QDateTime::fromSecsSinceEpoch(1714557600)))),
                 SqliteException);
  }
  // Waits for the first telling before the cause changes, so that the two kinds arrive in a known
  // order.
  ASSERT_TRUE(vn::test::waitUntil([&] { return !told.empty(); }));
  // Read-only: every write is refused.
  await(db->customStatement(QStringLiteral("PRAGMA query_only = 1")));
  EXPECT_THROW(await(db->insert(db->books(), minimalBook(QStringLiteral("b1")))), SqliteException);
  EXPECT_THROW(await(db->insert(db->books(), minimalBook(QStringLiteral("b2")))), SqliteException);
  ASSERT_TRUE(vn::test::waitUntil([&] { return told.size() == 2; }));
  // The worker posts what it tells before it answers the write, so once the
  // last refused write has been answered every telling has been handled.
  ASSERT_TRUE(vn::test::nextTurn());
  // Four refused writes lead to two tellings, one for each kind, and each carries the path of the
  // file.
  EXPECT_EQ(told, (std::vector<std::pair<WriteRefusal, QString>>{{WriteRefusal::diskFull, path},
                                                                 {WriteRefusal::readOnly, path}}));
  EXPECT_EQ(await(db->select(db->books())).size(), 1u) << "reading goes on";
  await(db->close());
}

TEST(SqliteErrors, LockedAndBusyCodesReadAsBusy) {
  EXPECT_TRUE(SqliteException(SQLITE_BUSY, "database is locked").busy());
  // An extended code: 517, whose low byte is 5, the plain SQLITE_BUSY. Comparing the whole number
  // with SQLITE_BUSY would miss it.
  EXPECT_TRUE(SqliteException(SQLITE_BUSY_SNAPSHOT, "").busy());
  EXPECT_TRUE(SqliteException(SQLITE_LOCKED, "").busy());
  EXPECT_FALSE(SqliteException(SQLITE_READONLY, "attempt to write a readonly database").busy());
}

TEST(Database, TransactionsCommitOrRollBackAndKeepOthersOut) {
  auto db = memoryDatabase();
  await(db->customSelect(QStringLiteral("SELECT 1")));  // the new file's seed rows are heard of too
  TableUpdates heard;
  db->changes().subscribe([&](const TableUpdates& u) { heard.insert(heard.end(), u.begin(), u.end()); });

  await(db->transaction([&](SqlExecutor& tx) -> QCoro::Task<void> {
    co_await tx.insert(db->books(), minimalBook(QStringLiteral("b1")));
    EXPECT_TRUE(heard.empty());  // told only once it commits
    // A statement from outside waits for the transaction to end.
    auto outside = db->insert(db->books(), minimalBook(QStringLiteral("b2")));
    const auto inside = co_await tx.select(db->books());
    EXPECT_EQ(inside.size(), 1u);
    co_await tx.insert(db->books(), minimalBook(QStringLiteral("b3")));
  }));
  EXPECT_FALSE(heard.empty());
  // b2 was sent before b3 but has the last rowid, so it ran only after the transaction had
  // committed.
  EXPECT_EQ(await(db->select(db->books(), Query{{}, QStringLiteral("rowid"), {}, {}})).back().id, QStringLiteral("b2"));

  heard.clear();
  EXPECT_THROW(await(db->transaction([&](SqlExecutor& tx) -> QCoro::Task<int> {
                 co_await tx.insert(db->books(), minimalBook(QStringLiteral("b4")));
                 // A nested failure rolls back only its savepoint.
                 try {
                   // A transaction inside a transaction becomes a savepoint. The error has to be
                   // caught in the outer body, or it would end the outer transaction as well.
                   co_await tx.transaction([&](SqlExecutor& inner) -> QCoro::Task<void> {
                     co_await inner.insert(db->books(), minimalBook(QStringLiteral("b5")));
                     throw std::runtime_error("inner");
                   });
                 } catch (const std::runtime_error&) {
                 }
                 // b1, b2 and b3 from before, plus b4; b5 went with the savepoint.
                 EXPECT_EQ((co_await tx.select(db->books())).size(), 4u);
                 throw std::runtime_error("outer");
               })),
               std::runtime_error);
  // b4 was really inserted for a while, but the notice of a write that is rolled back is dropped
  // with it.
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(await(db->select(db->books())).size(), 3u);
  const int answer = await(db->transaction([](SqlExecutor&) -> QCoro::Task<int> { co_return 42; }));
  EXPECT_EQ(answer, 42);
}

TEST(Database, BatchesRunAsOneUnit) {
  auto db = memoryDatabase();
  Batch good;
  good.insertAll(db->books(), std::vector{minimalBook(QStringLiteral("b1")), minimalBook(QStringLiteral("b2"))});
  // b1 is already there from the line above. This form updates the row where a plain insert would
  // fail, so the count stays at 2.
  good.insertAllOnConflictUpdate(db->books(), std::vector{minimalBook(QStringLiteral("b1"))});
  await(db->batch(good));
  EXPECT_EQ(await(db->select(db->books())).size(), 2u);

  Batch bad;
  bad.insert(db->books(), minimalBook(QStringLiteral("b3")));
  bad.insert(db->books(), minimalBook(QStringLiteral("b1")));  // key conflict
  EXPECT_THROW(await(db->batch(bad)), SqliteException);
  // b3 went in before the conflict and had to be taken back, since the count has not grown.
  EXPECT_EQ(await(db->select(db->books())).size(), 2u);
}

// Compares both name and kind, so a table reported with one kind does not count as heard of with
// another.
bool heardOf(const TableUpdates& updates, const char* table, UpdateKind kind) {
  return std::find(updates.begin(), updates.end(), TableUpdate{QString::fromLatin1(table), kind}) != updates.end();
}

TEST(Database, DeletesWidenToTheTablesThatReferToThem) {
  auto db = memoryDatabase();
  await(db->customSelect(QStringLiteral("SELECT 1")));
  // Keeps one entry per notification. The checks below pick entries by position, so each write in
  // this test has to produce exactly one, in order.
  std::vector<TableUpdates> heard;
  db->changes().subscribe([&](const TableUpdates& u) { heard.push_back(u); });

  await(db->insert(db->books(), minimalBook(QStringLiteral("b1"))));
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_TRUE(heardOf(heard[0], "books", UpdateKind::insert));
  EXPECT_FALSE(heardOf(heard[0], "bookmarks", UpdateKind::remove));

  // The test adds no bookmarks, notes or chapters. The extra entries come from rules between
  // tables, not from rows that were really removed.
  await(db->deleteWhere(db->books(), Where{QStringLiteral("\"id\" = ?"), {QStringLiteral("b1")}}));
  for (const char* table : {"bookmarks", "notes", "book_word_counts", "book_characters", "character_relationships",
                            "book_chapters", "audiobookshelf_progress_sync"}) {
    EXPECT_TRUE(heardOf(heard[1], table, UpdateKind::remove)) << table;
  }
  // Import jobs hang on the server and not on the book, as the server notice further down shows.
  EXPECT_FALSE(heardOf(heard[1], "audiobookshelf_import_jobs", UpdateKind::remove));

  await(db->customUpdate(QStringLiteral("DELETE FROM audio_sources"), {}, {{QStringLiteral("audio_sources"), UpdateKind::remove}}));
  // Books and chapters outlast their audio source, so its removal is passed on to them as an
  // update and not as a removal.
  EXPECT_TRUE(heardOf(heard[2], "books", UpdateKind::update));
  EXPECT_TRUE(heardOf(heard[2], "book_chapters", UpdateKind::update));
  EXPECT_FALSE(heardOf(heard[2], "books", UpdateKind::remove));

  // Reported without its kind, a write matches every rule of its table.
  db->notifyUpdates({{QStringLiteral("audiobookshelf_servers"), UpdateKind::any}});
  EXPECT_TRUE(heardOf(heard[3], "audiobookshelf_import_jobs", UpdateKind::remove));
  EXPECT_TRUE(heardOf(heard[3], "audiobookshelf_progress_sync", UpdateKind::remove));

  // Hand-written SQL is heard of without being declared, trigger writes included.
  await(db->customStatement(QStringLiteral("INSERT INTO desktop_jobs(id, desktop_id, kind, origin, state, created_at, updated_at) VALUES('j', 'd', 'k', 'o', 's', 0, 0)")));
  EXPECT_TRUE(heardOf(heard[4], "desktop_jobs", UpdateKind::insert));
}

TEST(Database, WatchesRunAgainOnWritesToTheirTables) {
  auto db = memoryDatabase();
  auto watch = db->watchSelect(db->books());
  std::vector<size_t> seen;
  QObject context;
  watch->listen(&context, [&](const std::vector<Book>& books) { seen.push_back(books.size()); });
  EXPECT_TRUE(QTest::qWaitFor([&] { return !seen.empty(); }, 2000));
  // Settles the first result before anything is written, so that the later counts can be tied to
  // the writes.
  EXPECT_EQ(seen, std::vector<size_t>{0});

  await(db->insert(db->books(), minimalBook(QStringLiteral("b1"))));
  await(db->insert(db->pairedDesktops(), PairedDesktopsCompanion{.id = QStringLiteral("d"), .name = QStringLiteral("n"),
                                                                  .platform = QStringLiteral("p"), .fpSpkiSha256 = QStringLiteral("f"),
                                                                  .pairId = QStringLiteral("x"), .createdAt = QDateTime::currentDateTime()}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return seen.size() >= 2; }, 2000));
  // The write to paired_desktops added no entry, because this watch covers only the books table.
  EXPECT_EQ(seen, (std::vector<size_t>{0, 1}));
  // A chapter delete of a deleted book reaches a chapter watcher through the rules.
  auto chapters = db->watch<int>({QStringLiteral("book_chapters")}, [] () -> QCoro::Task<int> { co_return 0; });
  int runs = 0;
  chapters->listen(nullptr, [&](int) { ++runs; });
  // An empty condition deletes every book.
  await(db->deleteWhere(db->books(), Where{}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return runs >= 2 && seen.size() >= 3; }, 2000));
  // One first run and one for the delete. The result was 0 both times, so a repeated value is
  // delivered too.
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(seen.back(), 0u);
}

TEST(Database, AListenerThatComesAfterAFailedRunHearsOfTheFailure) {
  auto db = memoryDatabase();
  auto watch = db->watch<int>({QStringLiteral("books")}, [&]() -> QCoro::Task<int> {
    co_await db->customSelect(QStringLiteral("SELECT * FROM no_such_table"));
    co_return 1;
  });
  // Statements run in order, so the watch's first run has failed once this returns.
  await(db->customSelect(QStringLiteral("SELECT 1")));
  int failures = 0;
  // The failure happened before there was a listener. The watch keeps it and hands it to the error
  // callback of the one that joins now.
  watch->listen(nullptr, [](int) {}, [&](const std::exception_ptr&) { ++failures; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return failures == 1; }, 2000));
  EXPECT_FALSE(watch->latest().has_value());
}

// A database at the current version whose paired_desktops row holds `stamp`.
QString fileWithPeerStamp(const QTemporaryDir& dir, const QString& name, const std::vector<qint64>& stamps) {
  const QString path = dir.filePath(name);
  {
    // The inner block closes the database before the path is returned, so the test that opens it
    // again goes through the whole opening sequence with the rows in place.
    auto db = std::make_unique<AppDatabase>(std::make_unique<InlineConnection>(path));
    int n = 0;
    for (qint64 stamp : stamps) {
      // Writes the stamps straight into the table, past the clock, so that even one the clock
      // would refuse can be stored. The ids count up from d0.
      await(db->insert(db->pairedDesktops(),
                       PairedDesktopsCompanion{.id = QStringLiteral("d%1").arg(n++), .name = QStringLiteral("PC"), .platform = QStringLiteral("windows"),
                                               .fpSpkiSha256 = QStringLiteral("fp"), .pairId = QStringLiteral("p"),
                                               .lastPeerStampMs = stamp, .createdAt = QDateTime::currentDateTime()}));
    }
  }
  return path;
}

TEST(DatabaseClock, OpeningSeedsTheClockAndAcceptedStampsAreWrittenBack) {
  test::ScratchDir dir;
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  const QString path = fileWithPeerStamp(dir, QStringLiteral("a.sqlite"), {now - 60000, now - 1000});
  auto db = std::make_unique<AppDatabase>(std::make_unique<InlineConnection>(path));
  // Building the object does not open the file yet; the hook arrives with the opening sequence.
  EXPECT_FALSE(db->clock().onPeerStamp);
  await(db->customSelect(QStringLiteral("SELECT 1")));
  EXPECT_EQ(db->clock().lastPeerStampMs(), now - 60000);  // the first row only
  ASSERT_TRUE(db->clock().onPeerStamp);

  // Newer than the loaded stamp, by 30 seconds against 60 seconds ago, so the clock takes it and
  // passes it on to be written.
  db->clock().observePeer(now - 30000);
  db->clock().observePeer(now - 40000);  // older: ignored, never written
  // observePeer returns before the write is done, so the row is read again until the new stamp
  // shows.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    return await(db->selectFirst(db->pairedDesktops())).value().lastPeerStampMs == now - 30000;
  }, 2000));
  const auto rows = await(db->select(db->pairedDesktops(), Query{{}, QStringLiteral("rowid"), {}, {}}));
  EXPECT_EQ(rows[0].lastPeerStampMs, now - 30000);
  // The second row is left alone: only the row that the clock was loaded from is written back.
  EXPECT_EQ(rows[1].lastPeerStampMs, now - 1000);

  // The stored stamp never moves back.
  EXPECT_EQ(await(db->desktopSyncDao().setLastPeerStampMs(QStringLiteral("d0"), now - 50000)), 0);
  // The result is the number of rows changed. The stored stamp is now - 30000, so now - 50000
  // changes none and now - 20000 changes one; an unknown id changes none either.
  EXPECT_EQ(await(db->desktopSyncDao().setLastPeerStampMs(QStringLiteral("d0"), now - 20000)), 1);
  EXPECT_EQ(await(db->desktopSyncDao().setLastPeerStampMs(QStringLiteral("missing"), now)), 0);
}

TEST(DatabaseClock, AStampFarAheadIsIgnoredButTheHookIsInstalled) {
  test::ScratchDir dir;
  // Two days ahead, in milliseconds: 2 * 86,400,000 = 172,800,000.
  const qint64 ahead = QDateTime::currentMSecsSinceEpoch() + 2 * 86'400'000LL;
  const QString path = fileWithPeerStamp(dir, QStringLiteral("ahead.sqlite"), {ahead});
  auto db = std::make_unique<AppDatabase>(std::make_unique<InlineConnection>(path));
  await(db->customSelect(QStringLiteral("SELECT 1")));
  EXPECT_EQ(db->clock().lastPeerStampMs(), 0);
  // Refusing the stored stamp does not end the opening step, so stamps accepted later can still be
  // written back.
  EXPECT_TRUE(db->clock().onPeerStamp);
}

TEST(DatabaseClock, WithoutPairedDesktopsStampsStayInMemory) {
  auto db = memoryDatabase();
  await(db->customSelect(QStringLiteral("SELECT 1")));
  db->clock().observePeer(QDateTime::currentMSecsSinceEpoch() - 5);
  EXPECT_GT(db->clock().lastPeerStampMs(), 0);
  // The write-back adds no row of its own, so with no desktop paired the stamp is held by the
  // clock alone.
  EXPECT_TRUE(await(db->select(db->pairedDesktops())).empty());
}

TEST(DateStr, WritesTheLocalDayWithPaddedMonthAndDay) {
  // The first, a middle and the last millisecond of one day must all give the same key.
  for (const QTime& t : {QTime(0, 0), QTime(12, 30), QTime(23, 59, 59, 999)}) {
    EXPECT_EQ(dateStr(QDateTime(QDate(2024, 3, 7), t, Qt::LocalTime)), QStringLiteral("2024-03-07"));
  }
  // Only month and day are padded to two digits; a year below 1000 keeps its three.
  EXPECT_EQ(dateStr(QDateTime(QDate(999, 3, 7), QTime(8, 0), Qt::LocalTime)), QStringLiteral("999-03-07"));
  // The date is taken as the value carries it, without conversion: in a zone an hour ahead of UTC
  // it would already be 1 January.
  EXPECT_EQ(dateStr(QDateTime(QDate(2024, 12, 31), QTime(23, 0), Qt::UTC)), QStringLiteral("2024-12-31"));
}

}  // namespace
}  // namespace vn::db

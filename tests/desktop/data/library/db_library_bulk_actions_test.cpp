// The bulk actions over a real library database file, a real books folder,
// the real deletion service and the freedesktop trash under a private data
// home: distinct ids, deletes with and without the trash, shared files,
// finishing and unfinishing, and the transcription skip rules.
#include "desktop/data/library/db_library_bulk_actions.h"

#include "desktop/data/library/file_health_index.h"
#include "desktop/data/library/file_relinker.h"
#include "desktop/data/library/library_providers.h"
#include "desktop/data/repositories/library_models.h"
#include "desktop/platform/trash/trash_service.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/storage/book_lifecycle_lock.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/new_library_file.h"
#include "tests/support/scoped_env.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vn::desktoplibrary {
namespace {

using test::await;

// Checks the bulk actions by what they leave behind in the database, on disk and in the trash. A
// test adds sources, books and chapters through the fixture, takes a working set of parts, may
// swap one of them for a failing one, and builds the actions from it. Each run returns one item
// per distinct id in the order asked, with an outcome or a skip reason, which is then compared
// with the rows and files. All tests of the fixture share its helpers but get their own temporary
// folder and database.
const QDateTime kAdded = QDateTime::fromSecsSinceEpoch(1714557600);

// Stands in for the transcription queue. It runs no job and only records the order of start and
// cancel calls, so a test can prove that a skipped book never reached the queue.
class FakeJobs : public repositories::TranscriptionService {
 public:
  using JobStream = services::ValueStream<std::optional<repositories::TranscriptionJob>>;
  bool isAvailable = true;
  QStringList calls;
  // Id of the one book whose start is refused; null by default, which matches no book used here.
  QString failing;
  bool available() const override { return isAvailable; }
  std::optional<QString> unavailableReason() const override { return std::nullopt; }
  std::shared_ptr<JobStream> watchActive() override { return std::make_shared<JobStream>(); }
  std::shared_ptr<JobStream> watch(const QString&) override { return std::make_shared<JobStream>(); }
  QCoro::Task<void> start(QString bookId) override {
    calls << "start:" + bookId;
    // The call is recorded before the throw, so a refused book still shows up in calls.
    if (bookId == failing) throw std::runtime_error("queue refused");
    co_return;
  }
  QCoro::Task<void> cancel(QString bookId) override {
    calls << "cancel:" + bookId;
    co_return;
  }
};

// The defaults describe a ready, unfinished book of one minute, so a test names only what matters
// to it. Designated initialisers must follow the order of declaration, so moving a field breaks
// the callers.
struct NewBook {
  QString id;
  QString importState = QStringLiteral("ready");
  bool finished = false;
  bool transcriptReady = false;
  qint64 positionMs = 0;
  qint64 durationMs = 60'000;
};

// Builds a library whose database, books folder, user music and trash all lie in one temporary
// folder. Files under books count as the library's own copies, those under music as the user's.
class BulkActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath("books"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("music/CD1"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("data"));
    // The home trash on the same volume as the files.
    env.set("HOME", dir.path().toUtf8());
    // The freedesktop trash lies in Trash below this folder, which is where inTrash looks. Without
    // it a test run would fill the real user's trash.
    env.set("XDG_DATA_HOME", dir.filePath("data").toUtf8());
    database = vn::test::openNewLibrary(dir.filePath("library.sqlite"));
    // An aliasing pointer: it points at the DAO inside the database but shares ownership of the
    // whole database, so the DAO cannot outlive it.
    dao = std::shared_ptr<db::BookDao>(database, &database->bookDao());
    library::BookDeletionService::Hooks hooks;
    const QString books = booksFolder();
    hooks.booksDirectory = [books]() -> QCoro::Task<QString> { co_return books; };
    hooks.locks = std::make_shared<storage::BookLifecycleLock>();
    // Fills the deletion service's callbacks that these tests do not look at.
    const auto nothing = [](QString) -> QCoro::Task<void> { co_return; };
    deletion = std::make_shared<library::BookDeletionService>(dao, nothing, database, nothing, hooks);
    health = std::make_shared<FileHealthIndex>(database.get(), FileHealthIndex::ExistsProbe{},
                                               [](const QString& s) { return s; });
  }

  QString booksFolder() const { return dir.filePath("books"); }

  // Returns a fresh set by value, so a test can replace a single part without touching the fixture
  // or other action objects.
  DbLibraryBulkActions::Parts parts() {
    DbLibraryBulkActions::Parts p;
    p.database = database;
    std::shared_ptr<library::BookDeletionService> service = deletion;
    // The lambda holds its own reference to the service, so the part stays valid wherever it is
    // copied.
    p.deleteBook = [service](QString id) { return service->deleteBook(std::move(id)); };
    p.fileHealth = health;
    p.moveToTrash = [](QStringList paths) { return trash::DesktopTrashService().moveToTrash(std::move(paths)); };
    p.narrators = narrators;
    // Throws for every book after noting it. Every deletion through these parts therefore also
    // shows that a player failure does not stop it.
    p.unloadIfPlaying = [this](QString id) {
      unloaded << id;
      throw std::runtime_error("player gone");
    };
    p.transcription = jobs;
    const QString books = booksFolder();
    p.booksFolder = [books] { return books; };
    return p;
  }
  std::shared_ptr<DbLibraryBulkActions> actions(DbLibraryBulkActions::Parts p) {
    return std::make_shared<DbLibraryBulkActions>(std::move(p));
  }
  std::shared_ptr<DbLibraryBulkActions> actions() { return actions(parts()); }

  // Builds the row without writing it, so that addBook and the batch in addBooks produce the same
  // data.
  static db::BooksCompanion bookRow(const NewBook& b, std::optional<QString> sourceId = std::nullopt) {
    db::BooksCompanion::InsertOptions o;
    o.audioSourceId = sourceId;
    o.audioImportState = b.importState;
    o.transcriptReady = b.transcriptReady;
    o.lastPositionMs = b.positionMs;
    // Left unset for an unfinished book; the exact day does not matter, only that there is one.
    if (b.finished) o.finishedAt = std::optional<QDateTime>(kAdded.addDays(3));
    return db::BooksCompanion::insert(b.id, "Title " + b.id, b.id + ".mp3", b.durationMs, kAdded, o);
  }
  void addBook(const NewBook& b, std::optional<QString> sourceId = std::nullopt) {
    await(database->insert(database->books(), bookRow(b, std::move(sourceId))));
  }
  // Many books in one write, so the file is synced once.
  void addBooks(const std::vector<NewBook>& books) {
    db::Batch batch;
    for (const NewBook& b : books) batch.insert(database->books(), bookRow(b));
    await(database->batch(std::move(batch)));
  }
  // The chapter id is made from the book id and the index, so one book must not use an index
  // twice.
  void addChapter(const QString& bookId, int index, std::optional<QString> sourceId, qint64 durationMs,
                  qint64 positionMs = 0, bool completed = false) {
    db::BookChaptersCompanion::InsertOptions c;
    c.audioSourceId = sourceId;
    c.chapterId = bookId + "-c" + QString::number(index);
    db::BookChaptersCompanion chapter = db::BookChaptersCompanion::insert(bookId, index, "Ch", "x.mp3", durationMs, c);
    // Position and completion are set on the companion after insert() has made it, before the row
    // is written.
    chapter.lastPositionMs = positionMs;
    if (completed) chapter.completedAt = std::optional<QDateTime>(kAdded.addDays(1));
    await(database->insert(database->bookChapters(), chapter));
  }
  // The locator is stored as given and no file is created, so a source may point to a missing file
  // or not be a path at all.
  void addSource(const QString& id, const QString& locator, const QString& kind = QStringLiteral("desktop_path")) {
    await(database->insert(database->audioSourceRecords(),
                           db::AudioSourceRecordsCompanion::insert(id, kind, locator, "x.mp3", kAdded)));
  }
  // Creates a small real file outside the books folder, which makes it the user's own. A name with
  // a subfolder works only for CD1, which SetUp creates.
  QString userFile(const QString& name) {
    const QString path = dir.filePath("music/" + name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("audio");
    return path;
  }
  // Looks for the file name alone. The trash renames a file when the name is taken, so names must
  // be unique within a test.
  bool inTrash(const QString& path) const {
    return QFileInfo::exists(dir.filePath("data/Trash/files/" + QFileInfo(path).fileName()));
  }
  // Finds deleted books too, since a deletion only marks the row. An id that was never added makes
  // value() throw.
  db::Book row(const QString& id) { return await(dao->findByIdIncludingDeleted(id)).value(); }

  // Members are destroyed in reverse order, so the fixture lets go of the database before the
  // environment is restored and the folder is deleted.
  QTemporaryDir dir;
  test::ScopedEnv env;
  std::shared_ptr<db::AppDatabase> database;
  std::shared_ptr<db::BookDao> dao;
  std::shared_ptr<library::BookDeletionService> deletion;
  std::shared_ptr<FileHealthIndex> health;
  std::shared_ptr<MemoryNarratorIndex> narrators = std::make_shared<MemoryNarratorIndex>();
  std::shared_ptr<FakeJobs> jobs = std::make_shared<FakeJobs>();
  QStringList unloaded;
};

QStringList idsOf(const BulkResult& result) {
  QStringList ids;
  for (const BulkItem& item : result.items) ids << item.bookId;
  return ids;
}

TEST_F(BulkActionsTest, IdsAreDistinctUnknownOnesSkippedAndFinishingFollowsTheRow) {
  addBook({.id = "a"});
  addBook({.id = "done", .finished = true});
  addBook({.id = "copying", .importState = "importing"});
  DbLibraryBulkActions::Parts p = parts();
  int completions = 0;
  p.onCompleted = [&completions] { ++completions; };
  // Five ids give four items: the second a is dropped and the first keeps its place, while an
  // unknown id keeps an item of its own.
  const BulkResult result = await(actions(p)->markFinished({"a", "ghost", "a", "done", "copying"}));
  EXPECT_EQ(result.action, BulkAction::markFinished);
  EXPECT_EQ(idsOf(result), (QStringList{"a", "ghost", "done", "copying"}));
  EXPECT_EQ(result.items[0].outcome, BulkOutcome::done);
  EXPECT_EQ(result.items[1].skip, BulkSkip::notFound);
  EXPECT_EQ(result.items[2].skip, BulkSkip::alreadyFinished);
  // A book still being imported is skipped and its row stays untouched.
  EXPECT_EQ(result.items[3].skip, BulkSkip::notReady);
  EXPECT_TRUE(row("a").finishedAt.has_value());
  EXPECT_FALSE(row("copying").finishedAt.has_value());
  // Only a changed in this run; the three skipped books must not trigger the callback.
  EXPECT_EQ(completions, 1);
  EXPECT_TRUE(await(actions()->markFinished({})).items.empty());
}

TEST_F(BulkActionsTest, LiveBooksAreReadInChunksAcrossAllIds) {
  QStringList ids;
  std::vector<NewBook> books;
  for (int i = 0; i < 901; ++i) {
    // Padded to four digits, from b0000 to b0900, so that the text order of the ids is also their
    // number order.
    const QString id = QStringLiteral("b%1").arg(i, 4, 10, QLatin1Char('0'));
    books.push_back({.id = id, .finished = true});
    // Prepending asks for the ids in the reverse of the order in which they are stored, so a
    // result that followed the database would fail.
    ids.prepend(id);
  }
  addBooks(books);
  const BulkResult result = await(actions()->markFinished(ids));
  ASSERT_EQ(result.items.size(), 901u);
  EXPECT_EQ(idsOf(result), ids);
  // Every book is finished already, so a chunk that was not read would show up as notFound. ASSERT
  // stops at the first wrong item instead of printing hundreds.
  for (const BulkItem& item : result.items) ASSERT_EQ(item.skip, BulkSkip::alreadyFinished) << item.bookId.toStdString();
}

TEST_F(BulkActionsTest, DeletingWithoutTheTrashMovesNothingAndOwnCopiesAreNeverTrashed) {
  const QString file = userFile("kept.mp3");
  addSource("s-kept", file);
  addBook({.id = "kept"}, QStringLiteral("s-kept"));
  const QString copy = dir.filePath("books/copy.mp3");
  // The temporary QFile creates an empty file and closes it at once.
  QFile(copy).open(QIODevice::WriteOnly);
  addSource("s-copy", copy);
  addBook({.id = "copy"}, QStringLiteral("s-copy"));

  const BulkResult plain = await(actions()->deleteBooks({"kept"}, false));
  ASSERT_EQ(plain.items.size(), 1u);
  EXPECT_EQ(plain.items[0].outcome, BulkOutcome::done);
  EXPECT_TRUE(plain.items[0].trashedFiles.isEmpty());
  EXPECT_TRUE(QFile::exists(file));
  // The row is still there and only carries a deletion time, which is why row() has to look at
  // deleted books.
  EXPECT_TRUE(row("kept").deletedAt.has_value());
  // The unload was tried once and threw, yet the item above is done.
  EXPECT_EQ(unloaded, QStringList{"kept"}) << "a failing unload does not fail the item";

  const BulkResult recycled = await(actions()->deleteBooks({"copy", "kept"}, true));
  // Asking for the trash changes nothing for this book, because its only file lies in the books
  // folder.
  EXPECT_EQ(recycled.items[0].outcome, BulkOutcome::done);
  EXPECT_TRUE(recycled.items[0].trashedFiles.isEmpty()) << "the books folder's copy is the deletion service's";
  EXPECT_FALSE(inTrash(copy));
  EXPECT_EQ(recycled.items[1].skip, BulkSkip::notFound) << "already deleted";
}

TEST_F(BulkActionsTest, SharedFilesStayUntilTheLastBookOfTheRunAndWhileAnyOtherBookUsesThem) {
  const QString both = userFile("both.mp3");
  const QString keeper = userFile("CD1/01.mp3");
  addSource("s-both", both);
  addSource("s-keep", keeper);
  addBook({.id = "first"}, QStringLiteral("s-both"));
  addBook({.id = "second"});
  // second shares one file with first, which goes in the same run, and one with stays, which does
  // not.
  addChapter("second", 0, QStringLiteral("s-both"), 1000);
  addChapter("second", 1, QStringLiteral("s-keep"), 1000);
  addBook({.id = "stays"});
  addChapter("stays", 0, QStringLiteral("s-keep"), 1000);
  await(narrators->put("first", "Reader"));

  const DeletePreview preview = await(actions()->previewDelete({"first", "second", "ghost"}));
  // The unknown ghost is not counted.
  EXPECT_EQ(preview.books, 2);
  // Both books refer to files outside the books folder.
  EXPECT_EQ(preview.keptInPlace, 2);
  EXPECT_TRUE(preview.filesToTrash.isEmpty());
  // Per book in the database's order, each book's files by locator.
  EXPECT_EQ(preview.sharedFiles, (QStringList{both, keeper, both}));

  const BulkResult result = await(actions()->deleteBooks({"first", "second"}, true));
  ASSERT_EQ(result.items.size(), 2u);
  // While first is deleted, second still uses the file, so it stays.
  EXPECT_EQ(result.items[0].sharedFiles, QStringList{both});
  EXPECT_TRUE(result.items[0].trashedFiles.isEmpty());
  // By now first is gone and second is the last user, so the file goes to the trash here, although
  // the preview listed it as shared.
  EXPECT_EQ(result.items[1].trashedFiles, QStringList{both});
  EXPECT_EQ(result.items[1].sharedFiles, QStringList{keeper});
  EXPECT_FALSE(QFile::exists(both));
  EXPECT_TRUE(inTrash(both));
  EXPECT_TRUE(QFile::exists(keeper));
  // The narrator entry goes with the book, so the index keeps none for deleted ids.
  EXPECT_FALSE(narrators->narratorOf("first").has_value());
}

TEST_F(BulkActionsTest, AFailedTrashLeavesTheFilesAndTheBookIsStillDone) {
  const QString a = userFile("a.mp3");
  const QString b = userFile("b.mp3");
  addSource("s-a", a);
  addSource("s-b", b);
  addBook({.id = "x"});
  addChapter("x", 0, QStringLiteral("s-a"), 1000);
  addChapter("x", 1, QStringLiteral("s-b"), 1000);
  addBook({.id = "y"});
  addChapter("y", 0, QStringLiteral("s-b"), 1000);
  DbLibraryBulkActions::Parts p = parts();
  // Without co_await or co_return this lambda is no coroutine, so it throws from the call itself
  // before any task exists. The run has to guard the call as well as the wait.
  p.moveToTrash = [](QStringList) -> QCoro::Task<QStringList> { throw std::runtime_error("no trash here"); };
  const BulkResult thrown = await(actions(p)->deleteBooks({"x"}, true));
  ASSERT_EQ(thrown.items.size(), 1u);
  EXPECT_EQ(thrown.items[0].outcome, BulkOutcome::done);
  EXPECT_EQ(thrown.items[0].untrashedFiles, QStringList{a});
  // b.mp3 was never offered to the trash, since y still uses it; it is reported as shared, not as
  // untrashed.
  EXPECT_EQ(thrown.items[0].sharedFiles, QStringList{b});
  EXPECT_TRUE(QFile::exists(a));

  // The returned list names the files that could not be moved, so giving back all paths means that
  // none were.
  p.moveToTrash = [](QStringList paths) -> QCoro::Task<QStringList> { co_return paths; };
  const BulkResult refused = await(actions(p)->deleteBooks({"y"}, true));
  EXPECT_EQ(refused.items[0].outcome, BulkOutcome::done);
  // x was deleted above, so y is now the only user and the file is no longer shared.
  EXPECT_EQ(refused.items[0].untrashedFiles, QStringList{b});
  EXPECT_TRUE(refused.items[0].trashedFiles.isEmpty());
  EXPECT_TRUE(QFile::exists(b));
}

TEST_F(BulkActionsTest, AFailingDeletionFailsThatBookOnlyAndTheRunGoesOn) {
  addBook({.id = "a"});
  addBook({.id = "b"});
  DbLibraryBulkActions::Parts p = parts();
  std::shared_ptr<library::BookDeletionService> service = deletion;
  p.deleteBook = [service](QString id) -> QCoro::Task<library::BookDeletionResult> {
    // Thrown inside a coroutine, so the failure reaches the run through the awaited task.
    if (id == "a") throw std::runtime_error("disk full");
    library::BookDeletionResult result = co_await service->deleteBook(id);
    co_return result;
  };
  const BulkResult result = await(actions(p)->deleteBooks({"a", "b"}, false));
  // The failure is kept in the item for a, and b is still deleted after it.
  EXPECT_EQ(result.items[0].outcome, BulkOutcome::failed);
  EXPECT_EQ(result.items[1].outcome, BulkOutcome::done);
  EXPECT_EQ(result.failed(), 1);
  EXPECT_EQ(result.doneIds(), QStringList{"b"});
}

TEST_F(BulkActionsTest, KeptInPlaceCountsPersonalFilesAndSourcesOfOtherKinds) {
  const QString mine = userFile("mine.mp3");
  addSource("s-mine", mine);
  addSource("s-phone", "content://x", "content_uri");
  addSource("s-owned", dir.filePath("books/owned.mp3"));
  addBook({.id = "mine"}, QStringLiteral("s-mine"));
  addBook({.id = "phone"}, QStringLiteral("s-phone"));
  addBook({.id = "owned"}, QStringLiteral("s-owned"));
  addBook({.id = "bare"});
  const DeletePreview preview = await(actions()->previewDelete({"mine", "phone", "owned", "bare"}));
  EXPECT_EQ(preview.books, 4);
  // mine and phone count: one is a user's file, the other a source that is no desktop path. owned
  // lies in the books folder and bare has no source.
  EXPECT_EQ(preview.keptInPlace, 2);
  // Only a desktop path can go to the trash, so the content URI is left out although its book
  // counts as kept in place.
  EXPECT_EQ(preview.filesToTrash, QStringList{mine});
  EXPECT_TRUE(preview.sharedFiles.isEmpty());

  // Without a known books folder every referenced file is the user's.
  DbLibraryBulkActions::Parts p = parts();
  p.booksFolder = [] { return QString(); };
  EXPECT_EQ(await(actions(p)->previewDelete({"owned"})).filesToTrash, QStringList{dir.filePath("books/owned.mp3")});
}

// The form of the path decides, not the system the test runs on: paths with a leading slash
// compare with case, while drive letter and network share paths ignore it.
TEST_F(BulkActionsTest, PathsCompareByTheirOwnRules) {
  struct Case {
    const char* stored;
    const char* other;
    bool shared;
  } cases[] = {
      {"/music/Same/A.mp3", "/music/Same/A.mp3", true},
      {"/music/Book/A.mp3", "/music/book/a.mp3", false},
      {"C:\\Music\\A.mp3", "c:\\music\\a.mp3", true},
      {"\\\\nas\\Audio\\A.mp3", "\\\\NAS\\audio\\a.mp3", true},
  };
  // Books of earlier cases stay in the library, so each case needs its own ids, and no path may
  // match one from another case.
  int n = 0;
  for (const Case& c : cases) {
    const QString mine = QStringLiteral("m%1").arg(n);
    // The increment comes with the second name, so both books of a case carry the same number: m0
    // and t0, then m1 and t1.
    const QString theirs = QStringLiteral("t%1").arg(n++);
    // One file is one source row; spellings that differ are rows of their own.
    const bool sameRow = QString(c.stored) == QString(c.other);
    addSource("s-" + mine, c.stored);
    if (!sameRow) addSource("s-" + theirs, c.other);
    addBook({.id = mine}, "s-" + mine);
    // With equal spellings both books point to the one source row; otherwise the match has to be
    // found by comparing the paths.
    addBook({.id = theirs}, "s-" + (sameRow ? mine : theirs));
    const DeletePreview preview = await(actions()->previewDelete({mine}));
    EXPECT_EQ(preview.sharedFiles.size(), c.shared ? 1 : 0) << c.stored << " / " << c.other;
    // A file is either shared or bound for the trash, never both. None of these paths exist, so
    // the preview does not ask the disk.
    EXPECT_EQ(preview.filesToTrash.size(), c.shared ? 0 : 1) << c.stored << " / " << c.other;
  }
}

TEST_F(BulkActionsTest, UnfinishingRewindsOnlyABookParkedAtItsEnd) {
  // Chapters of 40 s and 20 s: parked from 60 000 - 5 % of 20 000 = 59 000 ms.
  struct Case {
    const char* id;
    // Position in the whole book, not in a chapter: 59 000 is 19 000 ms into the second chapter,
    // which starts at 40 000.
    qint64 position;
    bool rewound;
  } cases[] = {{"end", 59'000, true}, {"near", 58'999, false}, {"middle", 30'000, false}, {"start", 0, false}};
  QStringList ids;
  for (const Case& c : cases) {
    addBook({.id = c.id, .finished = true, .positionMs = c.position});
    // Both chapters are completed in every case, so only the book's position can decide whether to
    // rewind.
    addChapter(c.id, 0, std::nullopt, 40'000, 40'000, true);
    addChapter(c.id, 1, std::nullopt, 20'000, 19'000, true);
    ids << c.id;
  }
  // Without chapters the book's own length counts: 100 000 - 5 000.
  addBook({.id = "single", .finished = true, .positionMs = 95'000, .durationMs = 100'000});
  // Never finished, so there is nothing to undo and it must be skipped.
  addBook({.id = "open"});
  ids << "single" << "open";
  const BulkResult result = await(actions()->markUnfinished(ids));
  ASSERT_EQ(result.items.size(), 6u);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(result.items[i].outcome, BulkOutcome::done) << c.id;
    EXPECT_EQ(result.items[i].rewound, c.rewound) << c.id;
    EXPECT_FALSE(row(c.id).finishedAt.has_value()) << c.id;
    // The finished mark goes in every case, but a book stopped earlier keeps its place: near stays
    // at 58 999 while end goes to 0.
    EXPECT_EQ(row(c.id).lastPositionMs, c.rewound ? 0 : c.position) << c.id;
    const std::vector<db::BookChapter> chapters = await(dao->chaptersFor(c.id));
    EXPECT_EQ(chapters[1].lastPositionMs, c.rewound ? 0 : 19'000) << c.id;
    // Rewinding also clears the chapter's completion; without a rewind, chapters stay as they
    // were.
    EXPECT_EQ(chapters[1].completedAt.has_value(), !c.rewound) << c.id;
  }
  // 95 000 lies exactly on the limit, which is included.
  EXPECT_TRUE(result.items[4].rewound);
  EXPECT_EQ(result.items[5].skip, BulkSkip::notFinished);
}

TEST_F(BulkActionsTest, TranscriptionSkipsByReadinessFilesAndTranscripts) {
  const QString here = userFile("here.mp3");
  addSource("s-here", here);
  // The source row exists but the file was never created, so this one counts as missing.
  addSource("s-gone", dir.filePath("music/gone.mp3"));
  addBook({.id = "fresh"}, QStringLiteral("s-here"));
  addBook({.id = "ready", .transcriptReady = true}, QStringLiteral("s-here"));
  // Has a transcript and no file. The expected fileMissing shows that the file is checked before
  // the transcript.
  addBook({.id = "lost", .transcriptReady = true}, QStringLiteral("s-gone"));
  addBook({.id = "copying", .importState = "importing"});
  addBook({.id = "broken"}, QStringLiteral("s-here"));
  jobs->failing = "broken";
  const QStringList ids{"fresh", "ready", "lost", "copying", "ghost", "broken"};

  const BulkResult first = await(actions()->transcribe(ids));
  EXPECT_EQ(first.items[0].outcome, BulkOutcome::done);
  EXPECT_EQ(first.items[1].skip, BulkSkip::alreadyTranscribed);
  EXPECT_EQ(first.items[2].skip, BulkSkip::fileMissing);
  EXPECT_EQ(first.items[3].skip, BulkSkip::notReady);
  EXPECT_EQ(first.items[4].skip, BulkSkip::notFound);
  // A refused start is a failure of that book, not a skip, and does not end the run.
  EXPECT_EQ(first.items[5].outcome, BulkOutcome::failed);
  // Only the two books that passed every check reached the queue.
  EXPECT_EQ(jobs->calls, (QStringList{"start:fresh", "start:broken"}));

  // Without a retranscriber: cancel, reset, start; a ready transcript is no reason to skip.
  jobs->calls.clear();
  const BulkResult again = await(actions()->retranscribe({"ready", "lost"}));
  EXPECT_EQ(again.items[0].outcome, BulkOutcome::done);
  EXPECT_EQ(again.items[1].skip, BulkSkip::fileMissing);
  EXPECT_EQ(jobs->calls, (QStringList{"cancel:ready", "start:ready"}));
  // The reset took the ready mark away; the fake never runs a job, so nothing sets it again.
  EXPECT_FALSE(row("ready").transcriptReady);

  DbLibraryBulkActions::Parts p = parts();
  QStringList retranscribed;
  // When this part is given it takes over the whole job, so the queue gets neither a cancel nor a
  // start.
  p.retranscribe = [&retranscribed](QString id) -> QCoro::Task<void> {
    retranscribed << id;
    co_return;
  };
  jobs->calls.clear();
  EXPECT_EQ(await(actions(p)->retranscribe({"fresh"})).done(), 1);
  EXPECT_EQ(retranscribed, QStringList{"fresh"});
  EXPECT_TRUE(jobs->calls.isEmpty());
}

TEST_F(BulkActionsTest, NothingStartsWhileTranscriptionIsUnavailable) {
  addBook({.id = "a"});
  addBook({.id = "b", .transcriptReady = true});
  jobs->isAvailable = false;
  // Both actions must obey the same rule, so the second pass repeats the checks with retranscribe.
  for (const bool again : {false, true}) {
    const BulkResult result = await(again ? actions()->retranscribe({"a", "ghost", "b"})
                                          : actions()->transcribe({"a", "ghost", "b"}));
    ASSERT_EQ(result.items.size(), 3u);
    EXPECT_EQ(result.items[0].skip, BulkSkip::transcriptionUnavailable);
    // An unknown id is still reported as such, so the lookup comes before the question of
    // availability.
    EXPECT_EQ(result.items[1].skip, BulkSkip::notFound);
    // The ready transcript is not given as the reason, even for a plain transcribe.
    EXPECT_EQ(result.items[2].skip, BulkSkip::transcriptionUnavailable);
  }
  EXPECT_TRUE(jobs->calls.isEmpty());
}

TEST(LibraryBulkActionsProvider, ActsOnTheEnvironmentAndFollowsIt) {
  // No overrides: the provider has to work with the default environment.
  services::Registry registry;
  const std::shared_ptr<LibraryBulkActions> actions = registry.read(libraryBulkActionsProvider);
  ASSERT_TRUE(actions);
  const QStringList ids = await(registry.read(libraryBrowserProvider)->ids(LibraryQuery{}));
  ASSERT_FALSE(ids.isEmpty());
  const BulkResult result = await(actions->deleteBooks({ids.front()}, false));
  ASSERT_EQ(result.items.size(), 1u);
  EXPECT_EQ(result.items[0].outcome, BulkOutcome::done);
  // The browser sees the deletion, so it and the actions work on the same library.
  EXPECT_EQ(await(registry.read(libraryBrowserProvider)->ids(LibraryQuery{})).size(), ids.size() - 1);
  EXPECT_TRUE(registry.read(fileRelinkerProvider));
  registry.invalidate(libraryEnvironmentProvider);
  // The environment was invalidated, so the provider must build a new object. The local pointer
  // keeps the old one alive, so its address cannot be reused and the comparison is sound.
  EXPECT_NE(registry.read(libraryBulkActionsProvider), actions);
}

}  // namespace
}  // namespace vn::desktoplibrary

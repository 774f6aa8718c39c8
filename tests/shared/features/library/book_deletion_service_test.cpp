// Deleting books over a real database file and a real books folder: the
// tombstone transaction, the cancels, shared sources, owned files only, and
// a clean-up that stops when the book is restored.
#include <gtest/gtest.h>

#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/audio_source_dao.h"
#include "shared/core/storage/book_lifecycle_lock.h"
#include "shared/features/library/book_deletion_service.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/new_library_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace vn::library {
namespace {

using test::await;

// One constant time for the rows that addBook and addSource insert, so no result depends on the
// wall clock.
const QDateTime kAdded = QDateTime::fromSecsSinceEpoch(1714557600);

// Each test gets its own temporary folder, books subfolder and library file. The callbacks that
// service() hands to the deletion service write into calls and released, and the tests compare
// these lists to learn which steps ran and in what order.
class BookDeletionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkdir("books");
    books = dir.filePath("books");
    db = vn::test::openNewLibrary(dir.filePath("library.sqlite"));
  }

  // Fills in only the hooks a test left empty, apart from the clock, which is replaced in any
  // case. The callbacks capture the fixture by pointer, so a service must not outlive its test.
  // Without a given lock each call makes a new one, so two services built here share the database
  // but not the lifecycle lock.
  std::unique_ptr<BookDeletionService> service(BookDeletionService::Hooks hooks = {}) {
    if (!hooks.booksDirectory) hooks.booksDirectory = [this]() -> QCoro::Task<QString> { co_return QString(books); };
    if (!hooks.releaseAudioSource) {
      hooks.releaseAudioSource = [this](db::AudioSourceRecord r) -> QCoro::Task<void> {
        released << r.id;
        co_return;
      };
    }
    // The 750 ms are there on purpose: the first test expects 1,800,000,000,000 in the tombstone,
    // which shows that the time is cut to whole seconds.
    hooks.clock = [] { return QDateTime::fromMSecsSinceEpoch(1'800'000'000'750); };
    if (!hooks.locks) hooks.locks = std::make_shared<storage::BookLifecycleLock>();
    // The aliasing constructor of shared_ptr points at the DAO inside the database while sharing
    // ownership of the database itself, so the DAO can't be left without the object that contains
    // it.
    return std::make_unique<BookDeletionService>(
        std::shared_ptr<db::BookDao>(db, &db->bookDao()),
        [this](QString id) -> QCoro::Task<void> {
          // Recorded before the possible throw, so calls also lists attempts that failed.
          calls << "transcription:" + id;
          if (failTranscription) throw std::runtime_error("busy");
          co_return;
        },
        db,
        [this](QString id) -> QCoro::Task<void> {
          calls << "playback:" + id;
          // Playback fails in every test of this fixture, so each successful deletion also proves
          // that this failure doesn't stop it. The co_return below is never reached, but it makes
          // the lambda a coroutine, and the exception then comes out where the task is awaited.
          throw std::runtime_error("no player");
          co_return;
        },
        hooks);
  }

  // Adds a book and its chapter 0, both naming the same audio file and the same source. Passing no
  // source makes a managed book, whose audio lies in the books folder as, for example, m__0.mp3.
  void addBook(const QString& id, std::optional<QString> sourceId, std::optional<QString> provider = std::nullopt) {
    db::BooksCompanion::InsertOptions o;
    o.audioSourceId = sourceId;
    o.sourceProvider = provider;
    // A path in a folder that the test never creates. The first test still expects m_cover_1.jpg
    // to disappear from the books folder, so the stored folder part must not matter.
    o.coverPath = QStringLiteral("C:\\elsewhere\\") + id + "_cover_1.jpg";
    auto row = db::BooksCompanion::insert(id, "Title " + id, id + "__0.mp3", 60000, kAdded, o);
    await(db->insert(db->books(), row));
    db::BookChaptersCompanion::InsertOptions c;
    c.audioSourceId = sourceId;
    c.chapterId = id + "-c0";
    await(db->insert(db->bookChapters(), db::BookChaptersCompanion::insert(id, 0, "One", id + "__0.mp3", 60000, c)));
  }
  // Inserts the record only; a test that needs a file at the locator creates it itself.
  void addSource(const QString& id, const QString& locator) {
    await(db->insert(db->audioSourceRecords(),
                     db::AudioSourceRecordsCompanion::insert(id, "desktop_path", locator, "x.mp3", kAdded)));
  }
  // Makes a one-byte file in the books folder. A name may contain subfolders, but they must exist
  // already, hence the mkpath calls before it. The file is closed when f goes out of scope.
  QString touch(const QString& name) {
    QFile f(QDir(books).filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    return f.fileName();
  }
  // Also true for folders. It follows links, so the link test below asks isSymLink about the entry
  // instead.
  bool present(const QString& name) const { return QFileInfo::exists(QDir(books).filePath(name)); }
  // Looks up tombstones as well as live books; the result is empty only when there is no row at
  // all.
  std::optional<db::Book> row(const QString& id) { return await(db->bookDao().findByIdIncludingDeleted(id)); }

  // Declared first and therefore destroyed last, after the fixture has let go of the database
  // whose file lies in this folder.
  QTemporaryDir dir;
  QString books;
  std::shared_ptr<db::AppDatabase> db;
  QStringList calls;
  QStringList released;
  // Read when the callback runs, not when the service is built.
  bool failTranscription = false;
};

// Two of the touched names are decoys. other.transcript.json belongs to another id, and
// mm.ebook.epub begins with m and also ends in m.ebook.epub, so a loose prefix or substring match
// would wrongly take it.
TEST_F(BookDeletionTest, AManagedBookLosesItsOwnedFilesAndGetsATombstoneAndEvent) {
  addBook("m", std::nullopt, QStringLiteral("librivox"));
  for (const char* name : {"m__0.mp3", "m_cover_1.jpg", "m.0.transcript.json", "m.0.transcript.state.json",
                           "m.ebook.epub", "m.0.transcript.json.backup-12", "m.job1.ebook-sync.aligned.json",
                           "other.transcript.json", "mm.ebook.epub"}) {
    touch(name);
  }
  // A folder with nested content, so it can go only if the removal is recursive. The .prev folder
  // beside it is empty.
  QDir(books).mkpath("m.ebook.assets/img");
  touch("m.ebook.assets/img/a.png");
  QDir(books).mkpath("m.ebook.assets.prev");

  const BookDeletionResult result = await(service()->deleteBook("m"));
  EXPECT_TRUE(result.deleted);
  EXPECT_TRUE(result.warnings.isEmpty()) << result.warnings.join(",").toStdString();
  EXPECT_EQ(calls, (QStringList{"playback:m", "transcription:m"})) << "a playback failure is ignored";

  const db::Book tomb = row("m").value();
  EXPECT_EQ(tomb.deletedAt->toMSecsSinceEpoch(), 1'800'000'000'000) << "whole seconds";
  EXPECT_EQ(tomb.postImportIntent, "manual");
  EXPECT_EQ(tomb.readAlongSource, "transcript");
  EXPECT_EQ(tomb.title, "Title m") << "other columns stay";
  const auto events = await(db->customSelect("SELECT book_id, event_type, source, occurred_at FROM book_events"));
  ASSERT_EQ(events.size(), 1u);
  // The event's source is the provider given to addBook; a book without one gets local_import, as
  // the next test shows.
  EXPECT_EQ(std::get<QString>(events[0].value("source")), "librivox");
  EXPECT_EQ(std::get<qint64>(events[0].value("occurred_at")), 1'800'000'000'000);

  for (const char* gone : {"m__0.mp3", "m_cover_1.jpg", "m.0.transcript.json", "m.0.transcript.state.json",
                           "m.ebook.epub", "m.0.transcript.json.backup-12", "m.job1.ebook-sync.aligned.json",
                           "m.ebook.assets", "m.ebook.assets.prev"}) {
    EXPECT_FALSE(present(gone)) << gone;
  }
  EXPECT_TRUE(present("other.transcript.json"));
  EXPECT_TRUE(present("mm.ebook.epub"));
}

// Book r uses s1 through its own row and chapter 0, and s2 through chapter 1. Since keeper also
// uses s2, deleting r may release s1 alone.
TEST_F(BookDeletionTest, AReferencedBookKeepsTheUsersFileAndReleasesOnlyUnsharedSources) {
  const QString userFile = dir.filePath("user.mp3");
  QFile(userFile).open(QIODevice::WriteOnly);
  addSource("s1", userFile);
  addSource("s2", dir.filePath("shared.mp3"));
  addBook("r", QStringLiteral("s1"));
  addBook("keeper", QStringLiteral("s2"));
  db::BookChaptersCompanion::InsertOptions c;
  c.audioSourceId = QStringLiteral("s2");
  await(db->insert(db->bookChapters(), db::BookChaptersCompanion::insert("r", 1, "Two", "shared.mp3", 1000, c)));
  touch("r__0.mp3");  // same name as the user's file, but the book plays from its source

  const BookDeletionResult result = await(service()->deleteBook("r"));
  EXPECT_TRUE(result.deleted);
  // One entry, although both the book row and chapter 0 name s1.
  EXPECT_EQ(released, QStringList{"s1"});
  EXPECT_FALSE(await(db->bookDao().audioSources().findAudioSource("s1")).has_value());
  EXPECT_TRUE(await(db->bookDao().audioSources().findAudioSource("s2")).has_value()) << "still used by another book";
  EXPECT_TRUE(QFileInfo::exists(userFile));
  EXPECT_TRUE(present("r__0.mp3"));
  const auto events = await(db->customSelect("SELECT source FROM book_events"));
  EXPECT_EQ(std::get<QString>(events[0].value("source")), "local_import");
}

TEST_F(BookDeletionTest, TwiceAtOnceIsOneDeletionAndLaterNothing) {
  addBook("b", std::nullopt);
  auto s = service();
  // Both calls are made before either is awaited, so the second meets a deletion that is still
  // running and has to share its result instead of starting another.
  auto first = s->deleteBook("b");
  auto second = s->deleteBook("b");
  const BookDeletionResult a = await(std::move(first));
  const BookDeletionResult b = await(std::move(second));
  EXPECT_TRUE(a.deleted);
  EXPECT_EQ(a, b);
  EXPECT_EQ(calls.count("transcription:b"), 1);
  // The row is a tombstone by now, and that counts as nothing to delete, just like an id that was
  // never added.
  EXPECT_FALSE(await(s->deleteBook("b")).deleted);
  EXPECT_FALSE(await(s->deleteBook("never-added")).deleted);
  EXPECT_EQ(calls.count("transcription:b"), 1) << "nothing stopped for a missing book";
}

// Unlike playback, a failing transcription cancel ends the deletion: the error reaches the caller
// and no tombstone is written.
TEST_F(BookDeletionTest, ACancelFailureKeepsTheBookLive) {
  addBook("b", std::nullopt);
  failTranscription = true;
  EXPECT_THROW(await(service()->deleteBook("b")), std::runtime_error);
  EXPECT_FALSE(row("b")->deletedAt.has_value());
}

TEST_F(BookDeletionTest, CancelsRunInOrderAndAMissingFolderIsAStorageWarning) {
  addBook("b", std::nullopt);
  BookDeletionService::Hooks hooks;
  hooks.cancelEbookAlignment = [this](QString id) -> QCoro::Task<void> {
    calls << "alignment:" + id;
    co_return;
  };
  hooks.cancelDesktopJobs = [this](QString id) -> QCoro::Task<void> {
    calls << "phone:" + id;
    co_return;
  };
  hooks.onDeleted = [this](QString id) -> QCoro::Task<void> {
    calls << "refresh:" + id;
    co_return;
  };
  // The folder is needed only for removing files, so this failure becomes the warning "storage"
  // while the book still counts as deleted and onDeleted still runs last.
  hooks.booksDirectory = []() -> QCoro::Task<QString> {
    throw std::runtime_error("no folder");
    co_return QString();
  };
  const BookDeletionResult result = await(service(hooks)->deleteBook("b"));
  EXPECT_TRUE(result.deleted);
  EXPECT_EQ(result.warnings, QStringList{"storage"});
  EXPECT_EQ(calls, (QStringList{"playback:b", "transcription:b", "alignment:b", "phone:b", "refresh:b"}));
}

TEST_F(BookDeletionTest, ARestoredTombstoneKeepsItsRemainingFiles) {
  addBook("b", std::nullopt);
  touch("b__0.mp3");
  touch("b.transcript.json");
  auto s = service();
  ASSERT_TRUE(await(s->deleteBook("b")).deleted);
  // The deletion above removed this file; it is put back so that the second clean-up has something
  // it could remove.
  touch("b__0.mp3");
  await(db->customStatement("UPDATE books SET deleted_at = NULL WHERE id = 'b'"));
  const auto tomb = row("b").value();
  // The last argument is the deletion time the clean-up expects to find in the row. The row now
  // holds NULL instead of that time, so the clean-up stops without touching a file and reports no
  // warning.
  EXPECT_TRUE(await(s->cleanupOwnedFiles(tomb, {}, 1'800'000'000'000)).isEmpty());
  EXPECT_TRUE(present("b__0.mp3")) << "restored: nothing removed";
}

TEST_F(BookDeletionTest, StoredPathsAndIdsNeverReachOutsideTheBooksFolder) {
  QFile(dir.filePath("victim.jpg")).open(QIODevice::WriteOnly);
  addBook("b", std::nullopt);
  // From the books folder this path leads to victim.jpg one level up. Two files of that name
  // exist, one outside and one inside, to show which one the deletion takes.
  await(db->customStatement("UPDATE books SET cover_path = '../victim.jpg' WHERE id = 'b'"));
  touch("victim.jpg");  // the same name inside the books folder
  const db::Book book = row("b").value();
  ASSERT_TRUE(await(service()->deleteBook("b")).deleted);
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("victim.jpg")));
  EXPECT_FALSE(present("victim.jpg")) << "only the file of that name inside the books folder";

  // An id that climbs out of the folder names nothing.
  db::Book climbing = book;
  climbing.id = "../victim";
  // The row gets the climbing id too, and its real deletion time is passed below. Otherwise the
  // clean-up could stop because no matching tombstone exists, and the check on the id would prove
  // nothing.
  await(db->customStatement("UPDATE books SET id = '../victim' WHERE id = 'b'"));
  // This is where "../victim" plus ".ebook.assets" would lead from the books folder.
  QDir(dir.path()).mkdir("victim.ebook.assets");
  await(service()->cleanupOwnedFiles(climbing, {}, row("../victim")->deletedAt->toMSecsSinceEpoch()));
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("victim.ebook.assets")));

  // A link among the book's files goes as an entry; what it points at stays.
  addBook("c", std::nullopt);
  const QString link = QDir(books).filePath("c.chapters.json");
  ASSERT_TRUE(QFile::link(dir.filePath("victim.jpg"), link));
  ASSERT_TRUE(await(service()->deleteBook("c")).deleted);
  // Asks about the entry itself. A check that follows the link would also say "gone" for a link
  // left dangling after its target was removed.
  EXPECT_FALSE(QFileInfo(link).isSymLink());
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("victim.jpg")));
}

}  // namespace
}  // namespace vn::library

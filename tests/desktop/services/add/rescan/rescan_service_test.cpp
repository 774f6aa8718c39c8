// The rescan over a real folder of ffmpeg-made files, the real scanner, a
// real SQLite library and a real index file: moved files found again, known
// and new books, and a missing folder.
#include "desktop/services/add/rescan/rescan_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "shared/core/audio/audio_source_resolver.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/connection/connection.h"
#include "shared/core/db/daos/audio_source_dao.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/db/daos/book_import_dao.h"
#include "tests/support/audio/audio_fixtures.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/fixed_paths.h"
#include "tests/support/data_folder/new_library_file.h"

namespace vn::rescan {
namespace {

using importindex::LibraryRoot;
using importscanner::ScanMode;
using vn::test::await;

// Changes files on disk between storing a book and rescanning its folder, then compares the
// result, the library rows and the index. A book is stored with the fingerprint of its file, so
// addBook has to run while the file is still at its first place; only then do the tests move,
// replace or delete it. The rescan meets the same contents at a new path and is expected to point
// the stored source there. Service, index and library are shared by the steps of one test and
// built anew for the next.
const QDateTime kAdded = QDateTime::fromSecsSinceEpoch(1714557600);

class RescanServiceTest : public ::testing::Test {
 protected:
  // The order is fixed: the index takes the library's book DAO, and the service takes library,
  // scanner and index. The root folder is made too, so a rescan of it does not count as missing.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    const QString file = dir_.filePath("library.sqlite");
    db_ = vn::test::openNewLibraryOnWorker(file);
    index_ = std::make_unique<importindex::ImportIndex>(db_->bookDao(),
                                                        [this] { return dir_.filePath("import-index.json"); });
    service_ = std::make_unique<RescanService>(*db_, scanner_, *index_);
    QDir().mkpath(root());
  }
  // The library is closed, and the close awaited, while the temporary folder still exists, since
  // members are destroyed after TearDown.
  void TearDown() override { await(db_->close()); }

  QString root() const { return dir_.filePath("root"); }
  // Tone and length shape the contents, so files meant to be different get different values, and
  // files meant to be twins are copied instead.
  QString make(const QString& relative, int ms, int hz = 440) {
    const QString path = root() + "/" + relative;
    QDir().mkpath(QFileInfo(path).path());
    vn::test::makeSineFile(path, ms, hz);
    return path;
  }
  // A book playing one file kept in place, with its source fingerprint.
  void addBook(const QString& id, const QString& path, bool deleted = false) {
    const QFileInfo info(path);
    db::AudioSourceRecordsCompanion::InsertOptions sourceOptions;
    sourceOptions.sizeBytes = info.size();
    // The revision is the modification time in milliseconds, written as text. The first test
    // expects the same form after a move.
    sourceOptions.revision = std::optional<QString>(QString::number(info.lastModified().toMSecsSinceEpoch()));
    const std::optional<QString> fingerprint = await(audio::AudioSourceResolver::fingerprintFile(path));
    // A failed ASSERT leaves addBook and not the calling test, and it compiles only because the
    // function returns void.
    ASSERT_TRUE(fingerprint.has_value());
    ASSERT_TRUE(fingerprint->startsWith("reference-v2:"));
    sourceOptions.fingerprint = fingerprint;
    const auto source =
        db::AudioSourceRecordsCompanion::insert(id + "-s0", "desktop_path", path, info.fileName(), kAdded, sourceOptions);
    db::BookChaptersCompanion::InsertOptions chapterOptions;
    // One id ties the rows together: for book "b1", both the chapter and the book name the source
    // "b1-s0".
    chapterOptions.audioSourceId = id + "-s0";
    const auto chapter = db::BookChaptersCompanion::insert(id, 0, "One", info.fileName(), 1000, chapterOptions);
    db::BooksCompanion::InsertOptions options;
    options.audioSourceId = std::optional<QString>(id + "-s0");
    if (deleted) options.deletedAt = std::optional<QDateTime>(kAdded);
    await(db_->bookDao().imports().insertReferencedBook(db::BooksCompanion::insert(id, "Book " + id, path, 1000,
                                                                                   kAdded, options),
                                              {chapter}, {source}));
  }
  // The lookup is dereferenced at once, so the id must be one that addBook has stored, such as
  // "b1-s0".
  db::AudioSourceRecord source(const QString& id) { return *await(db_->bookDao().audioSources().findAudioSource(id)); }

  // First in the list because the scanner's initializer takes its path. Destruction runs from the
  // bottom up: the service goes before the index and scanner it was built on, and the folder goes
  // last.
  QTemporaryDir dir_;
  std::shared_ptr<db::AppDatabase> db_;
  importscanner::ImportScanner scanner_{importscanner::ioScanFileSystemOf(vn::test::pathsIn(dir_.filePath("support")))};
  std::unique_ptr<importindex::ImportIndex> index_;
  std::unique_ptr<RescanService> service_;
};

TEST_F(RescanServiceTest, AMovedFileIsFoundAgainAndItsBookIsKnown) {
  const QString before = make("A/One/01.mp3", 400);
  addBook("b1", before);
  make("New/Fresh/01.mp3", 300, 660);
  const QString after = root() + "/B/One/01.mp3";
  QDir().mkpath(QFileInfo(after).path());
  // Renaming leaves the contents alone, so the fingerprint stored for b1 still fits the file at
  // its new path.
  ASSERT_TRUE(QFile::rename(before, after));
  QDir(root() + "/A").removeRecursively();
  const RescanResult result = await(service_->rescan({root(), ScanMode::library, std::nullopt}));
  EXPECT_FALSE(result.rootMissing);
  EXPECT_EQ(result.healedFiles, 1);
  // The rescan that repairs the source also counts its book as known, which leaves only the fresh
  // file as a candidate.
  EXPECT_EQ(result.alreadyKnown, 1);
  ASSERT_EQ(result.candidates.size(), 1u);
  EXPECT_EQ(result.candidates[0].audio[0].path, root() + "/New/Fresh/01.mp3");
  const db::AudioSourceRecord healed = source("b1-s0");
  EXPECT_EQ(healed.locator, after);
  EXPECT_EQ(healed.accessState, "available");
  // The revision has to describe the file now in use, so it is compared with the time read from
  // the new path.
  EXPECT_EQ(healed.revision, QString::number(QFileInfo(after).lastModified().toMSecsSinceEpoch()));
  EXPECT_EQ(index_->entryFor(after)->bookId, "b1");
  // The test never remembers a root itself; the finished rescan has entered it together with the
  // time of the scan.
  ASSERT_EQ(index_->roots().size(), 1u);
  EXPECT_EQ(index_->roots()[0].path, root());
  EXPECT_TRUE(index_->roots()[0].lastScanMs.has_value());
  EXPECT_TRUE(QFile::exists(dir_.filePath("import-index.json")));
  // Nothing changed since: no candidates, nothing healed, every book known.
  const RescanResult again = await(service_->rescan({root(), ScanMode::library, std::nullopt}));
  // The stored path now leads to an existing file, so there is nothing left to repair.
  EXPECT_EQ(again.healedFiles, 0);
  EXPECT_EQ(again.alreadyKnown, 1);
  EXPECT_EQ(again.candidates.size(), 1u);  // the fresh book was never added
}

TEST_F(RescanServiceTest, TwinSourcesHealFromTwoFilesAndDeletedOrChangedOnesNot) {
  const QString first = make("A/1/x.mp3", 400);
  const QString second = root() + "/A/2/x.mp3";
  QDir().mkpath(QFileInfo(second).path());
  // A copy has the same bytes, so t1 and t2 are stored with one and the same fingerprint.
  ASSERT_TRUE(QFile::copy(first, second));
  addBook("t1", first);
  addBook("t2", second);
  const QString dead = make("D/d.mp3", 500, 880);
  addBook("dead", dead, true);
  const QString grown = make("G/g.mp3", 600, 990);
  addBook("grown", grown);
  // Move everything into new folders; the grown file also gets longer.
  QDir().mkpath(root() + "/M/1");
  QDir().mkpath(root() + "/M/2");
  QDir().mkpath(root() + "/M/3");
  QDir().mkpath(root() + "/M/4");
  ASSERT_TRUE(QFile::rename(first, root() + "/M/1/x.mp3"));
  ASSERT_TRUE(QFile::rename(second, root() + "/M/2/x.mp3"));
  ASSERT_TRUE(QFile::rename(dead, root() + "/M/3/d.mp3"));
  QFile::remove(grown);
  // 900 ms replace the 600 ms that were fingerprinted, at the same 990 Hz. The name is the same
  // but the contents are not, so the file must not be taken for the old one.
  vn::test::makeSineFile(root() + "/M/4/g.mp3", 900, 990);
  QDir(root() + "/A").removeRecursively();
  QDir(root() + "/D").removeRecursively();
  QDir(root() + "/G").removeRecursively();
  const RescanResult result = await(service_->rescan({root(), ScanMode::library, std::nullopt}));
  EXPECT_EQ(result.healedFiles, 2);
  const QSet<QString> locators{source("t1-s0").locator, source("t2-s0").locator};
  // Nothing in the contents tells the twins apart, so either may get either file. What must not
  // happen is that both take the same one: the set would then hold one path and differ from the
  // expected two.
  EXPECT_EQ(locators, (QSet<QString>{root() + "/M/1/x.mp3", root() + "/M/2/x.mp3"}));
  // The matching file does lie in M/3, but a deleted book keeps its old path.
  EXPECT_EQ(source("dead-s0").locator, dead);
  EXPECT_EQ(source("grown-s0").locator, grown);
}

TEST_F(RescanServiceTest, AMissingFolderLeavesTheRootAlone) {
  index_->rememberRoot(dir_.filePath("gone"), ScanMode::authors);
  // Taken after the root was remembered, so any change that the failed rescan made to the entry
  // would show in the comparison.
  const std::vector<LibraryRoot> before = index_->roots();
  const RescanResult result = await(service_->rescan({dir_.filePath("gone"), ScanMode::authors, 5}));
  EXPECT_TRUE(result.rootMissing);
  EXPECT_TRUE(result.candidates.empty());
  EXPECT_EQ(result.healedFiles, 0);
  EXPECT_EQ(index_->roots(), before);
}

TEST_F(RescanServiceTest, ACancelledScanTouchesNothing) {
  make("A/1/x.mp3", 300);
  importscanner::ScanCancelToken cancel;
  // Cancelled before the rescan starts, so the token is already set at the first look.
  cancel.cancel();
  const RescanResult result = await(service_->rescan({root(), ScanMode::library, std::nullopt}, &cancel));
  // A cancelled scan is told apart from a missing folder by this flag, although both come back
  // without candidates.
  EXPECT_FALSE(result.rootMissing);
  EXPECT_TRUE(result.candidates.empty());
  // A finished rescan would have remembered the root; a cancelled one must not.
  EXPECT_TRUE(index_->roots().empty());
}

}  // namespace
}  // namespace vn::rescan

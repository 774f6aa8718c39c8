// The import engine over a library database file, ffmpeg-made audio, the
// real scanner, index, preflight and batch importer; the side steps of the
// batch (post-import dispatch, copies, badges) are recorded.
#include "desktop/services/add/import_engine/import_engine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "desktop/services/add/batch_importer/batch_importer.h"
#include "desktop/services/add/book_draft/book_draft_builder.h"
#include "desktop/services/add/import_engine/add_options.h"
#include "desktop/services/add/import_preflight/import_preflight.h"
#include "desktop/services/add/import_scanner/import_scanner.h"
#include "desktop/services/add/review/review_analyzer.h"
#include "shared/features/library_import/os_file_info.h"
#include "tests/support/audio/ingest_fixtures.h"
#include "tests/shared/core/audio_ingest/library_book_fixture.h"

namespace vn::importengine {
namespace {

using vn::test::await;

// Gives no attributes or free space and calls every drive fixed, so the results do not depend on
// the disk the tests run on.
class FixedDrives : public libraryimport::OsFileInfo {
 public:
  std::optional<std::uint32_t> attributes(const QString&) const override { return std::nullopt; }
  std::optional<qint64> freeBytes(const QString&) const override { return std::nullopt; }
  libraryimport::DriveKind driveKind(const QString&) const override { return libraryimport::DriveKind::fixed; }
};

class ImportEngineTest : public audioingest::test::LibraryBookFixture {
 protected:
  // Builds a new engine over the fixture's one database and one index file path, so a second
  // engine in the same test meets what the first one left. The lambdas capture the fixture, and no
  // engine may outlive it.
  std::unique_ptr<ImportEngine> engine(std::shared_ptr<prefs::PreferenceStore> prefs,
                                       std::function<QCoro::Task<QString>()> managedFolder = {}) {
    ImportEngine::Parts p;
    auto info = std::make_shared<FixedDrives>();
    p.scanner = std::make_shared<importscanner::ImportScanner>(importscanner::ioScanFileSystemOf(paths()));
    p.index = std::make_shared<importindex::ImportIndex>(*dao_, [this] { return at("support/import-index.json"); });
    p.preflight = std::make_shared<importpreflight::ImportPreflight>(info);
    batchimporter::BatchImporter::Collaborators c;
    c.dao = dao_;
    c.drafts = std::make_shared<bookdraft::BookDraftBuilder>(bookdraft::BookDraftBuilder::servicesOver(*ingest_, paths()));
    c.preflight = p.preflight;
    // The importer gets the engine's own index object. Two separate ones would hold different
    // entries and write to the same file.
    c.index = p.index;
    c.booksFolder = [this] { return books(); };
    // Makes a step that notes the id in the given list and does nothing else. The list is held by
    // reference, which works because the lists are fixture members that outlive the engine. The
    // body has no wait in it, so the id is noted as soon as the step is called.
    const auto record = [](QStringList& into) {
      return [&into](QString id) -> QCoro::Task<void> {
        into << id;
        co_return;
      };
    };
    // No audio is copied in these tests; a managed copy shows up as an id in this list.
    c.startManagedCopy = record(copied_);
    c.dispatchPostImport = record(dispatched_);
    c.deleteBook = record(deleted_);
    c.addToNewBooks = record(newBooks_);
    c.rememberNarrator = [](QString, QString) -> QCoro::Task<void> { co_return; };
    p.batchImporter = std::make_shared<batchimporter::BatchImporter>(std::move(c));
    const auto reading = bookdraft::BookDraftBuilder::servicesOver(*ingest_, paths());
    p.analyzer = std::make_shared<review::ReviewAnalyzer>(reading.probe, nullptr, info, reading.fingerprint);
    // An empty function means the fixture's own books folder; a test passes its own to make the
    // lookup fail.
    p.managedFolder = managedFolder ? managedFolder : [this]() -> QCoro::Task<QString> { co_return books(); };
    // Reads the store on each call instead of keeping the values, so an engine already built sees
    // a setting changed later.
    p.storageSettings = [prefs] { return readStorageSettings(*prefs); };
    p.autoTranscribeDefault = [prefs] { return readAutoTranscribeDefault(*prefs, platform::PlatformCaps::forPlatform()); };
    return std::make_unique<ImportEngine>(std::move(p));
  }

  QString book(const QString& name) {
    const QString folder = at(name);
    QDir().mkpath(folder);
    audioingest::test::makeTone(QDir(folder).filePath("01.mp3"), 0.3);
    return folder;
  }
  // "Twins": 01.mp3, 02.mp3 a byte-for-byte copy of it, and 03.mp3.
  QString twinsFolder() {
    // The third tone is made with another length, so its bytes differ from the other two and a
    // single repeated pair remains.
    const QString folder = book(QStringLiteral("Twins"));
    EXPECT_TRUE(QFile::copy(QDir(folder).filePath("01.mp3"), QDir(folder).filePath("02.mp3")));
    audioingest::test::makeTone(QDir(folder).filePath("03.mp3"), 0.4);
    return folder;
  }
  // The review of what a scan of `folder` selects, with its findings.
  std::shared_ptr<review::ReviewSet> analyzed(ImportEngine& e, const QString& folder) {
    // Follows the order a user would: scan, review of the selected candidates, then analysis. The
    // analysis puts its findings into the shared set itself, so the set must exist before it and
    // is handed back afterwards.
    const auto scanned = await(e.scan({folder}));
    auto set = std::make_shared<review::ReviewSet>(await(e.review(scanned.selected())));
    await(e.analyze(set, nullptr, {}));
    return set;
  }
  // Counts the chapters of all books in the database, so it equals one book's chapters only in a
  // test that adds a single book.
  qint64 chapterRows() {
    const auto rows = await(db_->customSelect("SELECT COUNT(*) AS n FROM book_chapters"));
    return std::get<qint64>(rows.at(0).value("n"));
  }

  QStringList copied_, dispatched_, deleted_, newBooks_;
};

TEST_F(ImportEngineTest, RunTakesTheStoredSettingsAndTheTranscriptionDefault) {
  struct Case {
    prefs::PrefMap values;
    std::optional<bool> transcribeAfter;
    bool dispatched;
  };
  int n = 0;
  // The stored default counts only when the batch makes no choice. An explicit choice wins both
  // ways: false over a stored true in the third case, true over an absent setting in the fourth.
  for (const Case& c : {Case{{}, std::nullopt, false},
                        Case{{{QStringLiteral("desktop_auto_transcribe"), true}}, std::nullopt, true},
                        Case{{{QStringLiteral("desktop_auto_transcribe"), true}}, false, false},
                        Case{{}, true, true}}) {
    // The list belongs to the fixture and outlives each engine; without clearing it, the dispatch
    // of the second case would show up in the third.
    dispatched_.clear();
    auto e = engine(prefs::PreferenceStore::inMemory(c.values));
    // Each round needs a path of its own, since the database and the index file carry over from
    // one round to the next.
    const QString folder = book(QStringLiteral("Book %1").arg(++n));
    const auto scanned = await(e->scan({folder}));
    const auto snapshot = await(e->run(scanned.selected(), false, c.transcribeAfter));
    // Must hold before the dispatch check: if no book were added, the cases expecting no dispatch
    // would pass for the wrong reason.
    ASSERT_EQ(snapshot.added(), 1);
    EXPECT_EQ(!dispatched_.isEmpty(), c.dispatched) << n;
  }
}

TEST_F(ImportEngineTest, StorageSettingsAreReadAtEveryCall) {
  auto prefs = prefs::PreferenceStore::inMemory();
  auto e = engine(prefs);
  EXPECT_EQ(e->storageSettings(), (importpreflight::ImportStorageSettings{false, false}));
  // Changes the store after the engine was built, so an engine that had kept its settings would
  // still answer false for folders.
  await(prefs->setBool("desktop_import_copy_folders", true));
  EXPECT_EQ(e->storageSettings(), (importpreflight::ImportStorageSettings{true, false}));
  // With copying on for folders and no choice for the batch, the book is copied.
  const auto scanned = await(e->scan({book("Copied")}));
  const auto snapshot = await(e->run(scanned.selected()));
  ASSERT_EQ(snapshot.items.size(), 1u);
  EXPECT_EQ(copied_.size(), 1);
}

TEST_F(ImportEngineTest, AReviewOpensEvenWhenThePreflightCannotRun) {
  const QString folder = book("Checked");
  auto failing = engine(prefs::PreferenceStore::inMemory(), []() -> QCoro::Task<QString> {
    // The co_return below is never reached, but it makes the lambda a coroutine. The exception is
    // then kept in the task and comes out where the task is awaited, not at the call.
    throw std::runtime_error("no books folder");
    co_return QString();
  });
  const auto scanned = await(failing->scan({folder}));
  const review::ReviewSet set = await(failing->review(scanned.candidates));
  ASSERT_EQ(set.items.size(), 1u);
  // The review still holds its item; the missing check is the sign that the preflight did not run.
  EXPECT_FALSE(set.items.front()->check);

  // Uses the same candidates, so the books folder lookup is the one difference from the failing
  // case. The temporary engine lives to the end of the whole expression, past the await.
  const review::ReviewSet checked = await(engine(prefs::PreferenceStore::inMemory())->review(scanned.candidates));
  ASSERT_EQ(checked.items.size(), 1u);
  EXPECT_TRUE(checked.items.front()->check);
}

TEST_F(ImportEngineTest, RootsFromTheIndexFileAndWrittenAtOnce) {
  {
    // The engine ends with this block, before the index file is overwritten by hand below.
    auto e = engine(prefs::PreferenceStore::inMemory());
    EXPECT_TRUE(await(e->roots()).empty());
    EXPECT_FALSE(e->rootsUnreadable()) << "no index file yet";
    await(e->rememberRoot(at("Shelf"), importscanner::ScanMode::authors));
    // Opened straight after the await, with no further turn of the event loop in which a delayed
    // write could go out.
    QFile file(at("support/import-index.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "written without waiting for the delayed write";
    EXPECT_TRUE(file.readAll().contains("Shelf"));
    await(e->forgetRoot(at("Shelf")));
    EXPECT_TRUE(await(e->roots()).empty());
  }
  {
    QFile file(at("support/import-index.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Valid JSON, but an array where the index expects an object, so it counts as unreadable and
    // not as empty. The file closes with the block, before the next engine reads it.
    file.write("[1]");
  }
  auto broken = engine(prefs::PreferenceStore::inMemory());
  EXPECT_TRUE(await(broken->roots()).empty());
  EXPECT_TRUE(broken->rootsUnreadable());
}

TEST(ImportEngineProvider, GivesNoneWithoutTheRealSet) {
  services::Registry registry;
  // Callers must be ready for a null engine when nothing has been put in place of the provider's
  // default.
  EXPECT_EQ(registry.read(importEngineProvider), nullptr);
}

}  // namespace
}  // namespace vn::importengine

namespace vn::importengine {
namespace {

// A folder whose second file is a byte-for-byte copy of its first: the
// review names the copy before anything is added, the book plays it once,
// and the finished item says which file was left out and why.
TEST_F(ImportEngineTest, AFileThatRepeatsAnotherOfItsFolderIsNamedInTheReviewAndTheSummary) {
  auto e = engine(prefs::PreferenceStore::inMemory());
  const QString folder = twinsFolder();
  const auto scanned = await(e->scan({folder}));
  ASSERT_EQ(scanned.candidates.size(), 1u);
  EXPECT_EQ(scanned.candidates.front().audio.size(), 3u) << "the scan keeps the copy; the review names it";
  const auto set = analyzed(*e, folder);
  ASSERT_EQ(set->items.size(), 1u);
  const auto& item = *set->items.front();
  EXPECT_EQ(item.files.size(), 3u);
  ASSERT_TRUE(item.peek.has_value());
  ASSERT_EQ(item.peek->repeats.size(), 1u);
  // In each pair the first path is the copy to leave out and the second is the file it repeats.
  EXPECT_EQ(QFileInfo(item.peek->repeats.front().first).fileName(), QStringLiteral("02.mp3"));
  EXPECT_EQ(QFileInfo(item.peek->repeats.front().second).fileName(), QStringLiteral("01.mp3"));

  // Both choices are given as false, so the stored copy and transcription settings have no say in
  // this run.
  const auto snapshot = await(e->run(set->buildCandidates(), false, false));
  ASSERT_EQ(snapshot.items.size(), 1u);
  const auto& added = snapshot.items.front();
  EXPECT_EQ(added.state, batchimporter::BatchItemState::done);
  EXPECT_EQ(added.note, std::optional<QString>(QStringLiteral("02.mp3 was left out: it has the same bytes as 01.mp3.")));
  EXPECT_TRUE(added.issues.empty()) << "a left-out copy is a note, not a problem file";
  // The item is done and has no issues, so it is the note alone that makes it count as needing
  // attention.
  EXPECT_EQ(snapshot.needAttention(), 1);
  // Three files went in; 01.mp3 and 03.mp3 became chapters.
  EXPECT_EQ(chapterRows(), 2);
}

// Files of one size with different bytes are all kept.
TEST_F(ImportEngineTest, FilesOfOneSizeWithDifferentBytesAreAllKept) {
  const QString folder = book(QStringLiteral("Pair"));
  QFile original(QDir(folder).filePath("01.mp3"));
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  QByteArray bytes = original.readAll();
  original.close();
  // XOR with a nonzero value always changes the byte, so the two files differ while their size
  // stays equal. A comparison by size alone would take them for copies.
  bytes[bytes.size() - 1] = char(bytes.at(bytes.size() - 1) ^ 0x5a);
  QFile other(QDir(folder).filePath("02.mp3"));
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.write(bytes);
  // Closed by hand because the QFile lives to the end of the test, and its bytes must be on disk
  // before the scan.
  other.close();
  auto e = engine(prefs::PreferenceStore::inMemory());
  const auto set = analyzed(*e, folder);
  ASSERT_EQ(set->items.size(), 1u);
  ASSERT_TRUE(set->items.front()->peek.has_value());
  EXPECT_TRUE(set->items.front()->peek->repeats.empty());
  const auto snapshot = await(e->run(set->buildCandidates(), false, false));
  ASSERT_EQ(snapshot.items.size(), 1u);
  EXPECT_FALSE(snapshot.items.front().note.has_value());
  EXPECT_EQ(chapterRows(), 2);
}

}  // namespace
}  // namespace vn::importengine

// The add flow end to end: the controller over the real import engine, a
// library database file, a preference file and ffmpeg-made audio in a test
// folder; the bundle importer, the notifications, the transcription service
// and the pickers are recording stand-ins. Without an engine, the demo
// library adds files one by one.
#include "desktop/services/add/add_controller.h"

#include <QDir>
#include <cstdio>
#include <QFile>
#include <QFileInfo>

#include "desktop/data/library/library_prefs_indexes.h"
#include "desktop/data/library/library_providers.h"
#include "desktop/data/real/real_library_repository.h"
#include "desktop/data/repositories/app_providers.h"
#include "desktop/services/add/batch_importer/batch_importer.h"
#include "desktop/services/add/batch_importer/batch_importer_providers.h"
#include "desktop/services/add/import_engine/import_engine.h"
#include "desktop/services/add/import_engine/one_path_engine.h"
#include "desktop/services/add/import_settings/import_pickers.h"
#include "desktop/services/bundle/desktop_bundle_importer.h"
#include "desktop/services/notifications/desktop_notifications.h"
#include "desktop/state/navigation.h"
#include "shared/core/audio_ingest/audio_ingest_providers.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/core/storage/book_lifecycle_lock.h"
#include "shared/core/util/async/async_gate.h"
#include "tests/support/audio/ingest_fixtures.h"
#include "tests/support/data_folder/fixed_paths.h"
#include "tests/shared/core/audio_ingest/library_book_fixture.h"
#include "tests/support/native_name_files.h"
#include "tests/support/wait_until.h"

namespace vn::add {
namespace {

using importengine::ImportEngine;
using importerrors::ImportProblem;
using importscanner::ScanCandidate;
using importscanner::ScanMode;
using importsettings::TranscribeChoice;
using vn::test::await;
using vn::test::waitUntil;

// Keeps the two kinds of notification apart, so a test can tell a one-book message from a batch
// summary and can also check that neither was sent.
class RecordingNotifications : public notifications::DesktopNotifications {
 public:
  QStringList finished;
  std::vector<std::pair<int, int>> batches;
  void importFinished(const repositories::Book& book) override { finished << book.title; }
  void importBatchFinished(int added, int needAttention) override { batches.emplace_back(added, needAttention); }
};

// The real importer, noting each path it opens (these files are no bundles).
struct RecordingBundles {
  QStringList opened;
  // Shared with every importer made by importer(), which is why settled() can see here whether
  // that importer's run is still under way.
  std::shared_ptr<bundle::BundleBusyGate> gate = std::make_shared<bundle::BundleBusyGate>();
  // Opened that many, and the last run is over.
  bool settled(qsizetype count) const { return opened.size() == count && !gate->busy(); }
  // The open callback keeps a plain pointer to this recorder, so the recorder must be alive
  // whenever the importer opens a file. Waiting for settled() before a test ends keeps to that.
  std::shared_ptr<bundle::DesktopBundleImporter> importer(std::shared_ptr<storage::AppPaths> paths) {
    bundle::DesktopBundleImporterServices services;
    services.commit.paths = std::move(paths);
    services.commit.locks = std::make_shared<storage::BookLifecycleLock>();
    services.gate = gate;
    // The path is noted before the opening starts, so an attempt counts even when the file turns
    // out to be missing or unreadable.
    services.open = [this](QString path) {
      opened << path;
      return bundle::openBundleInWorker(path, QStringLiteral("1.0.1"));
    };
    return std::make_shared<bundle::DesktopBundleImporter>(std::move(services));
  }
};

// Says it is available and takes every start, but only notes the book id; no job ever appears in
// its streams. What a test finds in `started` is therefore what was asked for through start(), in
// call order.
class RecordingTranscription : public repositories::TranscriptionService {
 public:
  using Stream = services::ValueStream<std::optional<repositories::TranscriptionJob>>;
  QStringList started;
  bool available() const override { return true; }
  std::optional<QString> unavailableReason() const override { return std::nullopt; }
  std::shared_ptr<Stream> watchActive() override { return std::make_shared<Stream>(); }
  std::shared_ptr<Stream> watch(const QString&) override { return watchActive(); }
  QCoro::Task<void> start(QString bookId) override {
    started << bookId;
    co_return;
  }
};

// The real engine, with the scan and the run made to fail on demand and
// what they were asked recorded.
class ScriptedEngine : public ImportEngine {
 public:
  using ImportEngine::ImportEngine;
  // Both switches are read at the moment of the call, so a test can turn a failure on for one step
  // and off again before the next, on the same engine.
  bool failScan = false;
  bool failRun = false;
  std::vector<QStringList> scans;
  // One entry for each run. An empty optional means the caller left the choice to the engine,
  // which differs from an explicit false.
  std::vector<std::optional<bool>> transcribeAsked;
  // Called as the scan and the review preparation begin.
  std::function<void()> beforeScan;
  // Runs before the real review work starts, so a test can act in the gap between the listing of
  // files and their preparation.
  std::function<void()> beforeReview;

  // The order matters: the paths are recorded first, so a scan that fails still counts in `scans`,
  // and the hook runs before the real scan begins, so a cancel made in it comes before any file is
  // looked at. The exception is thrown inside a coroutine and reaches the caller when it awaits
  // the task.
  QCoro::Task<importscanner::ScanResult> scan(QStringList paths, importscanner::ScanCancelToken* cancel,
                                              ScanProgressCallback onProgress) override {
    scans.push_back(paths);
    if (beforeScan) beforeScan();
    if (failScan) throw std::runtime_error("the disk went away");
    QCoro::Task<importscanner::ScanResult> scanning = ImportEngine::scan(paths, cancel, std::move(onProgress));
    co_return co_await std::move(scanning);
  }
  QCoro::Task<review::ReviewSet> review(std::vector<ScanCandidate> candidates) override {
    if (beforeReview) beforeReview();
    QCoro::Task<review::ReviewSet> reviewing = ImportEngine::review(std::move(candidates));
    co_return co_await std::move(reviewing);
  }
  // The transcription choice is recorded before the forced failure, so even a refused run leaves
  // its entry. With `failRun` set the base engine is never entered and no batch starts.
  QCoro::Task<batchimporter::BatchSnapshot> run(std::vector<ScanCandidate> candidates, std::optional<bool> copy,
                                                std::optional<bool> transcribeAfter) override {
    transcribeAsked.push_back(transcribeAfter);
    if (failRun) throw std::runtime_error("An import is already running.");
    QCoro::Task<batchimporter::BatchSnapshot> running = ImportEngine::run(std::move(candidates), copy, transcribeAfter);
    co_return co_await std::move(running);
  }
};

// Sets `done` once the task has completed.
QCoro::Task<void> marking(QCoro::Task<void> task, bool* done) {
  // If the task throws, the flag stays false. The flag is written through a plain pointer, so it
  // must outlive the whole task, including the time it is suspended.
  co_await std::move(task);
  *done = true;
}

// Owns one registry per test and collects what the controller publishes. A test first puts its
// audio files in place, then calls build(), then drives controller() and reads the outcome through
// now<T>() or waitFor<T>(). Nothing that needs `registry_` or `engine_` may be used before
// build().
class AddFlowTest : public audioingest::test::LibraryBookFixture {
 protected:
  void SetUp() override {
    LibraryBookFixture::SetUp();
    store_ = prefs::PreferenceStore::openFile(at("support/preferences.json"));
  }
  void TearDown() override {
    // The watch callback writes to `seen_`, and the providers hold the database and paths of the
    // base fixture. So the context goes first, then the registry, and only then the base is torn
    // down.
    context_.reset();
    registry_.reset();
    LibraryBookFixture::TearDown();
  }

  // The registry of the real data set over the test's database and
  // preference file; without `engine`, the demo library's one-by-one add.
  void build(bool engine = true, std::vector<services::Override> extra = {}) {
    // These replacements apply with and without an engine. The demo library's delay is set to zero
    // so that its one-by-one add does not hold up the test.
    std::vector<services::Override> o{
        prefs::sharedPrefsProvider.overrideWithValue(store_),
        db::databaseProvider.overrideWithValue(db_),
        vn::test::pathsOverride(paths()),
        audioingest::audioIngestServiceProvider.overrideWithValue(ingest_),
        repositories::demoLibraryDelayProvider.overrideWithValue(std::chrono::milliseconds(0)),
        notifications::desktopNotificationsProvider.overrideWithValue(std::shared_ptr<notifications::DesktopNotifications>(notes_)),
        repositories::transcriptionServiceProvider.overrideWithValue(
            std::shared_ptr<repositories::TranscriptionService>(transcription_)),
    };
    if (engine) {
      o.push_back(desktoplibrary::libraryEnvironmentProvider.overrideWith(desktoplibrary::realLibraryEnvironment));
      o.push_back(batchimporter::batchImporterProvider.overrideWith(importengine::engineBatchImporter));
      // The factory runs when the provider is first read and leaves a second owner in `engine_`,
      // so the tests switch failures and hooks on the very object the controller uses.
      o.push_back(importengine::importEngineProvider.overrideWith([this](services::Ref& ref) {
        engine_ = std::make_shared<ScriptedEngine>(importengine::buildImportEngineParts(ref));
        return std::shared_ptr<ImportEngine>(engine_);
      }));
      o.push_back(repositories::libraryRepositoryProvider.overrideWith([this](services::Ref& ref) {
        services::Registry* registry = &ref.registry();
        repositories::RealLibraryServices s;
        s.database = db_;
        s.prefs = store_;
        // The engine is looked up when the repository asks for it, not when the repository is
        // made. It is the same scripted engine the controller has, so a one-path add sees the same
        // index and database.
        s.importEngine = [registry] {
          return importengine::onePathEngineOver(registry->read(importengine::importEngineProvider));
        };
        // Deleting a book does nothing here, so a test on this fixture can't count on a row or
        // file going away through the repository.
        s.deleteBook = [](QString) -> QCoro::Task<void> { co_return; };
        s.paths = ref.read(storage::appPathsProvider);
        return std::shared_ptr<repositories::LibraryRepository>(
            std::make_shared<repositories::RealLibraryRepository>(std::move(s)));
      }));
    }
    // The extras given by the tests below are for providers the list above does not name, such as
    // the pickers and the bundle importer.
    for (auto& e : extra) o.push_back(std::move(e));
    registry_ = std::make_unique<services::Registry>(std::move(o));
    context_ = std::make_unique<QObject>();
    // The callback gets later states and not the idle state at the time of the call: tests rely on
    // `seen_.front()` being the first state after build(), such as AddScanning.
    registry_->watch(addControllerProvider, context_.get(), [this](const AddState& s) { seen_.push_back(s); });
    // Forces the engine factory to run now. Without this read `engine_` would still be null when a
    // test sets a hook or a failure before its first add.
    registry_->read(importengine::importEngineProvider);
  }

  std::shared_ptr<AddController> controller() { return registry_->notifier(addControllerProvider); }
  AddState state() { return registry_->read(addControllerProvider); }
  // Gives null when the current state is of another kind. The pointer leads into the state object,
  // so take it again after any step that may publish a new state, or hold the AddState itself for
  // as long as the pointer is used.
  template <class T>
  const T* now() {
    return stateAs<T>(state());
  }
  // A timeout is recorded as a failure but does not stop the test, since a function that returns a
  // value can't use ASSERT. It then returns null, so callers must check the pointer before using
  // it.
  template <class T>
  const T* waitFor() {
    EXPECT_TRUE(waitUntil([this] { return now<T>() != nullptr; }, std::chrono::seconds(60)))
        << "state index " << state()->index();
    return now<T>();
  }
  // The review once its analysis has ended.
  const AddReview* analyzedReview() {
    // A review is published before its analysis is over, and titles or duplicate marks can still
    // change until then. The end is recognised by both progress fields being empty or zero. After
    // a timeout this may still return a review that is being analyzed, with the failure already
    // recorded.
    EXPECT_TRUE(waitUntil(
        [this] {
          const AddReview* r = now<AddReview>();
          return r && !r->analyzed && !r->analysisTotal;
        },
        std::chrono::seconds(60)));
    return now<AddReview>();
  }

  // A folder of `files` short MP3s with these tags.
  QString bookFolder(const QString& relative, int files, const QStringList& tags = {}) {
    const QString folder = at(relative);
    QDir().mkpath(folder);
    QStringList out;
    // Each tag becomes its own pair of ffmpeg arguments: "album=Kept" turns into -metadata
    // album=Kept. The same tags go on every file of the folder.
    for (const QString& t : tags) out << "-metadata" << t;
    // Counting from 1 with two-digit names keeps name order and chapter order equal: for two
    // files, 01.mp3 lasts 0.4 s and 02.mp3 lasts 0.5 s.
    for (int i = 1; i <= files; ++i) {
      // Lengths differ, so no two files are the same audio.
      audioingest::test::makeTone(QDir(folder).filePath(QStringLiteral("%1.mp3").arg(i, 2, 10, QLatin1Char('0'))),
                                  0.3 + 0.1 * i, out);
    }
    return folder;
  }
  // The content is never audio, whatever the extension, so the extension alone sets the cases
  // apart. The file is closed when the function returns, so its content is on disk before a scan
  // looks at it.
  QString textFile(const QString& relative) {
    QDir().mkpath(QFileInfo(at(relative)).path());
    QFile f(at(relative));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not audio");
    return at(relative);
  }
  // The query must name its number `n` and give at least one row; otherwise at() or std::get
  // throws and the test fails there.
  qint64 count(const QString& sql) {
    const auto rows = await(db_->customSelect(sql));
    return std::get<qint64>(rows.at(0).value("n"));
  }
  // A missing index file reads as empty, so a check that it contains something fails instead of
  // crashing.
  QByteArray indexFile() {
    QFile f(at("support/import-index.json"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // Needs a review with something selected. It waits for the flow to stop being busy, not for a
  // success, so the end may be AddDone or AddFailed and the caller must check which. An ASSERT
  // here leaves only this helper, and the test goes on after it, which is one more reason to check
  // the state afterwards.
  void confirmAndFinish() {
    ASSERT_TRUE(controller()->confirmAdd());
    ASSERT_TRUE(now<AddImporting>()) << "the batch starts before confirmAdd answers";
    ASSERT_TRUE(waitUntil([this] { return !controller()->busy(); }, std::chrono::seconds(90)));
  }

  std::shared_ptr<prefs::PreferenceStore> store_;
  std::shared_ptr<RecordingNotifications> notes_ = std::make_shared<RecordingNotifications>();
  std::shared_ptr<RecordingTranscription> transcription_ = std::make_shared<RecordingTranscription>();
  // Null until build() has run with an engine; it stays null after build(false).
  std::shared_ptr<ScriptedEngine> engine_;
  std::unique_ptr<services::Registry> registry_;
  // The lifetime of the watch on the controller. Declared after `registry_`, so it would also be
  // destroyed first if TearDown had not already dropped it.
  std::unique_ptr<QObject> context_;
  // Every state published since build() or since the last clear(), in order. Tests clear it before
  // a step whose first state they want to find at the front.
  std::vector<AddState> seen_;
};

TEST_F(AddFlowTest, AFolderOfOneBookIsScannedReviewedAnalyzedAndImported) {
  const QString folder =
      bookFolder("Moon Book", 2, {"album=The Moon Book", "artist=Ann Author", "composer=Ned Reader"});
  build();
  await(controller()->addDropped({folder}));
  ASSERT_FALSE(seen_.empty());
  const auto* scanning = stateAs<AddScanning>(seen_.front());
  ASSERT_TRUE(scanning);
  EXPECT_EQ(scanning->label, "Looking through your files");

  // The title, author and narrator below come from tags, so the checks wait until the analysis has
  // read them.
  const AddReview* review = analyzedReview();
  ASSERT_TRUE(review);
  EXPECT_EQ(review->headline, "1 book in " + folder);
  ASSERT_EQ(review->reviewSet->items.size(), 1u);
  const auto& item = *review->reviewSet->items.front();
  EXPECT_EQ(review->focusId, item.id());
  EXPECT_EQ(item.title, "The Moon Book") << "the album tag of the first readable file";
  EXPECT_EQ(item.author, "Ann Author");
  EXPECT_EQ(item.narrator, "Ned Reader");
  EXPECT_FALSE(item.duplicate);

  // From here the batch runs. The state is kept in a variable so that the second drop can be shown
  // to leave this very state in place.
  ASSERT_TRUE(controller()->confirmAdd());
  const AddState importing = state();
  ASSERT_TRUE(stateAs<AddImporting>(importing));
  EXPECT_EQ(stateAs<AddImporting>(importing)->title, "The Moon Book");
  await(controller()->addDropped({folder}));
  EXPECT_EQ(state(), importing) << "a drop while importing changes nothing";

  const AddDone* done = waitFor<AddDone>();
  ASSERT_TRUE(done);
  EXPECT_EQ(done->book.title, "The Moon Book");
  EXPECT_FALSE(done->snapshot) << "a plain one-book success carries no snapshot";
  EXPECT_TRUE(done->askTranscribe) << "the saved after-adding choice is ask";
  EXPECT_EQ(notes_->finished, QStringList{"The Moon Book"});
  EXPECT_TRUE(notes_->batches.empty());

  // Two files without further chapter marks make one book of two chapters, one for each file.
  EXPECT_EQ(count("SELECT COUNT(*) AS n FROM books"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) AS n FROM book_chapters"), 2);
  const QByteArray index = indexFile();
  EXPECT_TRUE(index.contains("01.mp3") && index.contains("02.mp3")) << index.toStdString();
  EXPECT_TRUE(index.contains(R"("roots":[])")) << "a single book's folder is not remembered";
  EXPECT_TRUE(store_->getString(desktoplibrary::kNewBooksKey).value_or("").contains(done->book.id));
  EXPECT_TRUE(store_->getString(desktoplibrary::kNarratorsKey).value_or("").contains("Ned Reader"));

  // The same folder again: the review marks it as already in the library,
  // and there is nothing to confirm until it is asked for again.
  await(controller()->addDropped({folder}));
  const AddReview* again = analyzedReview();
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->reviewSet->items.front()->candidate.has(importscanner::ScanFlag::alreadyInLibrary));
  EXPECT_FALSE(again->reviewSet->items.front()->candidate.selected);
  // The only book of this review is not selected, so there is nothing to import, confirmAdd
  // answers false and no batch starts.
  EXPECT_FALSE(controller()->confirmAdd());
  const std::vector<SkippedBook> skipped = again->reviewSet->skipped();
  ASSERT_EQ(skipped.size(), 1u);
  // Swaps the review for a new one that holds just the skipped book, with the duplicate question
  // already answered as adding it again. That review does not come from a folder scan, hence its
  // shorter headline and its empty `scan`.
  await(controller()->addSkippedAgain(skipped.front()));
  const AddReview* reopened = now<AddReview>();
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->headline, "1 book");
  EXPECT_FALSE(reopened->scan) << "confirming it remembers no folder";
  ASSERT_EQ(reopened->reviewSet->items.size(), 1u);
  EXPECT_EQ(reopened->reviewSet->items.front()->dupChoice, review::DupChoice::addAgain);

  // The library's one-path add goes through the same engine.
  audioingest::test::makeTone(media("Single Story.mp3"), 0.5, {"-metadata", "title=Single Story"});
  // Drops the reopened review without confirming it. So the count of 2 below is the first book and
  // the single story, with no second copy of The Moon Book.
  controller()->reset();
  const repositories::Book single =
      await(registry_->read(repositories::libraryRepositoryProvider)->addAudiobook(media("Single Story.mp3")));
  EXPECT_EQ(single.title, "Single Story");
  EXPECT_EQ(count("SELECT COUNT(*) AS n FROM books"), 2);
}

TEST_F(AddFlowTest, FailedBooksOfABatchAndTryingOneAgain) {
  const QString lost = bookFolder("Lost", 1, {"album=Lost"});
  build();
  await(controller()->addDropped({lost}));
  ASSERT_TRUE(analyzedReview());
  // The file disappears after the review and before the run. Moving it earlier would make the scan
  // fail instead, which is another path through the controller.
  QFile::rename(lost + "/01.mp3", at("kept-aside.mp3"));
  confirmAndFinish();
  const AddFailed* failed = now<AddFailed>();
  ASSERT_TRUE(failed) << "a one-item batch whose item failed";
  // An empty `path` means there is no input to scan again, as opposed to a failed scan, which
  // keeps its first path for retry().
  EXPECT_FALSE(failed->path);
  EXPECT_TRUE(notes_->finished.isEmpty() && notes_->batches.empty()) << "no notification without a book";
  QFile::rename(at("kept-aside.mp3"), lost + "/01.mp3");

  bookFolder("Two/Kept", 1, {"album=Kept"});
  const QString gone = bookFolder("Two/Gone", 1, {"album=Gone"});
  await(controller()->addDropped({at("Two")}));
  ASSERT_TRUE(analyzedReview());
  // Its file is unreadable for the run, and good again for the retry.
  QFile::copy(gone + "/01.mp3", at("kept-aside.mp3"));
  {
    // The file keeps its name and place but now holds 4096 bytes that are no audio, so the run
    // finds it and fails while reading. The inner block closes it before the run starts.
    QFile broken(gone + "/01.mp3");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write(QByteArray(4096, 'x'));
  }
  confirmAndFinish();
  const AddDone* done = now<AddDone>();
  ASSERT_TRUE(done);
  ASSERT_TRUE(done->snapshot);
  // One success is enough for the batch to end as AddDone. The failed book is reported in the
  // snapshot, and its candidate id is what retryBook() needs.
  EXPECT_EQ(done->snapshot->added(), 1);
  EXPECT_EQ(done->snapshot->failed(), 1);
  EXPECT_EQ(notes_->finished, QStringList{"Kept"}) << "one book of the batch was added";
  QString failedId;
  for (const auto& item : done->snapshot->items) {
    if (item.state == batchimporter::BatchItemState::failed) failedId = item.candidate.id;
  }
  ASSERT_FALSE(failedId.isEmpty());

  // QFile::rename does not replace an existing file, so the broken one has to go before the good
  // copy can take its name.
  QFile::remove(gone + "/01.mp3");
  QFile::rename(at("kept-aside.mp3"), gone + "/01.mp3");
  // Makes the front of the list the first state of the retry, which should carry the title of the
  // one retried book.
  seen_.clear();
  await(controller()->retryBook(failedId));
  ASSERT_FALSE(seen_.empty());
  ASSERT_TRUE(stateAs<AddImporting>(seen_.front()));
  EXPECT_EQ(stateAs<AddImporting>(seen_.front())->title, "Gone");
  const AddDone* retried = now<AddDone>();
  ASSERT_TRUE(retried);
  ASSERT_TRUE(retried->snapshot);
  EXPECT_EQ(retried->snapshot->added(), 2) << "the whole batch is summed up again";
}

TEST_F(AddFlowTest, AFileWhoseNameIsNoTextIsReviewedAndAddedByItsRealBytes) {
  const QString folder = bookFolder("Mixed Names", 1, {"album=Mixed Names"});
  // The second chapter's name holds a Latin-1 byte, which is no UTF-8.
  const QString made = QDir(folder).filePath("made.mp3");
  // 0.7 s against the 0.4 s of the first file, so the two stay different audio.
  audioingest::test::makeTone(made, 0.7, {"-metadata", "album=Mixed Names"});
  // The path is put together as raw bytes, because a QString can't carry a lone 0xE9 byte through
  // to the file system. For the same reason the C rename is used on the next line and not QFile.
  const QByteArray real = QFile::encodeName(folder) + "/02 caf\xe9.mp3";
  ASSERT_EQ(std::rename(QFile::encodeName(made).constData(), real.constData()), 0);
  vn::test::NativeNameFiles removed;
  removed.adopt(real);
  build();
  await(controller()->addDropped({folder}));
  const AddReview* review = analyzedReview();
  ASSERT_TRUE(review);
  ASSERT_EQ(review->reviewSet->items.size(), 1u);
  const auto& item = *review->reviewSet->items.front();
  QStringList names;
  // These names are for showing only. The import can't use them to open the file, since the
  // replacement character stands for other bytes than the one on disk.
  for (const auto& f : item.candidate.audio) names << f.name;
  EXPECT_EQ(names, (QStringList{"01.mp3", QStringLiteral("02 caf\uFFFD.mp3")})) << "shown, its bad byte replaced";

  confirmAndFinish();
  const AddDone* done = now<AddDone>();
  ASSERT_TRUE(done) << "state index " << state()->index();
  EXPECT_EQ(count("SELECT COUNT(*) AS n FROM book_chapters WHERE duration_ms > 0"), 2) << "both files were read";
  const auto sources = await(db_->customSelect(QStringLiteral("SELECT locator FROM audio_sources")));
  ASSERT_EQ(sources.size(), 2u);
  // Opening the stored text as it is shows that the locator leads to the real file. Had the shown
  // name with its replacement character been stored, the second file would not open.
  for (const auto& row : sources) {
    const QString locator = std::get<QString>(row.value("locator"));
    QFile opened(locator);
    EXPECT_TRUE(opened.open(QIODevice::ReadOnly)) << locator.toStdString() << ": the stored place opens";
    EXPECT_GT(opened.size(), 0);
  }
}

TEST_F(AddFlowTest, AnAddTheLibraryRefusesSaysWhyAndGoesBackToItsReviewAsLeft) {
  const QString folder = bookFolder("Refused", 2, {"album=Refused Book"});
  build();
  await(controller()->addDropped({folder}));
  ASSERT_TRUE(analyzedReview());
  // An edit that only the review holds. It is the mark by which the test later recognises the same
  // review, as the album tag says "Refused Book".
  controller()->edit([](review::ReviewSet& set) { set.setTitle(*set.items.front(), QStringLiteral("My Own Title")); });
  // The library file refuses every new book, as a full disk does.
  await(db_->customStatement(QStringLiteral(
      "CREATE TRIGGER refuse_books BEFORE INSERT ON books BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END")));
  // The trigger aborts each insert into `books`, so the run gets as far as the database and fails
  // there. The failure is expected to be recognised as a full disk, with wording fit for the user.
  confirmAndFinish();
  const AddFailed* failed = now<AddFailed>();
  ASSERT_TRUE(failed) << "state index " << state()->index();
  EXPECT_EQ(failed->error.problem(), ImportProblem::diskFull) << failed->error.title().toStdString();
  EXPECT_FALSE(failed->error.title().contains("Sqlite", Qt::CaseInsensitive)) << "no raw database text";
  ASSERT_TRUE(failed->review) << "the review it came from is kept";
  EXPECT_EQ(count("SELECT COUNT(*) AS n FROM books"), 0);

  // Works from the review stored in the failed state, so no new scan or analysis is needed and the
  // selection is still in place for another confirmAdd().
  controller()->backToReview();
  const AddReview* back = now<AddReview>();
  ASSERT_TRUE(back);
  ASSERT_EQ(back->reviewSet->items.size(), 1u);
  EXPECT_EQ(back->reviewSet->items.front()->title, "My Own Title") << "the edit is still there";
  EXPECT_TRUE(back->reviewSet->items.front()->candidate.selected);

  // With the trigger gone the same review can be confirmed again. It succeeds under the edited
  // title, so the refused attempt left nothing behind that blocks it.
  await(db_->customStatement(QStringLiteral("DROP TRIGGER refuse_books")));
  confirmAndFinish();
  const AddDone* done = now<AddDone>();
  ASSERT_TRUE(done) << "state index " << state()->index();
  EXPECT_EQ(done->book.title, "My Own Title");
  controller()->backToReview();
  EXPECT_TRUE(now<AddDone>()) << "only a failed add goes back";
}

TEST_F(AddFlowTest, AControllerDisposedDuringABatchPublishesNothingMore) {
  bookFolder("Late", 2, {"album=Late"});
  build();
  await(controller()->addDropped({at("Late")}));
  ASSERT_TRUE(analyzedReview());
  ASSERT_TRUE(controller()->confirmAdd());
  // Only a weak pointer is kept. A shared one would hold the old controller alive and the check
  // that it has expired could not pass.
  std::weak_ptr<AddController> old = controller();
  const size_t published = seen_.size();
  // Ends the controller while its batch is under way. The watch is still in place, so a new
  // controller is made and may publish its idle state, which the loop below allows for.
  registry_->invalidate(addControllerProvider);
  EXPECT_TRUE(old.expired());
  // The batch belongs to the engine and not to the controller, so it runs to its end and the book
  // still reaches the database. What goes missing is the controller's part: its states and the
  // notification.
  ASSERT_TRUE(waitUntil([this] { return !engine_->batchImporter()->running(); }, std::chrono::seconds(60)));
  ASSERT_TRUE(waitUntil([this] { return count("SELECT COUNT(*) AS n FROM books") == 1; }));
  // Lets events that are still queued be delivered, so that a late state from the old controller
  // would show up in `seen_` before the loop looks.
  QCoreApplication::processEvents();
  for (size_t i = published; i < seen_.size(); ++i) {
    EXPECT_TRUE(stateAs<AddIdle>(seen_[i])) << "only the new controller's first state";
  }
  EXPECT_TRUE(notes_->finished.isEmpty());
  EXPECT_TRUE(now<AddIdle>()) << "a new controller starts idle";
}

TEST_F(AddFlowTest, CancellingTheScanOrTheReviewPreparationEndsIdle) {
  const QString folder = bookFolder("Cancelled", 1);
  build();
  // The hook runs in the middle of addDropped(), the one point where the scan is sure to be
  // active. It shows two things in turn: reset() has no effect on a busy flow, while cancelScan()
  // does end it.
  engine_->beforeScan = [this] {
    ASSERT_TRUE(controller()->busy());
    controller()->reset();
    EXPECT_TRUE(now<AddScanning>()) << "a busy flow is not reset";
    controller()->cancelScan();
  };
  await(controller()->addDropped({folder}));
  EXPECT_TRUE(now<AddIdle>());

  // The first hook must be removed, or the second pass would again be cancelled during the scan
  // and never reach the review preparation.
  engine_->beforeScan = {};
  engine_->beforeReview = [this] { controller()->cancelScan(); };
  await(controller()->addDropped({folder}));
  EXPECT_TRUE(now<AddIdle>()) << "cancelled after the files were listed";
  engine_->beforeReview = {};
  await(controller()->addDropped({}));
  EXPECT_TRUE(now<AddIdle>()) << "an empty drop changes nothing";
}

TEST_F(AddFlowTest, ALibraryFolderImportsAsOneBatchIsRememberedAndRescanned) {
  const QString shelf = at("Shelf");
  bookFolder("Shelf/Alpha", 2, {"album=Alpha"});
  bookFolder("Shelf/Beta", 2, {"album=Beta"});
  build();
  await(controller()->addDropped({shelf}));
  const AddReview* review = analyzedReview();
  ASSERT_TRUE(review);
  // The two subfolders count as two books, and the dropped folder is named by its full path. A
  // rescan below names it by its last part only.
  EXPECT_EQ(review->headline, "2 books in " + shelf);
  confirmAndFinish();
  const AddDone* done = now<AddDone>();
  ASSERT_TRUE(done);
  ASSERT_TRUE(done->snapshot) << "a batch of two carries its snapshot";
  EXPECT_EQ(done->snapshot->added(), 2);
  // The pair is books added and books needing attention. Two or more added books give this one
  // summary instead of a message for each.
  EXPECT_EQ(notes_->batches, (std::vector<std::pair<int, int>>{{2, 0}}));
  EXPECT_TRUE(notes_->finished.isEmpty());
  const std::vector<importindex::LibraryRoot> roots = await(controller()->libraryFolders());
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(roots.front().path, shelf);
  EXPECT_TRUE(indexFile().contains("Shelf")) << "the root is written at once";

  // Nothing new.
  await(controller()->rescan(roots.front()));
  const AddRescanned* rescanned = now<AddRescanned>();
  ASSERT_TRUE(rescanned);
  // Counted in books: the folder holds four files, two for Alpha and two for Beta, and the result
  // is 2.
  EXPECT_EQ(rescanned->result.alreadyKnown, 2);

  // A moved book and one new book: a review headed after the folder, with
  // the moved files in its note and without a scan result.
  ASSERT_TRUE(QDir().rename(at("Shelf/Beta"), at("Shelf/Beta moved")));
  // Gamma is the only book the rescan should offer. Beta's two files are known under their old
  // place, so they are counted in the note as files moved, not as a new book.
  bookFolder("Shelf/Gamma", 1, {"album=Gamma"});
  seen_.clear();
  await(controller()->rescan(roots.front()));
  ASSERT_TRUE(stateAs<AddScanning>(seen_.front()));
  EXPECT_EQ(stateAs<AddScanning>(seen_.front())->label, "Looking through Shelf");
  const AddReview* fresh = now<AddReview>();
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->headline, "1 new book in Shelf");
  EXPECT_EQ(fresh->note, "2 moved files were found again.");
  // With no scan result in the review, confirming it would not remember the folder a second time.
  EXPECT_FALSE(fresh->scan);

  // A remembered folder that is gone.
  await(controller()->rescan(importindex::LibraryRoot{at("Gone"), ScanMode::library, std::nullopt}));
  const AddFailed* failed = now<AddFailed>();
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->error.problem(), ImportProblem::missing);
  EXPECT_EQ(failed->error.path(), "Gone");
  EXPECT_FALSE(failed->path);

  // Forgetting takes the path of the folder and removes it from the remembered list; the books
  // imported from it are not touched by this test.
  await(controller()->forgetFolder(shelf));
  EXPECT_TRUE(await(controller()->libraryFolders()).empty());
}

TEST_F(AddFlowTest, NothingToAddNamesTheProblemAndTheInput) {
  QDir().mkpath(at("Locked"));
  textFile("Locked/First.aax");
  // The same kind of file appears twice on purpose: inside a folder it leaves the folder with
  // nothing to add (empty), while dropped by itself it is an unsupported file.
  textFile("Books/notes.txt");
  const QString loose = textFile("notes.txt");
  build();
  struct Case {
    QStringList paths;
    ImportProblem problem;
    QString name;
  };
  // The trailing slash must not change the name shown: "Books/" and "Books" both give "Books". In
  // the last case two inputs fail for different reasons, and the first one decides both the
  // problem and the name.
  for (const Case& c : {Case{{at("Locked")}, ImportProblem::drm, "First.aax"},
                        Case{{at("Books") + "/"}, ImportProblem::empty, "Books"},
                        Case{{at("Books")}, ImportProblem::empty, "Books"},
                        Case{{at("Nowhere")}, ImportProblem::missing, "Nowhere"},
                        Case{{loose}, ImportProblem::unsupported, "notes.txt"},
                        Case{{at("Nowhere"), loose}, ImportProblem::missing, "Nowhere"}}) {
    // Puts the flow back to idle, so a failure left by the case before can't pass for the result
    // of this one.
    controller()->reset();
    await(controller()->addDropped(c.paths));
    const AddFailed* failed = now<AddFailed>();
    ASSERT_TRUE(failed) << c.paths.join(", ").toStdString();
    EXPECT_EQ(failed->error.problem(), c.problem) << c.paths.join(", ").toStdString();
    EXPECT_EQ(failed->error.path(), c.name);
    EXPECT_FALSE(failed->path) << "no retry for an input with nothing to add";
  }
}

TEST_F(AddFlowTest, AFailedScanNamesTheFirstPathAndTryAgainScansOnlyIt) {
  const QString a = bookFolder("First", 1);
  const QString b = bookFolder("Second", 1);
  build();
  engine_->failScan = true;
  // The exception from the scan does not come out of addDropped(); it ends in the failed state, so
  // the await returns normally.
  await(controller()->addDropped({a, b}));
  const AddFailed* failed = now<AddFailed>();
  ASSERT_TRUE(failed);
  // The error carries the short name for showing, while `path` keeps the full path that retry()
  // will scan.
  EXPECT_EQ(failed->error.path(), "First");
  EXPECT_EQ(failed->path, a);
  engine_->failScan = false;
  await(controller()->retry());
  // Two folders were dropped but the retry takes just one, so the last recorded scan holds only
  // the first folder.
  EXPECT_EQ(engine_->scans.back(), QStringList{a});
  EXPECT_TRUE(now<AddReview>());
}

TEST_F(AddFlowTest, PickersThatFailOrAreDismissedAndARunThatThrows) {
  const QString folder = bookFolder("Picked", 1, {"album=Picked Book"});
  // The co_return that is never reached makes this lambda a coroutine. Without it the exception
  // would leave the call itself, instead of being stored in the task and thrown when it is
  // awaited.
  std::function<QCoro::Task<QStringList>()> files = []() -> QCoro::Task<QStringList> {
    throw std::runtime_error("no dialog");
    co_return QStringList{};
  };
  std::optional<QString> pickedFolder;
  bool folderThrows = true;
  // Both pickers refer to variables of this test, so its later steps can change what they answer
  // without building again. In return they may be called only while the test body runs.
  build(true, {importsettings::audiobookFilesPickerProvider.overrideWithValue(
                   importsettings::FilesPicker([&files] { return files(); })),
               importsettings::folderPickerProvider.overrideWithValue(
                   importsettings::PathPicker([&]() -> QCoro::Task<std::optional<QString>> {
                     if (folderThrows) throw std::runtime_error("no dialog");
                     co_return pickedFolder;
                   }))});
  await(controller()->pickAndAdd());
  ASSERT_TRUE(now<AddFailed>());
  // A picker that throws gives no path to name, so general words stand in for it and there is
  // nothing to retry.
  EXPECT_EQ(now<AddFailed>()->error.path(), "that file");
  EXPECT_FALSE(now<AddFailed>()->path);
  await(controller()->chooseSelected());  // the first source is a folder
  ASSERT_TRUE(now<AddFailed>());
  EXPECT_EQ(now<AddFailed>()->error.path(), "that folder");

  folderThrows = false;
  // `pickedFolder` is still empty, which is how the folder picker reports being dismissed. The
  // file picker does so with an empty list. Both end idle and not in a failure.
  await(controller()->pickFolderAndAdd());
  EXPECT_TRUE(now<AddIdle>()) << "a dismissed picker";
  files = []() -> QCoro::Task<QStringList> { co_return QStringList{}; };
  await(controller()->pickAndAdd());
  EXPECT_TRUE(now<AddIdle>());

  pickedFolder = folder;
  await(controller()->pickFolderAndAdd());
  ASSERT_TRUE(analyzedReview());
  engine_->failRun = true;
  ASSERT_TRUE(controller()->confirmAdd());
  // confirmAdd() has already answered true by the time the run's failure is known, so the failed
  // state has to be waited for.
  const AddFailed* failed = waitFor<AddFailed>();
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->error.path(), "Picked Book") << "named after the run's title";
  EXPECT_FALSE(failed->path);
}

TEST_F(AddFlowTest, BundleFilesGoToTheBundleImporterAloneAndDetached) {
  auto bundles = std::make_shared<RecordingBundles>();
  const QString mp3 = at("media/one.mp3");
  build(true, {bundle::desktopBundleImportProvider.overrideWithValue(bundles->importer(paths()))});
  // Opens the add dialog first, so that the later check for no modal shows it being closed and not
  // merely never opened.
  state::openAddAudiobook(*registry_);
  // The upper-case ending shows that case does not matter. No such file exists; the test is about
  // where the path goes, and it is noted even though the opening can't succeed.
  await(controller()->addDropped({at("Book.VARNOLET")}));
  EXPECT_TRUE(now<AddIdle>());
  EXPECT_FALSE(registry_->read(state::modalProvider)) << "the add dialog closes";
  // Waits for the gate as well as for the path, so the next bundle is not dropped while the
  // importer is still busy with this one.
  ASSERT_TRUE(waitUntil([&] { return bundles->settled(1); }));
  EXPECT_EQ(bundles->opened, QStringList{at("Book.VARNOLET")});

  await(controller()->addDropped({at("shelf/Other.varnolet.ZIP")}));
  ASSERT_TRUE(waitUntil([&] { return bundles->settled(2); }));

  // Both orders are tried: a bundle mixed with other files is refused as a whole, and the error
  // names the bundle even when it comes second in the list.
  for (const QStringList& paths : {QStringList{at("Book.varnolet"), mp3}, QStringList{mp3, at("Book.varnolet")}}) {
    await(controller()->addDropped(paths));
    const AddFailed* refused = now<AddFailed>();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->error.title(), "Open .varnolet files one at a time.");
    EXPECT_EQ(refused->error.problem(), ImportProblem::unsupported);
    EXPECT_EQ(refused->error.path(), "Book.varnolet");
    EXPECT_FALSE(refused->path);
  }
  // Still the two bundles dropped alone, so neither mixed drop opened anything.
  EXPECT_EQ(bundles->opened.size(), 2u);
  EXPECT_TRUE(engine_->scans.empty()) << "nothing was scanned";

  // A plain .zip is not a bundle: it is scanned, and holds nothing to add.
  textFile("archive.zip");
  await(controller()->addDropped({at("archive.zip")}));
  ASSERT_TRUE(now<AddFailed>());
  EXPECT_EQ(now<AddFailed>()->error.problem(), ImportProblem::unsupported);
  // The first scan of this test, which shows that only the double ending .varnolet.zip makes a zip
  // file a bundle.
  EXPECT_EQ(engine_->scans.size(), 1u);
}

// Here no importer is provided, so the controller itself must refuse the bundle and end in a
// failure that names the file.
TEST_F(AddFlowTest, WithoutABundleImporterABundleIsUnsupported) {
  build();
  await(controller()->addDropped({at("Book.varnolet")}));
  const AddFailed* failed = now<AddFailed>();
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->error.problem(), ImportProblem::unsupported);
  EXPECT_EQ(failed->error.path(), "Book.varnolet");
}

TEST_F(AddFlowTest, TheTranscriptionQuestionForOneBook) {
  bookFolder("Solo", 1, {"album=Solo"});
  build();
  await(controller()->addDropped({at("Solo")}));
  ASSERT_TRUE(analyzedReview());
  confirmAndFinish();
  // Holding the state keeps `done` valid to the end of the test, even after the question is closed
  // and a new state takes its place.
  const AddState asked = state();
  const AddDone* done = stateAs<AddDone>(asked);
  ASSERT_TRUE(done);
  ASSERT_TRUE(done->askTranscribe);
  EXPECT_EQ(engine_->transcribeAsked, std::vector<std::optional<bool>>{std::nullopt}) << "ask leaves the default";

  // A confirmation that stays open, then is declined: the question stays.
  auto gate = std::make_shared<async::AsyncGate>();
  int confirmations = 0;
  AddController::StartOne declining = [&](repositories::Book, std::function<QCoro::Task<void>()>) -> QCoro::Task<bool> {
    ++confirmations;
    // Awaiting a signal that was already sent would wait for ever, so an open gate is passed
    // without waiting. While it is shut, the confirmation stays open as a dialog would.
    if (!gate->isOpen()) co_await qCoro(gate.get(), &async::AsyncGate::done);
    co_return false;
  };
  bool firstAnswered = false;
  // Started without being awaited: the gate opens only further down, so awaiting the answer here
  // would never return.
  diagnostics::runDetached(marking(controller()->answerTranscribe(true, declining), &firstAnswered));
  await(controller()->answerTranscribe(true, declining));
  EXPECT_EQ(confirmations, 1) << "a second answer while the first is open is ignored";
  EXPECT_FALSE(firstAnswered);
  gate->open();
  ASSERT_TRUE(waitUntil([&] { return firstAnswered; }));
  // Declining publishes no new state, so the question can still be answered later.
  EXPECT_EQ(state(), asked);
  EXPECT_TRUE(transcription_->started.isEmpty());

  // Going ahead starts that book and closes the question.
  AddController::StartOne accepting = [](repositories::Book, std::function<QCoro::Task<void>()> start) -> QCoro::Task<bool> {
    // The callback passed in does the real start. An implementation that returns true without
    // calling it would close the question with no book started.
    QCoro::Task<void> starting = start();
    co_await std::move(starting);
    co_return true;
  };
  await(controller()->answerTranscribe(true, accepting));
  EXPECT_EQ(transcription_->started, QStringList{done->book.id});
  ASSERT_TRUE(now<AddDone>());
  EXPECT_FALSE(now<AddDone>()->askTranscribe);
  // Once the question is closed, a further answer does nothing, so the book is not started twice.
  await(controller()->answerTranscribe(true, accepting));
  EXPECT_EQ(transcription_->started.size(), 1) << "no question is open any more";
}

TEST_F(AddFlowTest, TranscribeNowAndTheAnswerForSeveralBooks) {
  bookFolder("Pair/One", 1, {"album=One"});
  bookFolder("Pair/Two", 1, {"album=Two"});
  build();
  // The choice lives in the controller's options and is read for later adds. The source stays at
  // its default, folder, as setTranscribe() does not touch it.
  controller()->setTranscribe(TranscribeChoice::now);
  EXPECT_EQ(controller()->options().transcribe, TranscribeChoice::now);
  EXPECT_EQ(controller()->options().source, importengine::AddSource::folder);
  await(controller()->addDropped({at("Pair")}));
  ASSERT_TRUE(analyzedReview());
  confirmAndFinish();
  // With the choice made beforehand, the run itself is told true, where "ask" hands over an empty
  // optional. So no question follows.
  EXPECT_EQ(engine_->transcribeAsked, std::vector<std::optional<bool>>{true});
  ASSERT_TRUE(now<AddDone>());
  EXPECT_FALSE(now<AddDone>()->askTranscribe);

  controller()->setTranscribe(TranscribeChoice::ask);
  bookFolder("Pair2/Three", 1, {"album=Three"});
  bookFolder("Pair2/Four", 1, {"album=Four"});
  await(controller()->addDropped({at("Pair2")}));
  ASSERT_TRUE(analyzedReview());
  confirmAndFinish();
  const AddDone* done = now<AddDone>();
  ASSERT_TRUE(done && done->askTranscribe && done->snapshot);
  QStringList ids;
  // Read before the answer, because the answer replaces the state that `done` points into. Each
  // item must have a book id, which holds here as both books were added.
  for (const auto& item : done->snapshot->items) ids << *item.bookId;
  // For several books no confirmation callback is passed. The ids below are the second batch only:
  // the first one was asked for through the run's own flag and left nothing in this recorder.
  await(controller()->answerTranscribe(true));
  EXPECT_FALSE(now<AddDone>()->askTranscribe);
  EXPECT_EQ(transcription_->started, ids) << "every added book, in batch order";
}

TEST_F(AddFlowTest, WithoutAnEngineAudioFilesAreAddedOneByOne) {
  const QString folder = bookFolder("Ignored", 1);
  // No engine is provided, so `engine_` is null here and must not be used in this test.
  build(false);
  await(controller()->addDropped({folder, at("media/My Story.mp3")}));
  const AddDone* done = now<AddDone>();
  ASSERT_TRUE(done);
  EXPECT_FALSE(done->snapshot);
  EXPECT_FALSE(done->askTranscribe);
  EXPECT_EQ(notes_->finished, QStringList{done->book.title});
  std::vector<QString> titles;
  // Collects one title per AddImporting state in order. The title is the file name with its
  // ending, as no tags are read before the add.
  for (const AddState& s : seen_) {
    if (const auto* importing = stateAs<AddImporting>(s)) titles.push_back(importing->title);
  }
  EXPECT_EQ(titles, std::vector<QString>{"My Story.mp3"}) << "the folder is passed over";

  // With no audio file left among the inputs the add fails as a whole, and the error names the
  // first input, the folder.
  await(controller()->addDropped({folder, at("notes.txt")}));
  const AddFailed* failed = now<AddFailed>();
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->error.problem(), ImportProblem::unsupported);
  EXPECT_EQ(failed->error.path(), "Ignored");
  EXPECT_FALSE(failed->path);
  EXPECT_TRUE(await(controller()->libraryFolders()).empty());
}

TEST_F(AddFlowTest, LeavingAReviewDropsItAndItsAnalysis) {
  bookFolder("Left", 3, {"album=Left"});
  build();
  await(controller()->addDropped({at("Left")}));
  // Uses now() and not analyzedReview(), so the review is left while its three files may still be
  // under analysis.
  ASSERT_TRUE(now<AddReview>());
  // An open review does not count as busy, even during its analysis; otherwise the user could not
  // leave it.
  EXPECT_FALSE(controller()->busy());
  controller()->backToChoose();
  const AddState idle = state();
  ASSERT_TRUE(stateAs<AddIdle>(idle));
  EXPECT_FALSE(controller()->confirmAdd());
  // Gives a result of the dropped analysis the chance to arrive before the state is compared with
  // the idle one kept above.
  QCoreApplication::processEvents();
  EXPECT_EQ(state(), idle) << "the analysis under way publishes nothing more";
}

}  // namespace
}  // namespace vn::add

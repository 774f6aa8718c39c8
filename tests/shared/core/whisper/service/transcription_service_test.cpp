// Whole book runs through the real parts: a library database file, chapter
// files made with ffmpeg and decoded by it, the crew of lanes over the fake
// bridge (whose words are keyed by each window's loudness, so every window of
// a chapter gets words of its own), and the transcript files in the books
// folder.
#include "shared/core/audio/audio_fingerprint.h"
#include "shared/core/audio/audio_source_resolver.h"
#include "shared/core/audio_ingest/audio_ingest_service.h"
#include "shared/core/audio_ingest/local_audio_inspection_service.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/db/daos/book_import_dao.h"
#include "shared/core/services/registry.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/transcripts/changed/transcripts_changed.h"
#include "shared/core/transcripts/transcript_coverage.h"
#include "shared/core/transcripts/transcript_files.h"
#include "shared/core/transcripts/word_values.h"
#include "shared/core/util/clock/manual_clock.h"
#include "shared/core/whisper/crew/engine_crew.h"
#include "shared/core/whisper/crew/transcribe_cancel_token.h"
#include "shared/core/whisper/decoder/audio_decoder.h"
#include "shared/core/whisper/engine/crew_start_failure.h"
#include "shared/core/whisper/lock/transcription_lock.h"
#include "shared/core/whisper/models/model_manager.h"
#include "shared/core/whisper/service/transcription_service.h"
#include "tests/shared/core/whisper/crew/crew_test_support.h"
#include "tests/shared/core/whisper/crew/killable_lane.h"
#include "tests/support/audio/audio_fixtures.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/new_library_file.h"
#include "tests/support/wait_until.h"

#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <functional>

#include <nlohmann/json.hpp>

namespace vn::whisper::test {
namespace {

using namespace std::chrono_literals;
using vn::test::await;

const QDateTime kAdded = QDateTime::fromSecsSinceEpoch(1714557600);
const QString kBook = QStringLiteral("6f1c2a9e-3b4d-4c5e-8f70-0123456789ab");

// How many chapter files of `seconds` the run's decoder holds in its cache
// in the data folder of `paths`, written whole (16-bit samples at 16 kHz).
int decodedFiles(const storage::AppPaths& paths, int seconds) {
  const QDir folder(whisperdecoder::AudioDecoder::decodeFolder(paths));
  int whole = 0;
  for (const QFileInfo& file : folder.entryInfoList({QStringLiteral("varnolet_pcm_*")}, QDir::Files)) {
    if (file.size() >= qint64(seconds) * 32000) ++whole;
  }
  return whole;
}

// Words every second, numbered by window loudness, so each window of a
// chapter (made louder by 0.1 every 30 s) answers its own words.
QString wordsFor(int level) {
  QStringList words;
  for (int i = 0; i < 30; ++i) words << QStringLiteral("w%1x%2").arg(level).arg(i);
  return words.join(QLatin1Char('|'));
}

class TranscriptionServiceTest : public CrewFixture {
 protected:
  void SetUp() override {
    CrewFixture::SetUp();
    paths_ = log_->paths();
    FakeBridge::set("wordStepMs", 1000);
    for (int level = 1; level <= 9; ++level) FakeBridge::setText(("words@" + std::to_string(level)).c_str(), wordsFor(level));
    db_ = vn::test::openNewLibraryOnWorker(dir_.filePath("library.sqlite"));
    dao_ = std::shared_ptr<db::BookDao>(db_, &db_->bookDao());
    resolver_ = std::make_shared<audio::AudioSourceResolver>(dao_, paths_);
    audioingest::AudioIngestService::Options probing;
    probing.lease = lease_;
    inspection_ = std::make_shared<audioingest::LocalAudioInspectionService>(
        dao_, paths_, std::make_shared<audioingest::AudioIngestService>(std::move(probing)), resolver_);
    QDir().mkpath(modelsFolder());
    ModelSources sources = ModelSources::application([this] { return modelsFolder(); });
    sources.assetFile = [this](const QString&) { return dir_.filePath("no-assets/model.bin"); };
    models_ = std::make_shared<ModelManager>(std::move(sources));
    installModel();
    parts_.chooseEngine = [](EngineModel model) -> QCoro::Task<DesktopEngineChoice> {
      DesktopEngineChoice choice;
      choice.model = model;
      choice.pieces = 2;
      choice.threads = 1;
      co_return choice;
    };
    parts_.freeDiskBytes = [](const QString&) { return std::optional<qint64>(); };
    parts_.engine = engine_;
    parts_.lockRetry = 50ms;
    QDir().mkpath(media(QString()));
  }
  void TearDown() override {
    await(db_->close());
    CrewFixture::TearDown();
  }

  QString modelsFolder() const { return dir_.filePath("models"); }
  QString media(const QString& name) const { return dir_.filePath("media/" + name); }
  void installModel() {
    QFile file(modelsFolder() + "/" + engineModelFileName(EngineModel::tiny));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.resize(16LL * 1048576);
  }

  // A chapter file whose loudness starts at 0.1 × `level` and steps up by
  // 0.1 every 30 s.
  QString chapterFile(const QString& name, double seconds, int frequency = 440, int level = 1) {
    const QString path = media(name);
    vn::test::writeWaveFile(path, 16000, seconds, [frequency, level](double t) {
      return (level / 10.0 + 0.1 * std::floor(t / 30)) * std::sin(2 * M_PI * frequency * t);
    });
    return path;
  }

  // A book playing `files` in place, one source (not yet inspected unless
  // `inspected`) and one chapter row each, of the given lengths.
  void addBook(const QStringList& files, const std::vector<qint64>& durations, bool inspected = true,
               bool withFingerprints = false) {
    std::vector<db::AudioSourceRecordsCompanion> sources;
    std::vector<db::BookChaptersCompanion> chapters;
    qint64 total = 0;
    for (int i = 0; i < files.size(); ++i) {
      const QString sourceId = kBook + "-s" + QString::number(i);
      const QFileInfo file(files[i]);
      db::AudioSourceRecordsCompanion::InsertOptions sourceOptions;
      if (file.isFile()) sourceOptions.sizeBytes = file.size();
      sourceOptions.metadataInspected = inspected;
      if (withFingerprints) sourceOptions.fingerprint = await(audio::audioSourceFingerprint(files[i]));
      sources.push_back(db::AudioSourceRecordsCompanion::insert(sourceId, "desktop_path", files[i], file.fileName(),
                                                                kAdded, sourceOptions));
      db::BookChaptersCompanion::InsertOptions chapterOptions;
      chapterOptions.audioSourceId = sourceId;
      chapterOptions.chapterId = QStringLiteral("ch%1").arg(i);
      chapters.push_back(db::BookChaptersCompanion::insert(kBook, i, "Part " + QString::number(i + 1), files[i],
                                                           durations[static_cast<std::size_t>(i)], chapterOptions));
      total += durations[static_cast<std::size_t>(i)];
    }
    db::BooksCompanion::InsertOptions options;
    options.audioSourceId = std::optional<QString>(kBook + "-s0");
    await(dao_->imports().insertReferencedBook(db::BooksCompanion::insert(kBook, "Book", files[0], total, kAdded,
                                                                          options),
                                     chapters, sources));
  }

  std::unique_ptr<TranscriptionService> service() {
    return std::make_unique<TranscriptionService>(dao_, models_, resolver_, inspection_, paths_, lease_, parts_);
  }

  struct Run {
    std::vector<TranscribeProgress> events;
    bool done = false;
    std::exception_ptr error;
  };
  // Listens to a run until it ends; `onEvent` may act on each event.
  Run runBook(std::optional<std::set<int>> scope = std::nullopt,
              std::function<void(const TranscribeProgress&, TranscriptionService::ProgressStream&)> onEvent = {},
              std::shared_ptr<TranscribeCancelToken> token = std::make_shared<TranscribeCancelToken>()) {
    auto engine = service();
    auto stream = engine->transcribeBook(kBook, token, false, std::move(scope), EngineModel::tiny);
    auto run = std::make_shared<Run>();
    stream->listen({[run, stream = stream.get(), onEvent](const TranscribeProgress& event) {
                      run->events.push_back(event);
                      if (onEvent) onEvent(event, *stream);
                    },
                    [run](std::exception_ptr error) { run->error = error; },
                    [run] { run->done = true; }});
    // Woken by each event: every step of a run is a round trip to the database thread.
    const bool ended =
        vn::test::waitUntil([&] { return run->done || (token->cancelled() && stream->listened()); }, 120s);
    EXPECT_TRUE(ended) << "the run did not end";
    if (token->cancelled()) await(stream->cancel());
    drainEvents();
    return *run;
  }

  // Lets the fake's held pieces go on once `ready` holds (checked on the
  // event loop, so it happens while a run is listened to).
  std::shared_ptr<bool> releaseWhen(std::function<bool()> ready, std::function<void()> first = {}) {
    auto released = std::make_shared<bool>(false);
    watcher_ = std::make_unique<QTimer>();
    QObject::connect(watcher_.get(), &QTimer::timeout, [released, ready, first, timer = watcher_.get()] {
      if (!ready()) return;
      *released = true;
      if (first) first();
      FakeBridge::release();
      timer->stop();
    });
    watcher_->start(5);
    return released;
  }
  std::shared_ptr<bool> releaseWhenTwoRun(std::function<void()> first = {}) {
    return releaseWhen([] { return FakeBridge::get("running") >= 2; }, std::move(first));
  }
  void runOn(int lanes) {
    parts_.chooseEngine = [lanes](EngineModel model) -> QCoro::Task<DesktopEngineChoice> {
      DesktopEngineChoice choice;
      choice.model = model;
      choice.pieces = lanes;
      choice.threads = 1;
      co_return choice;
    };
  }

  // The start and the words' sync of every chapter, in the order reported.
  static QStringList startsAndSyncs(const Run& run) {
    QStringList order;
    for (const auto& event : run.events) {
      if (event.stage == QLatin1String("decode") || event.message.startsWith(QStringLiteral("Syncing"))) {
        order << event.message;
      }
    }
    return order;
  }
  static QStringList inTurn(int chapters) {
    QStringList order;
    for (int c = 1; c <= chapters; ++c) {
      order << QStringLiteral("Starting transcription for Chapter %1 of %2...").arg(c).arg(chapters)
            << QStringLiteral("Syncing Chapter %1...").arg(c);
    }
    return order;
  }

  static QStringList messages(const Run& run, const char* stageWord) {
    QStringList out;
    for (const auto& event : run.events) {
      if (event.stage == QLatin1String(stageWord)) out << event.message;
    }
    return out;
  }
  static const TranscribeProgress& last(const Run& run) { return run.events.back(); }

  QString transcriptOf(int chapter) const { return *transcripts::chapterTranscriptFile(*paths_, kBook, chapter); }
  QString stateOf(int chapter) const { return *transcripts::chapterStateFile(*paths_, kBook, chapter); }
  transcripts::TranscriptCoverage coverageOf(int chapter) const {
    const auto coverage = transcripts::readCoverageFile(stateOf(chapter));
    if (!coverage) throw std::runtime_error("no state file for chapter " + std::to_string(chapter));
    return *coverage;
  }
  QStringList wordsIn(int chapter) const {
    QStringList out;
    const auto lines = transcripts::readJsonFile(transcriptOf(chapter), transcripts::kMaxTranscriptFileBytes);
    if (!lines) return out;
    for (const auto& line : *lines) {
      for (const auto& word : line) out << transcripts::wordText(word);
    }
    return out;
  }

  // The run's lanes lose their worker when they are sent a piece that
  // `kills` picks (on the lanes' threads).
  void lanesThatDie(std::function<bool(const PieceRequest&)> kills) {
    parts_.startCrew = [entry = killableLane(std::move(kills))](
                           DesktopEngineChoice choice, TranscribeCancelToken&, QString language,
                           QString modelPath) -> QCoro::Task<std::shared_ptr<DesktopCrew>> {
      CrewSetup setup{modelPath, language, false, -1, false, choice.pieces, choice.threads, QString()};
      QCoro::Task<std::shared_ptr<DesktopCrew>> starting =
          DesktopCrew::start(std::move(setup), nullptr, entry, DesktopCrew::kBookLoadLimit);
      co_return co_await std::move(starting);
    };
  }

  // Runs the book on the hand-driven clock, with `step` called at every turn
  // of the event loop to move it on; every message reported so far is in
  // `reported_`.
  Run runOnClock(std::function<void()> step) {
    parts_.clock = clock_;
    driver_ = std::make_unique<QTimer>();
    QObject::connect(driver_.get(), &QTimer::timeout, std::move(step));
    driver_->start(0);
    const Run run = runBook(std::nullopt, [this](const TranscribeProgress& event, auto&) {
      reported_ << event.message;
    });
    driver_.reset();
    return run;
  }
  // The one piece of the second window is running and its lane's answer is
  // awaited on the clock, which has not moved since it was sent.
  bool secondWindowPolled() const {
    return FakeBridge::get("transcribeCalls") == 2 && FakeBridge::get("running") == 1 && clock_->activeTimers() == 1;
  }
  // One poll period on, once the run waits on the clock again; false while
  // it does not.
  bool nextPoll() {
    if (clock_->activeTimers() != 1) return false;
    clock_->advance(300ms);
    return true;
  }
  int reportedCount(const QString& message) const { return static_cast<int>(reported_.count(message)); }

  std::shared_ptr<db::AppDatabase> db_;
  std::shared_ptr<db::BookDao> dao_;
  std::shared_ptr<storage::AppPaths> paths_;  // the test's data folder
  // The lease the runs and the inspection's probes share.
  std::shared_ptr<audioingest::AudioProcessingLease> lease_ = std::make_shared<audioingest::AudioProcessingLease>();
  std::shared_ptr<audio::AudioSourceResolver> resolver_;
  std::shared_ptr<audioingest::LocalAudioInspectionService> inspection_;
  std::shared_ptr<ModelManager> models_;
  TranscriptionParts parts_;
  std::unique_ptr<QTimer> watcher_;
  const std::shared_ptr<clock::ManualClock> clock_ = std::make_shared<clock::ManualClock>(1'000'000);
  std::unique_ptr<QTimer> driver_;
  QStringList reported_;
};

const QString kRetrying = QStringLiteral("Retrying current segment...");
const QString kPaused = QStringLiteral("Transcription paused. Please restart the app to continue.");

TEST_F(TranscriptionServiceTest, ABookRunsChapterByChapterToDone) {
  addBook({chapterFile("a.wav", 61), chapterFile("b.wav", 31)}, {61000, 31000});
  const Run run = runBook();
  ASSERT_FALSE(run.error);
  ASSERT_FALSE(run.events.empty());
  EXPECT_EQ(last(run).stage, QStringLiteral("done"));
  EXPECT_EQ(last(run).message, QStringLiteral("Transcript ready"));
  EXPECT_EQ(last(run).progress, 1.0);
  EXPECT_TRUE(last(run).transcriptUpdated);
  EXPECT_EQ(last(run).wordsProcessed, 30 + 30 + 1 + 30 + 1);
  double previous = 0;
  for (std::size_t i = 0; i + 1 < run.events.size(); ++i) {
    EXPECT_LT(run.events[i].progress, 1.0) << "only done reaches 1";
    EXPECT_GE(run.events[i].progress, previous) << run.events[i].message.toStdString();
    previous = run.events[i].progress;
  }
  const QStringList decodes = messages(run, "decode");
  EXPECT_TRUE(decodes.contains(QStringLiteral("Starting transcription for Chapter 1 of 2...")));
  EXPECT_TRUE(decodes.contains(QStringLiteral("Starting transcription for Chapter 2 of 2...")));
  EXPECT_TRUE(messages(run, "transcribe").contains(QStringLiteral("Syncing Chapter 2...")));
  EXPECT_TRUE(coverageOf(0).isComplete());
  EXPECT_TRUE(coverageOf(1).isComplete());
  const QStringList first = wordsIn(0);
  EXPECT_EQ(first.size(), 61);
  EXPECT_EQ(first.front(), QStringLiteral("w1x0"));
  EXPECT_EQ(first[30], QStringLiteral("w2x0")) << "the second window's own words";
  EXPECT_EQ(first.back(), QStringLiteral("w3x0"));
  EXPECT_EQ(FakeBridge::text("lastLanguage"), QStringLiteral("en"));
  const db::Book book = *await(dao_->findById(kBook));
  EXPECT_TRUE(book.transcriptReady);

  // A second run finds both chapters complete.
  const Run again = runBook();
  EXPECT_EQ(messages(again, "transcribe"),
            (QStringList{QStringLiteral("Skipping completed chapters..."), QStringLiteral("Skipping completed chapters...")}));
  EXPECT_EQ(last(again).stage, QStringLiteral("done"));
  EXPECT_EQ(last(again).wordsProcessed, 92);
}

// The run is the writer of the chapter files, so it is the one that tells the
// views of the registry it was given: after every write, before the chapter
// says it synced, and never when it only finds a chapter complete.
TEST_F(TranscriptionServiceTest, EachWriteOfAChapterReachesTheViewsOfTheRunsRegistry) {
  services::Registry views;
  auto routed = std::make_shared<int>(-1);  // its first build is no report
  const services::Provider<int> filesRouted{"filesRouted", [routed](services::Ref& ref) {
                                              ref.watch(transcripts::transcriptFilesProvider(kBook));
                                              return ++*routed;
                                            }};
  QObject view;
  views.watch(filesRouted, &view, [](int) {});
  parts_.views = &views;
  addBook({chapterFile("a.wav", 61), chapterFile("b.wav", 31)}, {61000, 31000});

  std::vector<int> routedAtSync;
  const Run run = runBook(std::nullopt, [&](const TranscribeProgress& event, auto&) {
    if (event.message.startsWith(QStringLiteral("Syncing"))) routedAtSync.push_back(*routed);
  });
  ASSERT_FALSE(run.error);
  ASSERT_EQ(last(run).stage, QStringLiteral("done"));
  ASSERT_FALSE(routedAtSync.empty());
  int before = 0;
  for (int seen : routedAtSync) {
    EXPECT_GT(seen, before) << "each sync follows a write the views heard of";
    before = seen;
  }

  const int afterRun = *routed;
  const Run again = runBook();
  EXPECT_EQ(last(again).stage, QStringLiteral("done"));
  EXPECT_EQ(*routed, afterRun) << "chapters found complete write nothing, so nothing is reported";
}

TEST_F(TranscriptionServiceTest, TheNextChapterTakesTheLaneTheChapterBeforeLeavesFree) {
  addBook({chapterFile("a.wav", 20), chapterFile("b.wav", 20), chapterFile("c.wav", 20)}, {20000, 20000, 20000});
  // Every piece works until two run at once; then all end.
  FakeBridge::set("pieceMs", 60000);
  const auto released = releaseWhenTwoRun();
  const Run run = runBook();
  EXPECT_TRUE(*released) << "one window a chapter, yet two at once";
  ASSERT_FALSE(run.error);
  EXPECT_EQ(last(run).stage, QStringLiteral("done"));
  EXPECT_EQ(FakeBridge::get("transcribeCalls"), 3);
  // Each chapter still starts, runs and ends in order, as if run alone.
  EXPECT_EQ(startsAndSyncs(run), inTurn(3));
  double previous = 0;
  for (const auto& event : run.events) {
    EXPECT_GE(event.progress, previous) << event.message.toStdString();
    previous = event.progress;
  }
  for (int chapter = 0; chapter < 3; ++chapter) {
    EXPECT_TRUE(coverageOf(chapter).isComplete()) << chapter;
    EXPECT_EQ(wordsIn(chapter).size(), 20) << chapter;
  }
}

TEST_F(TranscriptionServiceTest, ShortChaptersEachTakeALaneOfTheirOwn) {
  // Three lanes, chapters of one window each: the two chapters after the
  // running one take the lanes it leaves free.
  runOn(3);
  addBook({chapterFile("a.wav", 20), chapterFile("b.wav", 20), chapterFile("c.wav", 20), chapterFile("d.wav", 20)},
          {20000, 20000, 20000, 20000});
  FakeBridge::set("pieceMs", 60000);
  const auto released = releaseWhen([] { return FakeBridge::get("running") >= 3; });
  const Run run = runBook();
  EXPECT_TRUE(*released) << "three chapters at once";
  ASSERT_FALSE(run.error);
  EXPECT_EQ(last(run).stage, QStringLiteral("done"));
  EXPECT_EQ(FakeBridge::get("transcribeCalls"), 4) << "each window once";
  EXPECT_LE(FakeBridge::get("maxRunning"), 3) << "never more than the lanes";
  EXPECT_EQ(startsAndSyncs(run), inTurn(4));
  for (int chapter = 0; chapter < 4; ++chapter) {
    EXPECT_TRUE(coverageOf(chapter).isComplete()) << chapter;
    EXPECT_EQ(wordsIn(chapter).size(), 20) << chapter;
  }
}

TEST_F(TranscriptionServiceTest, AFewChaptersAreMadeReadyAheadHoweverManyTheBookHas) {
  // Two lanes and forty chapters of one short window each, answered at once:
  // at most one chapter ahead for each lane running and one for each lane
  // to free holds its file decoded, not every chapter still to come.
  QStringList files;
  std::vector<qint64> lengths;
  for (int i = 0; i < 40; ++i) {
    files << chapterFile(QStringLiteral("c%1.wav").arg(i), 1);
    lengths.push_back(1000);
  }
  addBook(files, lengths);
  int most = 0;
  const Run run = runBook(std::nullopt, [this, &most](const TranscribeProgress&, auto&) {
    most = std::max(most, decodedFiles(*paths_, 1));
  });
  ASSERT_FALSE(run.error);
  EXPECT_EQ(last(run).stage, QStringLiteral("done"));
  EXPECT_EQ(FakeBridge::get("transcribeCalls"), 40);
  EXPECT_LE(most, 1 + 2 * 2) << "the running chapter and two for each lane";
}

TEST_F(TranscriptionServiceTest, TheFirstChaptersDecodeWhileTheEngineStarts) {
  // Two lanes, chapters of one window each: the first two chapters are made
  // ready and decoded while the engine loads, the third waits for a lane.
  addBook({chapterFile("a.wav", 20), chapterFile("b.wav", 20), chapterFile("c.wav", 20)}, {20000, 20000, 20000});
  // The engine takes its time to load: until two files are decoded, or 10 s.
  auto decodedAtStart = std::make_shared<int>(0);
  parts_.startCrew = [decodedAtStart, paths = paths_](DesktopEngineChoice choice, TranscribeCancelToken& token,
                                                      QString language,
                                                      QString modelPath) -> QCoro::Task<std::shared_ptr<DesktopCrew>> {
    const QDeadlineTimer limit(10s);
    while (decodedFiles(*paths, 20) < 2 && !limit.hasExpired()) co_await QCoro::sleepFor(10ms);
    co_await QCoro::sleepFor(200ms);
    *decodedAtStart = decodedFiles(*paths, 20);
    QCoro::Task<std::shared_ptr<DesktopCrew>> starting =
        DesktopCrew::forBook(std::move(choice), token, std::move(language), std::move(modelPath));
    co_return co_await std::move(starting);
  };
  const Run run = runBook();
  EXPECT_EQ(*decodedAtStart, 2) << "one chapter for each lane decoded while the engine started";
  ASSERT_FALSE(run.error);
  EXPECT_EQ(last(run).stage, QStringLiteral("done"));
  EXPECT_EQ(startsAndSyncs(run), inTurn(3)) << "their events come in their turn";
  EXPECT_EQ(FakeBridge::get("transcribeCalls"), 3);
  for (int chapter = 0; chapter < 3; ++chapter) EXPECT_EQ(wordsIn(chapter).size(), 20) << chapter;

  // An engine that does not start: the chapters made ready meanwhile are let go.
  parts_.startCrew = [](DesktopEngineChoice, TranscribeCancelToken&, QString,
                        QString) -> QCoro::Task<std::shared_ptr<DesktopCrew>> {
    co_await QCoro::sleepFor(200ms);
    throw CrewStartFailure(QStringLiteral("TranscriptionEngineStartFailed"), QStringLiteral("no lead"), false);
  };
  const Run failed = runBook();
  ASSERT_EQ(failed.events.size(), 1u);
  EXPECT_EQ(failed.events[0].message, QStringLiteral("Engine worker failed to start: no lead"));
  EXPECT_EQ(decodedFiles(*paths_, 1), 0) << "the decoder's cache is gone";
}

TEST_F(TranscriptionServiceTest, EveryLaneFindsAWindowDecodedWhenItFrees) {
  // Two lanes, chapters of one window each: while the first two chapters
  // run, the next two are decoded, one for each lane that frees.
  addBook({chapterFile("a.wav", 20), chapterFile("b.wav", 20), chapterFile("c.wav", 20), chapterFile("d.wav", 20)},
          {20000, 20000, 20000, 20000});
  FakeBridge::set("pieceMs", 60000);
  auto decodedAtRelease = std::make_shared<int>(0);
  QDeadlineTimer limit(QDeadlineTimer::Forever);
  const auto released = releaseWhen([this, decodedAtRelease, &limit] {
    if (FakeBridge::get("running") < 2) return false;
    if (limit.isForever()) limit.setRemainingTime(10s);
    *decodedAtRelease = decodedFiles(*paths_, 20);
    return *decodedAtRelease >= 4 || limit.hasExpired();
  });
  const Run run = runBook();
  EXPECT_TRUE(*released);
  EXPECT_EQ(*decodedAtRelease, 4) << "every chapter decoded before a lane freed";
  ASSERT_FALSE(run.error);
  EXPECT_EQ(last(run).stage, QStringLiteral("done"));
  EXPECT_EQ(FakeBridge::get("transcribeCalls"), 4) << "each window once";
  EXPECT_EQ(startsAndSyncs(run), inTurn(4));
  for (int chapter = 0; chapter < 4; ++chapter) EXPECT_EQ(wordsIn(chapter).size(), 20) << chapter;
}

TEST_F(TranscriptionServiceTest, ALaneFreedByALaterChapterIsTakenWhileTheRunningWindowWorks) {
  // Two lanes. The first and third chapters' windows are slow; the second
  // chapter's, sent early, answers at once, and the third chapter's window
  // takes its lane while the first still works.
  addBook({chapterFile("a.wav", 20, 440, 1), chapterFile("b.wav", 20, 440, 2), chapterFile("c.wav", 20, 440, 3)},
          {20000, 20000, 20000});
  FakeBridge::set("pieceMs@1", 60000);
  FakeBridge::set("pieceMs@3", 60000);
  const auto released = releaseWhen(
      [] { return FakeBridge::get("transcribeCalls") == 3 && FakeBridge::get("running") == 2; });
  const Run run = runBook();
  EXPECT_TRUE(*released) << "the third chapter waited for the first";
  ASSERT_FALSE(run.error);
  EXPECT_EQ(last(run).stage, QStringLiteral("done"));
  EXPECT_EQ(FakeBridge::get("transcribeCalls"), 3);
  EXPECT_EQ(startsAndSyncs(run), inTurn(3));
  for (int chapter = 0; chapter < 3; ++chapter) {
    const QStringList words = wordsIn(chapter);
    ASSERT_EQ(words.size(), 20) << chapter;
    EXPECT_EQ(words.front(), QStringLiteral("w%1x0").arg(chapter + 1)) << "each chapter its own words";
  }
}

TEST_F(TranscriptionServiceTest, ACancelWhileTheNextChapterRunsEarlyWritesNothingOfIt) {
  addBook({chapterFile("a.wav", 20), chapterFile("b.wav", 20)}, {20000, 20000});
  // Cancelled while the second chapter's piece runs beside the first's.
  FakeBridge::set("pieceMs", 60000);
  auto token = std::make_shared<TranscribeCancelToken>();
  const auto released = releaseWhenTwoRun([token] { token->cancel(); });
  const Run run = runBook(std::nullopt, {}, token);
  EXPECT_TRUE(*released);
  EXPECT_TRUE(messages(run, "done").isEmpty());
  EXPECT_TRUE(messages(run, "transcribe").filter(QStringLiteral("Syncing")).isEmpty());
  EXPECT_FALSE(QFile::exists(stateOf(1)));
  EXPECT_FALSE(QFile::exists(transcriptOf(1)));
  EXPECT_FALSE(messages(run, "decode").contains(QStringLiteral("Starting transcription for Chapter 2 of 2...")));
  EXPECT_TRUE(vn::test::waitUntil([] { return FakeBridge::get("running") == 0; }, 5s)) << "the early piece ended";
}

TEST_F(TranscriptionServiceTest, AKilledRunResumesAndDropsWordsPastTheCompletedRanges) {
  addBook({chapterFile("a.wav", 91)}, {91000});
  auto token = std::make_shared<TranscribeCancelToken>();
  const Run killed = runBook(std::nullopt, [token](const TranscribeProgress& event, auto&) {
    if (event.message.startsWith(QStringLiteral("Syncing"))) token->cancel();
  }, token);
  EXPECT_TRUE(messages(killed, "done").isEmpty());
  const auto after = coverageOf(0);
  ASSERT_FALSE(after.isComplete());
  const qint64 doneMs = after.coveredMs();
  ASSERT_GE(doneMs, 30000);

  // A crash between the transcript and its state: words past the completed
  // ranges are in the transcript file.
  auto lines = *transcripts::readJsonFile(transcriptOf(0), transcripts::kMaxTranscriptFileBytes);
  lines.push_back(nlohmann::ordered_json::array({{{"w", "ghost"}, {"s", 89000}, {"e", 89500}, {"c", 0.5}}}));
  QFile file(transcriptOf(0));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(QByteArray::fromStdString(lines.dump()));
  file.close();

  FakeBridge::set("transcribeCalls", 0);
  const Run resumed = runBook();
  ASSERT_FALSE(resumed.error);
  EXPECT_EQ(last(resumed).stage, QStringLiteral("done"));
  const qint64 windowsLeft = (91000 - doneMs + 29999) / 30000;
  EXPECT_EQ(FakeBridge::get("transcribeCalls"), windowsLeft) << "completed windows are not run again";
  const QStringList words = wordsIn(0);
  EXPECT_FALSE(words.contains(QStringLiteral("ghost")));
  EXPECT_EQ(words.size(), 91);
  EXPECT_EQ(words.front(), QStringLiteral("w1x0"));
}

TEST_F(TranscriptionServiceTest, AFileChangedDuringItsChapterLosesItsFiles) {
  const QString changing = chapterFile("a.wav", 61);
  addBook({changing, chapterFile("b.wav", 31)}, {61000, 31000}, true, true);
  bool replaced = false;
  const Run run = runBook(std::nullopt, [&](const TranscribeProgress& event, auto&) {
    if (!replaced && event.message == QStringLiteral("Syncing Chapter 1...")) {
      replaced = true;
      chapterFile("a.wav", 61, 660);
    }
  });
  ASSERT_TRUE(replaced);
  EXPECT_TRUE(messages(run, "chapter_error")
                  .contains(QStringLiteral(
                      "This audiobook file changed during transcription. Relink it to continue safely.")));
  EXPECT_EQ(last(run).stage, QStringLiteral("error"));
  EXPECT_EQ(last(run).message, QStringLiteral("1 audiobook file changed during transcription. Relink the affected "
                                              "chapter to continue safely."));
  EXPECT_FALSE(QFile::exists(transcriptOf(0)));
  EXPECT_FALSE(QFile::exists(stateOf(0)));
  EXPECT_TRUE(coverageOf(1).isComplete()) << "the next chapter goes on";
}

TEST_F(TranscriptionServiceTest, AnUnavailableFileLeavesItsChapterOut) {
  const QString missing = chapterFile("gone.wav", 31);
  addBook({chapterFile("a.wav", 31), missing}, {31000, 31000});
  QFile::remove(missing);
  const Run run = runBook();
  ASSERT_EQ(messages(run, "chapter_error").size(), 1);
  EXPECT_EQ(last(run).message, QStringLiteral("1 audiobook file unavailable. Relink the affected chapter to continue."));
  EXPECT_TRUE(coverageOf(0).isComplete());
}

TEST_F(TranscriptionServiceTest, AnUndecodableFileAsksForACompatibleCopy) {
  QFile junk(media("junk.wav"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write(QByteArray(4096, 'x'));
  junk.close();
  addBook({media("junk.wav")}, {31000});
  const Run run = runBook();
  EXPECT_EQ(messages(run, "transcribe").count(QStringLiteral("Retrying current segment...")), 2);
  EXPECT_EQ(last(run).stage, QStringLiteral("error"));
  EXPECT_EQ(last(run).message,
            QStringLiteral("This audio source could not be decoded directly. Keep a compatible copy to continue."));
  EXPECT_TRUE(last(run).compatibleCopySuggested);
}

TEST_F(TranscriptionServiceTest, AScopeLeavesTheOtherChaptersOut) {
  addBook({chapterFile("a.wav", 31), chapterFile("b.wav", 31), chapterFile("c.wav", 31)}, {31000, 31000, 31000});
  const Run run = runBook(std::set<int>{1});
  EXPECT_EQ(messages(run, "decode").first(), QStringLiteral("Starting transcription for Chapter 2 of 3..."));
  EXPECT_GE(run.events.front().progress, 0.33) << "chapter 1 counts into the base";
  EXPECT_EQ(last(run).message, QStringLiteral("Transcript scope was incomplete; remaining segments must be retried."));
  EXPECT_FALSE(QFile::exists(stateOf(0)));
  EXPECT_TRUE(coverageOf(1).isComplete());
}

TEST_F(TranscriptionServiceTest, EarlyEndsOfARun) {
  // No book.
  Run run = runBook();
  ASSERT_EQ(run.events.size(), 1u);
  EXPECT_EQ(run.events[0].message, QStringLiteral("Book not found"));

  addBook({chapterFile("a.wav", 31)}, {31000});
  // Too little room for the decode cache of 31 s.
  parts_.freeDiskBytes = [](const QString&) { return std::optional<qint64>(1000); };
  run = runBook();
  ASSERT_EQ(run.events.size(), 1u);
  EXPECT_EQ(run.events[0].message, QStringLiteral("low_disk_space:%1").arg((31000LL * 32 + 536870912) / 1048576));
  parts_.freeDiskBytes = [](const QString&) { return std::optional<qint64>(); };

  // The crew does not start.
  parts_.startCrew = [](DesktopEngineChoice, TranscribeCancelToken&, QString,
                        QString) -> QCoro::Task<std::shared_ptr<DesktopCrew>> {
    throw CrewStartFailure(QStringLiteral("TranscriptionEngineStartFailed"), QStringLiteral("no lead"), false);
    co_return std::shared_ptr<DesktopCrew>();
  };
  run = runBook();
  ASSERT_EQ(run.events.size(), 1u);
  EXPECT_EQ(run.events[0].message, QStringLiteral("Engine worker failed to start: no lead"));
  parts_.startCrew = {};

  // No model.
  QFile::remove(modelsFolder() + "/" + engineModelFileName(EngineModel::tiny));
  run = runBook();
  ASSERT_EQ(run.events.size(), 1u);
  EXPECT_EQ(run.events[0].message, QStringLiteral("model_missing:tiny"));
}

TEST_F(TranscriptionServiceTest, WaitsWhileAnotherWindowHoldsTheLock) {
  addBook({chapterFile("a.wav", 31)}, {31000});
  auto held = await(whisperlock::TranscriptionLock::tryAcquire(paths_->appDocumentsRoot()));
  ASSERT_TRUE(held);
  int waits = 0;
  const Run run = runBook(std::nullopt, [&](const TranscribeProgress& event, auto&) {
    if (event.stage == QStringLiteral("waiting_other_window") && ++waits == 3) held.reset();
  });
  EXPECT_EQ(waits, 3);
  EXPECT_EQ(run.events.front().message, QStringLiteral("waiting_other_window"));
  EXPECT_EQ(last(run).stage, QStringLiteral("done"));
}

TEST_F(TranscriptionServiceTest, AChapterOfUnknownLengthIsStreamedAndItsLengthStored) {
  // A book without source rows plays its managed copy in the books folder.
  const QString file = paths_->initBooksDir() + "/a.wav";
  ASSERT_TRUE(QFile::rename(chapterFile("a.wav", 75), file));
  await(dao_->imports().insertBook(db::BooksCompanion::insert(kBook, "Book", file, 0, kAdded)));
  const Run run = runBook();
  EXPECT_EQ(messages(run, "decode").first(), QStringLiteral("Starting transcription for audio..."));
  EXPECT_EQ(await(dao_->findById(kBook))->durationMs, 75000);
  const auto coverage = coverageOf(0);
  EXPECT_EQ(coverage.totalMs, 75000);
  EXPECT_TRUE(coverage.isComplete());
  EXPECT_EQ(wordsIn(0).size(), 75);
  EXPECT_EQ(last(run).stage, QStringLiteral("done"));
  const Run again = runBook();
  EXPECT_EQ(messages(again, "transcribe"), QStringList{QStringLiteral("Skipping completed chapters...")})
      << "the found length names the audio from now on";
}

TEST_F(TranscriptionServiceTest, AFailedPieceOnTwoLanesIsRetriedAloneOnce) {
  addBook({chapterFile("a.wav", 91)}, {91000});
  FakeBridge::set("fail@2", 1);
  const Run once = runBook();
  EXPECT_EQ(last(once).stage, QStringLiteral("done")) << last(once).message.toStdString();
  EXPECT_TRUE(messages(once, "transcribe").filter(QStringLiteral("Retrying")).isEmpty());
  EXPECT_EQ(wordsIn(0).size(), 91) << "the window ran again from its samples";
  EXPECT_TRUE(CrewFixture::hasCrumb(QStringLiteral("transcribe: a piece failed with N=2; finishing with one")));
}

TEST_F(TranscriptionServiceTest, AFailedSharedWindowIsRetriedChapterByChapter) {
  // Six chapters of one second on one file share a window; its one piece
  // fails, and each chapter's own window runs alone, as without sharing.
  const QString file = chapterFile("marks.wav", 6);
  std::vector<db::BookChaptersCompanion> chapters;
  for (int i = 0; i < 6; ++i) {
    db::BookChaptersCompanion::InsertOptions options;
    options.audioSourceId = kBook + "-s0";
    options.chapterId = QStringLiteral("m%1").arg(i);
    options.startMs = i * 1000;
    options.endMs = std::optional<qint64>((i + 1) * 1000);
    chapters.push_back(db::BookChaptersCompanion::insert(kBook, i, "Mark " + QString::number(i + 1), file, 1000, options));
  }
  db::AudioSourceRecordsCompanion::InsertOptions sourceOptions;
  sourceOptions.sizeBytes = QFileInfo(file).size();
  sourceOptions.metadataInspected = true;
  db::BooksCompanion::InsertOptions options;
  options.audioSourceId = std::optional<QString>(kBook + "-s0");
  await(dao_->imports().insertReferencedBook(
      db::BooksCompanion::insert(kBook, "Book", file, 6000, kAdded, options), chapters,
      {db::AudioSourceRecordsCompanion::insert(kBook + "-s0", "desktop_path", file, "marks.wav", kAdded, sourceOptions)}));
  FakeBridge::set("fail@1", 1);
  const Run run = runBook();
  ASSERT_FALSE(run.error);
  EXPECT_EQ(last(run).stage, QStringLiteral("done")) << last(run).message.toStdString();
  EXPECT_EQ(FakeBridge::get("transcribeCalls"), 1 + 6) << "the shared piece, then each chapter's own";
  for (int chapter = 0; chapter < 6; ++chapter) {
    EXPECT_TRUE(coverageOf(chapter).isComplete()) << chapter;
    EXPECT_EQ(wordsIn(chapter), QStringList{QStringLiteral("w1x0")}) << chapter;
  }
}

TEST_F(TranscriptionServiceTest, ThreeFailedWindowsInARowPauseTheRun) {
  addBook({chapterFile("a.wav", 121), chapterFile("b.wav", 31)}, {121000, 31000});
  for (const char* key : {"fail@1", "fail@2", "fail@3", "fail@4"}) FakeBridge::set(key, 2);
  const Run run = runBook();
  EXPECT_EQ(last(run).message, QStringLiteral("Transcription paused. Please restart the app to continue."));
  EXPECT_EQ(messages(run, "transcribe").count(QStringLiteral("Retrying current segment...")), 2);
  EXPECT_FALSE(QFile::exists(stateOf(1))) << "the run ends with the chapter";
}

// A piece counts as stalled after five minutes of waiting, not counting a
// machine asleep: its block is cancelled, its window marked failed, and once
// the lane answers the cancel the run goes on with the next window.
TEST_F(TranscriptionServiceTest, APieceStalledFiveMinutesFailsItsWindowAndTheRunGoesOn) {
  runOn(1);
  addBook({chapterFile("a.wav", 61)}, {61000});
  // The second window's work takes an hour, unless its block is cancelled.
  FakeBridge::set("pieceMs@2", 3600000);
  FakeBridge::set("cancelEndsWork", 1);
  int phase = 0;
  int polls = 0;
  bool stalledAtLimit = true;
  int runningAtLimit = 0;
  const Run run = runOnClock([&] {
    if (phase == 0 && secondWindowPolled()) {
      phase = 1;
      clock_->sleep(10min);
    } else if (phase == 1 && nextPoll() && ++polls == 1001) {
      // The first poll after the sleep counts for nothing, the next 1000
      // for exactly five minutes.
      phase = 2;
    } else if (phase == 2 && (clock_->activeTimers() == 1 || reportedCount(kRetrying) > 0)) {
      phase = 3;
      stalledAtLimit = reportedCount(kRetrying) > 0;
      runningAtLimit = static_cast<int>(FakeBridge::get("running"));
      nextPoll();
    }
  });
  ASSERT_EQ(phase, 3) << "the second window's piece was not awaited for five minutes";
  EXPECT_FALSE(stalledAtLimit) << "at five minutes the piece is still awaited";
  EXPECT_EQ(runningAtLimit, 1) << "and its lane still works";
  EXPECT_EQ(FakeBridge::get("running"), 0) << "one poll later its block was cancelled and the lane answered";
  EXPECT_EQ(reportedCount(kRetrying), 1);
  EXPECT_EQ(reportedCount(kPaused), 0) << "the lane answered, so it lives";
  EXPECT_EQ(FakeBridge::get("transcribeCalls"), 3) << "each window once: the stalled one is not sent again";
  const auto coverage = coverageOf(0);
  EXPECT_EQ(coverage.mergedFailedRanges(), (transcripts::TranscriptRanges{{30000, 60000}}));
  EXPECT_EQ(coverage.mergedCompletedRanges(), (transcripts::TranscriptRanges{{0, 30000}, {60000, 61000}}));
  const QStringList words = wordsIn(0);
  ASSERT_EQ(words.size(), 31);
  EXPECT_EQ(words.back(), QStringLiteral("w3x0")) << "the window after the stalled one";
  EXPECT_EQ(last(run).message, QStringLiteral("Transcript incomplete; failed segments must be retried."));
}

// A stalled piece whose lane does not answer the cancel within 30 s means
// the lanes are dead: the run pauses and sends nothing more.
TEST_F(TranscriptionServiceTest, AStalledPieceUnansweredThirtySecondsAfterItsCancelPausesTheRun) {
  runOn(1);
  addBook({chapterFile("a.wav", 61)}, {61000});
  // A native call that ignores the cancel for an hour.
  FakeBridge::set("pieceMs@2", 3600000);
  int phase = 0;
  int polls = 0;
  bool awaitedBefore = false;
  int pausedBefore = -1;
  const Run run = runOnClock([&] {
    if (phase == 0 && secondWindowPolled()) {
      phase = 1;
    } else if (phase == 1 && nextPoll() && ++polls == 1001) {
      phase = 2;  // stalled
    } else if (phase == 2 && reportedCount(kRetrying) == 1 && clock_->activeTimers() == 1) {
      phase = 3;
      clock_->advance(29999ms);
      awaitedBefore = clock_->activeTimers() == 1;
      pausedBefore = reportedCount(kPaused);
      clock_->advance(1ms);
    } else if (phase == 3 && reportedCount(kPaused) > 0) {
      // The close gives the lane stuck in its native call its limits.
      clock_->advance(1s);
    }
  });
  ASSERT_EQ(phase, 3) << "the stalled window was not retried";
  EXPECT_TRUE(awaitedBefore) << "a moment before 30 s the lane may still answer";
  EXPECT_EQ(pausedBefore, 0);
  EXPECT_EQ(reportedCount(kPaused), 1);
  EXPECT_EQ(last(run).message, kPaused);
  EXPECT_EQ(FakeBridge::get("running"), 1) << "the lane is still in its call";
  EXPECT_EQ(FakeBridge::get("transcribeCalls"), 2) << "nothing is sent after";
  const auto coverage = coverageOf(0);
  EXPECT_EQ(coverage.mergedFailedRanges(), (transcripts::TranscriptRanges{{30000, 60000}}));
  EXPECT_EQ(coverage.mergedCompletedRanges(), (transcripts::TranscriptRanges{{0, 30000}}));
}

// A lane whose worker ends while it holds a piece: on two lanes the window
// runs again alone on the lane left; on the only lane the run pauses at the
// next window.
TEST_F(TranscriptionServiceTest, ALaneWhoseWorkerEndsHasItsWindowRunAgainOnTheLaneLeft) {
  addBook({chapterFile("a.wav", 61)}, {61000});
  auto kills = std::make_shared<std::atomic<int>>(1);
  lanesThatDie([kills](const PieceRequest& request) {
    int once = 1;
    return request.chunk == 1 && kills->compare_exchange_strong(once, 0);
  });
  const Run run = runBook();
  EXPECT_EQ(kills->load(), 0) << "the lane holding the second window was killed";
  EXPECT_EQ(last(run).stage, QStringLiteral("done")) << last(run).message.toStdString();
  EXPECT_EQ(messages(run, "transcribe").count(kRetrying), 0);
  EXPECT_TRUE(CrewFixture::hasCrumb(QStringLiteral("transcribe: a piece failed with N=2; finishing with one")));
  QStringList stopped = diagnostics::AppLog::breadcrumbs().filter(QStringLiteral("stopped (isolate_error error=killed)"));
  ASSERT_EQ(stopped.size(), 1);
  EXPECT_TRUE(stopped.front().endsWith(QStringLiteral("; 1 left"))) << stopped.front().toStdString();
  EXPECT_TRUE(coverageOf(0).isComplete());
  const QStringList words = wordsIn(0);
  ASSERT_EQ(words.size(), 61);
  EXPECT_EQ(words[30], QStringLiteral("w2x0")) << "the lost window's own words";
}

TEST_F(TranscriptionServiceTest, TheOnlyLaneWhoseWorkerEndsPausesTheRun) {
  runOn(1);
  addBook({chapterFile("a.wav", 91), chapterFile("b.wav", 31)}, {91000, 31000});
  lanesThatDie([](const PieceRequest& request) { return request.chunk == 1; });
  const Run run = runBook();
  EXPECT_TRUE(CrewFixture::hasCrumb(QStringLiteral("transcribe: no piece lane is left")));
  // Its window fails; the next one finds the engine lost.
  EXPECT_EQ(messages(run, "transcribe").count(kRetrying), 1);
  EXPECT_EQ(last(run).message, kPaused);
  EXPECT_EQ(FakeBridge::get("transcribeCalls"), 1) << "only the first window reached the engine";
  const auto coverage = coverageOf(0);
  EXPECT_EQ(coverage.mergedFailedRanges(), (transcripts::TranscriptRanges{{30000, 60000}}));
  EXPECT_EQ(coverage.mergedCompletedRanges(), (transcripts::TranscriptRanges{{0, 30000}}));
  EXPECT_FALSE(QFile::exists(stateOf(1))) << "the run ends with the chapter";
}

TEST_F(TranscriptionServiceTest, ABookDeletedDuringTheRunStopsItsWrites) {
  addBook({chapterFile("a.wav", 91), chapterFile("b.wav", 31)}, {91000, 31000});
  bool deleted = false;
  const Run run = runBook(std::nullopt, [&](const TranscribeProgress& event, auto&) {
    if (deleted || event.message != QStringLiteral("Syncing Chapter 1...")) return;
    deleted = true;
    db::Statement soft{QStringLiteral("UPDATE books SET deleted_at = ? WHERE id = ?"),
                       {QStringLiteral("2024-05-01 10:00:00"), kBook}};
    await(db_->execute(std::move(soft)));
  });
  ASSERT_TRUE(deleted);
  EXPECT_TRUE(messages(run, "done").isEmpty());
  EXPECT_EQ(messages(run, "transcribe").count(QStringLiteral("Syncing Chapter 1...")), 1) << "nothing written after";
  EXPECT_FALSE(coverageOf(0).isComplete());
  EXPECT_FALSE(QFile::exists(stateOf(1))) << "the next chapter writes nothing";
}

// A window without one loud second keeps none of the words the engine
// invented for it; the window still counts as done.
TEST_F(TranscriptionServiceTest, ASilentWindowsWordsAreDropped) {
  const QString path = media("half.wav");
  vn::test::writeWaveFile(path, 16000, 60, [](double t) { return t < 30 ? 0.1 * std::sin(2 * M_PI * 440 * t) : 0.0; });
  FakeBridge::setText("words@0", "invented|words|here");
  addBook({path}, {60000});
  const Run run = runBook();
  EXPECT_EQ(last(run).stage, QStringLiteral("done")) << last(run).message.toStdString();
  EXPECT_TRUE(CrewFixture::hasCrumb(QStringLiteral("transcribe: chunk 30000-60000ms is silent; dropped 3 words")));
  EXPECT_EQ(wordsIn(0).size(), 30);
  EXPECT_FALSE(wordsIn(0).contains(QStringLiteral("invented")));
  EXPECT_TRUE(coverageOf(0).isComplete());
}

// A window that decodes to nothing is the end of the file only when it is
// the last one and at most 250 ms long; any other asks for a compatible copy.
TEST_F(TranscriptionServiceTest, AShortEmptyLastWindowIsTheEndOfTheFile) {
  addBook({chapterFile("a.wav", 60)}, {60250});
  const Run run = runBook();
  EXPECT_TRUE(CrewFixture::hasCrumb(QStringLiteral("transcribe: the last 250ms chunk decoded empty; end of file")));
  EXPECT_EQ(last(run).stage, QStringLiteral("done")) << last(run).message.toStdString();
  EXPECT_TRUE(coverageOf(0).isComplete());
  EXPECT_EQ(wordsIn(0).size(), 60);
}

TEST_F(TranscriptionServiceTest, ALongerEmptyLastWindowAsksForACompatibleCopy) {
  addBook({chapterFile("a.wav", 60)}, {60400});
  const Run run = runBook();
  EXPECT_FALSE(CrewFixture::hasCrumb(QStringLiteral("transcribe: the last 400ms chunk decoded empty; end of file")));
  ASSERT_EQ(messages(run, "chapter_error").size(), 1);
  EXPECT_EQ(messages(run, "chapter_error").front(),
            QStringLiteral("This audio source could not be decoded directly. Keep a compatible copy to continue."));
  EXPECT_FALSE(coverageOf(0).isComplete()) << "the empty window is marked failed";
  EXPECT_EQ(wordsIn(0).size(), 60) << "the windows before it keep their words";
}

// A window that heard sound but got words only at its start is redone from
// after its last word; a redo that heard words is redone again after its
// own, and one that hears nothing leaves a hole and ends the rounds.
TEST_F(TranscriptionServiceTest, AStretchWithoutWordsIsRedoneUntilARedoHearsNothing) {
  const QString path = media("loud-start.wav");
  // The first 5 s louder (0.3) than the rest of the first window (0.1); the
  // second window at 0.2. Each 0.3 stretch answers five words a second
  // apart, 80 ms long; quieter audio in the first window answers none.
  vn::test::writeWaveFile(path, 16000, 60, [](double t) {
    const double level = t < 5 ? 0.3 : t < 30 ? 0.1 : 0.2;
    return level * std::sin(2 * M_PI * 440 * t);
  });
  FakeBridge::setText("words@3", "one|two|three|four|five");
  FakeBridge::setText("words@1", "");
  addBook({path}, {60000});
  const Run run = runBook();
  QStringList heard;
  for (const QString& crumb : diagnostics::AppLog::breadcrumbs()) {
    if (crumb.contains(QLatin1String(" heard "))) heard << crumb;
  }
  // 4,080 ms: the fifth word's end. The first redo starts there and still
  // holds 920 ms of the loud start, so it hears five words again and is
  // redone from 4,080 ms after its start; that quiet rest hears nothing.
  EXPECT_EQ(heard, (QStringList{"transcribe: chunk 0-30000ms heard 5 words; 4080-30000ms is redone",
                                "transcribe: chunk 4080-30000ms heard 5 words; 8160-30000ms is redone",
                                "transcribe: chunk 8160-30000ms heard 0 words; 8160-30000ms is a hole"}));
  EXPECT_EQ(last(run).stage, QStringLiteral("done")) << last(run).message.toStdString();
  // A redo that heard nothing gives its stretch up at once: filled as a hole
  // and counted as done.
  EXPECT_TRUE(coverageOf(0).isComplete());
  EXPECT_TRUE(coverageOf(0).hasHoles());
  EXPECT_EQ(wordsIn(0).size(), 5 + 5 + 30);
}

}  // namespace
}  // namespace vn::whisper::test

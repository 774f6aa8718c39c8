// The real tools over hand-made engine reads, status and state notifiers and a
// hand-driven clock; the demo tools' speed test and coverage.
#include "desktop/data/repositories/mock_library.h"
#include "desktop/features/transcription/mock_transcription_tools.h"
#include "desktop/features/transcription/real_transcription_tools.h"
#include "desktop/features/transcription/transcription_providers.h"
#include "shared/core/util/clock/manual_clock.h"
#include "shared/core/whisper/engine/desktop_engine_choice.h"
#include "shared/core/whisper/engine/gpu_probe_result.h"
#include "shared/core/whisper/engine/hardware_read.h"
#include "shared/core/whisper/engine/speed_test_plan.h"
#include "shared/core/whisper/models/model_download_state.h"
#include "shared/features/transcription/job_state.h"
#include "shared/features/transcription/speed_test_service.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/whisper/engine/desktop_engine.h"
#include "shared/core/whisper/engine/speed_test_records.h"
#include "shared/core/whisper/engine/speed_test_store.h"
#include "tests/desktop/features/transcription/model_file_fixture.h"
#include "tests/support/await_task.h"
#include "tests/support/scoped_env.h"
#include "tests/support/transcription_jobs/transcribe_jobs_fixture.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <vector>

namespace vn::transcription {
namespace {

using vn::test::await;
using whisper::EngineModel;

// 1024 * 1024 * 1024 bytes. The 64-bit type keeps products such as `8 * kGiB` from overflowing an
// int.
constexpr qint64 kGiB = 1073741824;

// The engine facts of one case, and how often the probe was asked.
struct FakeEngine {
  // The defaults describe a machine where the card may be used: nothing forced, the card allowed
  // and not marked unhealthy. A test changes only the facts it is about.
  bool forced = false;
  bool allowed = true;
  bool unhealthy = false;
  whisper::DesktopEngineChoice choice;
  whisper::HardwareRead hardware;
  whisper::GpuProbeResult probe;
  int probes = 0;

  // The closures read the fields when they are called, so a test can change a fact after the tools
  // were built. They hold `this`, so the object must stay in place for as long as the tools use
  // it.
  EngineReads reads() {
    EngineReads r;
    r.forcedCpu = [this] { return forced; };
    r.cardAllowed = [this] { return allowed; };
    r.cardMarkedUnhealthy = [this] { return unhealthy; };
    r.choose = [this]() -> QCoro::Task<whisper::DesktopEngineChoice> { co_return choice; };
    r.hardware = [this]() -> QCoro::Task<whisper::HardwareRead> { co_return hardware; };
    r.detectGpu = [this]() -> QCoro::Task<whisper::GpuProbeResult> {
      // Counted inside the call, so a test can prove that a plan was made without asking the
      // probe.
      ++probes;
      co_return probe;
    };
    return r;
  }
};

// A successful probe that lists the processor first and the card second, so code that simply took
// the first device would name the wrong one.
whisper::GpuProbeResult probeWithCard(const QString& desc, qint64 bytes) {
  whisper::GpuProbeResult probe;
  probe.ok = true;
  probe.devices = {whisper::ProbedDevice{QStringLiteral("Fake CPU"), 0, -1, 1, 1},
                   whisper::ProbedDevice{desc, 1, 0, bytes, bytes}};
  return probe;
}

class JobStates : public services::Notifier<TranscribeJobsState> {
 public:
  JobStates() : Notifier(TranscribeJobsState{}) {}
  void put(JobState job) { setState(state().put(std::move(job))); }
  void drop(const QString& bookId) { setState(state().remove(bookId)); }
};

// Lets a test publish a download state directly; the fake install below does not touch it.
class Downloads : public services::Notifier<whisper::ModelDownloadState> {
 public:
  Downloads() : Notifier(whisper::ModelDownloadState{}) {}
  void set(whisper::ModelDownloadState next) { setState(std::move(next)); }
};

// The notifiers and the clock are shared with the tools, so a test drives the tools by changing
// these members. A second call of `tools()` builds a new object over the same members.
struct RealToolsTest : ::testing::Test {
  FakeEngine engine;
  std::shared_ptr<JobStates> jobs = std::make_shared<JobStates>();
  std::shared_ptr<Downloads> downloads = std::make_shared<Downloads>();
  std::shared_ptr<SpeedTestStatusNotifier> status = std::make_shared<SpeedTestStatusNotifier>();
  std::shared_ptr<BenchmarkRevision> revision = std::make_shared<BenchmarkRevision>();
  // Time starts at 0 and moves only when a test advances it, which makes the throttling test
  // exact.
  std::shared_ptr<clock::ManualClock> clock = std::make_shared<clock::ManualClock>(0);
  std::vector<EngineModel> installs;

  std::shared_ptr<RealTranscriptionTools> tools() {
    RealToolsParts parts;
    parts.jobStates = jobs;
    parts.speedStatus = status;
    parts.revision = revision;
    parts.downloads = downloads;
    // Records the model and finishes at once. No download state follows from it, so a test that
    // needs a running download must set one in `downloads`.
    parts.ensureInstalled = [this](EngineModel model) -> QCoro::Task<void> {
      installs.push_back(model);
      co_return;
    };
    parts.engine = engine.reads();
    parts.clock = clock;
    return std::make_shared<RealTranscriptionTools>(std::move(parts));
  }
};

TEST(GpuProblemTest, WhyTheCardIsNotUsed) {
  struct Case {
    bool onCard, forced, allowed, unhealthy, answered;
    GpuProblem problem;
  };
  // Each row leaves later reasons true as well, so the table also fixes their order. The forced
  // row is marked unhealthy and has no probe answer, yet gives forced; the switched-off row is
  // unhealthy too, yet gives turnedOff. Only when none of these holds does the probe's answer
  // decide between noCard and probeFailed.
  const Case cases[] = {
      {true, false, true, false, true, GpuProblem::none},
      {false, true, true, true, false, GpuProblem::forced},
      {false, false, false, true, false, GpuProblem::turnedOff},
      {false, false, true, true, true, GpuProblem::failedThisSession},
      {false, false, true, false, true, GpuProblem::noCard},
      {false, false, true, false, false, GpuProblem::probeFailed},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gpuProblemOf(c.onCard, c.forced, c.allowed, c.unhealthy, c.answered), c.problem)
        << gpuProblemName(c.problem).toStdString();
  }
  // No row above yields this value, so only its name is checked here.
  EXPECT_EQ(gpuProblemName(GpuProblem::gpuDisabledAfterCrashes), "gpuDisabledAfterCrashes");
}

TEST_F(RealToolsTest, APlanOnTheCardNamesTheDeviceAtItsOrdinal) {
  // The choice and the hardware read give the card different names on purpose. The expected plan
  // shows which goes where: the engine's device name comes from the choice, the card's name and
  // memory from the hardware read.
  engine.choice = whisper::DesktopEngineChoice{EngineModel::turbo, true, "Card from the choice", 0, 0, 1, 0, 0, true, "r"};
  engine.hardware = whisper::HardwareRead::from(probeWithCard(QStringLiteral("NVIDIA Card A"), 8 * kGiB));
  const EnginePlan plan = await(tools()->enginePlan());
  EXPECT_EQ(plan, (EnginePlan{"turbo", true, "Card from the choice", std::nullopt, "NVIDIA Card A", 8 * kGiB}));
  // The hardware read already describes the card, so no extra probe is needed.
  EXPECT_EQ(engine.probes, 0);
}

TEST_F(RealToolsTest, AProcessorPlanNamesTheCardOnlyWhenTheProbeAnswers) {
  engine.choice = whisper::DesktopEngineChoice{EngineModel::large, false, "Fake CPU", -1, -1, 1, 0, 0, false, "r"};
  // The hardware read has no answer and the probe asked afterwards fails too, so the plan reports
  // the failed probe and leaves the card name empty.
  engine.hardware.probeOk = false;
  engine.probe = whisper::GpuProbeResult::failure(QStringLiteral("probe exit code 2"));
  EnginePlan plan = await(tools()->enginePlan());
  EXPECT_EQ(plan.gpuProblem, "probeFailed");
  EXPECT_EQ(plan.cardName, "");
  EXPECT_EQ(plan.modelId, "large");

  // The card switched off: the card the probe found is still named.
  engine.allowed = false;
  // This read holds no card, so the name and memory below can come only from the probe. The spaces
  // around the name are trimmed on the way.
  engine.hardware = whisper::HardwareRead::processorOnly();
  engine.probe = probeWithCard(QStringLiteral("  NVIDIA Card B "), 6 * kGiB);
  plan = await(tools()->enginePlan());
  EXPECT_EQ(plan.gpuProblem, "turnedOff");
  EXPECT_EQ(plan.cardName, "NVIDIA Card B");
  EXPECT_EQ(plan.cardMemoryBytes, 6 * kGiB);

  // Forced onto the processor: no probe at all.
  engine.forced = true;
  // The plans above may already have asked the probe, so the count is compared with its value from
  // before. The fake would still answer with a card, so an empty name also shows that it was not
  // asked.
  const int probes = engine.probes;
  plan = await(tools()->enginePlan());
  EXPECT_EQ(plan.gpuProblem, "forced");
  EXPECT_EQ(plan.cardName, "");
  EXPECT_EQ(engine.probes, probes);
}

TEST_F(RealToolsTest, ModelsDownloadOnlyForCatalogueIdsAndOneAtATime) {
  auto t = tools();
  // An unknown id, an empty one and one that looks like a path are all ignored: the call completes
  // normally and no install is asked for.
  for (const char* id : {"whisper-huge", "", "../turbo"}) await(t->downloadModel(QString::fromLatin1(id)));
  EXPECT_TRUE(installs.empty());
  await(t->downloadModel(QStringLiteral("base")));
  EXPECT_EQ(installs, std::vector<EngineModel>{EngineModel::base});

  // The running download is of another model than the one asked for next, so the refusal depends
  // on a download being under way, not on the same model. The count stays at 1, from the base
  // model above.
  whisper::ModelDownloadState running;
  running.model = EngineModel::tiny;
  running.downloading = true;
  downloads->set(running);
  await(t->downloadModel(QStringLiteral("large")));
  EXPECT_EQ(installs.size(), 1u);
}

TEST_F(RealToolsTest, AnImportedModelIsHandedToTheDownloadController) {
  QTemporaryDir dir;
  const QString models = dir.filePath(QStringLiteral("models"));
  // Built by hand because `tools()` sets neither a models folder nor the free space, and an import
  // needs them.
  RealToolsParts parts;
  parts.downloads = downloads;
  parts.ensureInstalled = [this](EngineModel model) -> QCoro::Task<void> {
    installs.push_back(model);
    co_return;
  };
  parts.modelsFolder = [models] { return models; };
  // Reports 2^40 bytes free, so space is no obstacle. The cast comes before the shift because
  // shifting a 32-bit int by 40 is undefined.
  parts.freeBytes = [](const QString&) -> std::optional<qint64> { return qint64(1) << 40; };
  RealTranscriptionTools t(std::move(parts));
  const EngineModelInfo tiny = *EngineCatalog::byId(QStringLiteral("tiny"));
  // This file carries the signature and size the catalogue lists for the model; the one below is
  // 48 bytes of the same letter and is refused as no Whisper model.
  const QString good = test::writeLoadableModel(dir.filePath(QStringLiteral("tiny.bin")), tiny.signature, 9, tiny.size);
  const QString other = test::writeModel(dir.filePath(QStringLiteral("other.bin")), QByteArray(48, 'x'), 48);

  const ModelImportResult refused = await(t.importModel(other, {}));
  EXPECT_EQ(refused.problem, ImportProblem::notWhisper);
  EXPECT_TRUE(installs.empty());

  // While a download runs nothing is copied.
  whisper::ModelDownloadState running;
  running.model = EngineModel::base;
  running.downloading = true;
  downloads->set(running);
  EXPECT_EQ(await(t.importModel(good, {})).problem, ImportProblem::downloading);
  // The default state ends the download, so the file that was refused a moment ago is now
  // accepted.
  downloads->set(whisper::ModelDownloadState{});

  const ModelImportResult result = await(t.importModel(good, {}));
  EXPECT_EQ(result.problem, std::nullopt);
  // The hand-over to the download controller may come after the import has returned its result, so
  // it is waited for.
  ASSERT_TRUE(vn::test::waitUntil([&] { return !installs.empty(); }));
  EXPECT_EQ(installs, std::vector<EngineModel>{EngineModel::tiny});
}

TEST_F(RealToolsTest, TheDownloadViewFollowsTheControllerAndFailsOnlyWhenStopped) {
  // Only the stream is kept, not the tools object, so the view has to go on following the
  // controller without a handle held by the test.
  auto stream = tools()->watchModelDownload();
  ASSERT_TRUE(stream->latest().value);
  EXPECT_EQ(*stream->latest().value, ModelDownloadView{});

  whisper::ModelDownloadState state;
  state.model = EngineModel::large;
  state.downloading = true;
  state.progress = 0.25;
  state.receivedBytes = 25;
  state.totalBytes = 100;
  // An error during a running download belongs to an attempt that may still recover, so the view
  // does not count it as failed. The same error with `downloading` off does.
  state.error = QStringLiteral("a retry's error");
  downloads->set(state);
  EXPECT_EQ(*stream->latest().value, (ModelDownloadView{QStringLiteral("large"), true, 0.25, 25, 100, false}));
  state.downloading = false;
  downloads->set(state);
  EXPECT_TRUE(stream->latest().value->failed);
}

TEST_F(RealToolsTest, FinishedTestsRaiseTheBenchmarkRevision) {
  // Held for the whole test, because it is the tools that turn a change of `status` into a new
  // revision.
  auto t = tools();
  using whisper::SpeedTestProblem;
  using whisper::SpeedTestStage;
  struct Case {
    SpeedTestStage stage;
    std::optional<SpeedTestProblem> problem;
    bool withResult;
    bool raises;
  };
  // A failed test still raises the revision when it hung or when it brings a result. Being stopped
  // or finding the engine busy says nothing new about the machine, so those leave it alone, as
  // does a test that is still running.
  const Case cases[] = {
      {SpeedTestStage::trying, std::nullopt, false, false},
      {SpeedTestStage::done, std::nullopt, true, true},
      {SpeedTestStage::failed, SpeedTestProblem::hung, false, true},
      {SpeedTestStage::failed, SpeedTestProblem::stopped, false, false},
      {SpeedTestStage::failed, SpeedTestProblem::nothingMeasured, true, true},
      {SpeedTestStage::failed, SpeedTestProblem::busy, false, false},
  };
  for (const Case& c : cases) {
    // The revision keeps growing over the rows, so each row is judged by the difference it makes.
    const int before = revision->state();
    whisper::SpeedTestStatus s;
    s.stage = c.stage;
    s.problem = c.problem;
    if (c.withResult) s.result = whisper::SpeedResult{};
    status->set(s);
    EXPECT_EQ(revision->state() - before, c.raises ? 1 : 0) << s.toString().toStdString();
  }
}

TEST_F(RealToolsTest, TheSpeedTestWatchStartsWithTheCurrentStatus) {
  whisper::SpeedTestStatus trying;
  trying.stage = whisper::SpeedTestStage::trying;
  trying.fraction = 0.4;
  trying.model = EngineModel::turbo;
  trying.pieces = 2;
  // Set before the tools exist, so the first view must be read from the current state and not from
  // a change.
  status->set(trying);
  auto t = tools();
  auto stream = t->watchSpeedTest();
  ASSERT_TRUE(stream->latest().value);
  EXPECT_EQ(stream->latest().value->phase, SpeedTestPhase::trying);
  EXPECT_EQ(stream->latest().value->model, "turbo");
  trying.fraction = 0.8;
  status->set(trying);
  EXPECT_DOUBLE_EQ(stream->latest().value->progress, 0.8);
}

// The saved speed test through the real service and store, on a processor the
// environment forces, so no probe runs.
TEST_F(RealToolsTest, TheSavedBenchmarkMatchesTheModelAndTheKindOfDevice) {
  vn::test::ScopedEnv env;
  // Set before the registry creates the engine, so the engine sees the forced processor from the
  // start.
  env.set("VARNOLET_FORCE_CPU", "1");
  QTemporaryDir dir;
  services::Registry registry;
  const std::shared_ptr<whisper::DesktopEngine> desktopEngine = registry.read(whisper::desktopEngineProvider);
  auto store = await(whisper::SpeedTestStore::open(prefs::PreferenceStore::inMemory(), dir.filePath("marker.json")));
  desktopEngine->attachSpeedTestStore(store);
  // The hardware is known at once without waiting for a probe, because the processor is forced.
  const std::optional<whisper::HardwareRead> hw = desktopEngine->hardwareNow();
  ASSERT_TRUE(hw);
  whisper::SpeedSetup setup;
  setup.model = EngineModel::turbo;
  setup.device = whisper::HardwareDevice{QStringLiteral("Fake CPU"), true};
  setup.pieces = 2;
  setup.speed = 6.5;
  // Results are filed under a key made from the hardware and the engine preferences. It is built
  // from this engine's own values so that the service finds the entry when it looks it up.
  await(store->saveResult(whisper::SpeedKey::of(*hw, desktopEngine->prefs(), true),
                          whisper::SpeedResult{setup, true, false}));

  RealToolsParts parts;
  parts.speedTest = std::make_shared<SpeedTestService>(&registry, true);
  parts.engine = engine.reads();
  RealTranscriptionTools t(std::move(parts));
  // A saved speed counts only for the same model on the same kind of device: the turbo result from
  // the processor answers neither for the card nor for the large model.
  EXPECT_EQ(t.savedBenchmark(QStringLiteral("turbo"), true), std::nullopt) << "measured on the processor";
  EXPECT_EQ(t.savedBenchmark(QStringLiteral("turbo"), false), (SavedBenchmark{QStringLiteral("Fake CPU"), 6.5}));
  EXPECT_EQ(t.savedBenchmark(QStringLiteral("large"), false), std::nullopt);
  EXPECT_EQ(t.speedResult(), (SpeedResultView{6.5, QStringLiteral("turbo"), true, QStringLiteral("Fake CPU"), 2, false}));
}

TEST_F(RealToolsTest, ARefusedSettingsTestShowsBusyOnlyWhenNoTestIsUnderWay) {
  SpeedTestQueue declining;
  // Returns no outcome and never calls the action, which is how the queue declines a test while it
  // is not idle.
  declining.runWhileIdle = [](SpeedTestQueue::Action) -> QCoro::Task<std::optional<whisper::SpeedTestOutcome>> {
    co_return std::nullopt;
  };
  // The override is in place before the service is made over this registry. The service receives a
  // plain pointer, so the registry is declared first and outlives it.
  services::Registry registry({speedTestQueueProvider.overrideWithValue(declining)});
  RealToolsParts parts;
  parts.speedTest = std::make_shared<SpeedTestService>(&registry, true);
  parts.speedStatus = status;
  RealTranscriptionTools t(std::move(parts));
  auto stream = t.watchSpeedTest();
  // `status` still has its initial value, so the busy view can come only from the declined
  // request.
  await(t.runSpeedTest());
  ASSERT_TRUE(stream->latest().value);
  EXPECT_EQ(stream->latest().value->phase, SpeedTestPhase::failed);
  EXPECT_EQ(stream->latest().value->trouble, SpeedTestTrouble::busy);

  // A second press during a running test leaves its progress alone.
  whisper::SpeedTestStatus trying;
  trying.stage = whisper::SpeedTestStage::trying;
  trying.fraction = 0.5;
  // The same stream now follows a real test. The next declined press must not cover its view with
  // busy.
  status->set(trying);
  await(t.runSpeedTest());
  EXPECT_EQ(stream->latest().value->phase, SpeedTestPhase::trying);
  EXPECT_DOUBLE_EQ(stream->latest().value->progress, 0.5);
}

// A job of the watched book at a stage, running or not, in a chapter.
JobState jobOf(const QString& bookId, const char* stage, bool running, std::optional<int> chapter, double progress) {
  JobState job;
  job.bookId = bookId;
  job.stage = QString::fromLatin1(stage);
  job.running = running;
  job.activeChapterIdx = chapter;
  job.progress = progress;
  return job;
}

TEST_F(RealToolsTest, TheCoverageWatchThrottlesProgressAndFollowsChanges) {
  auto t = tools();
  const QString book = QStringLiteral("book-1");
  auto stream = t->watchChapterCoverage(book);
  // The first read may happen before the signal can be connected, so a value that is already there
  // is counted by hand.
  int reads = stream->latest().value ? 1 : 0;
  QObject::connect(stream.get(), &services::StreamSignals::updated, [&reads] { ++reads; });
  EXPECT_EQ(reads, 1) << "read at once";

  jobs->put(jobOf(book, "transcribing", true, 0, 0.0));
  EXPECT_EQ(reads, 2) << "a job came";
  // Progress every 300 ms for 3 s: one read per 1.5 s.
  for (int i = 1; i <= 10; ++i) {
    clock->advance(std::chrono::milliseconds(300));
    jobs->put(jobOf(book, "transcribing", true, 0, 0.01 * i));
  }
  // Gives the last pending read time to come due before counting.
  clock->advance(std::chrono::milliseconds(1500));
  EXPECT_EQ(reads, 4);

  // This progress change only starts a wait. The chapter change on the next line is read at once
  // and has to cancel that wait, or the count would reach 6 after the next advance.
  jobs->put(jobOf(book, "transcribing", true, 0, 0.5));
  jobs->put(jobOf(book, "transcribing", true, 1, 0.5));
  EXPECT_EQ(reads, 5) << "the chapter changed";
  clock->advance(std::chrono::milliseconds(1500));
  EXPECT_EQ(reads, 5) << "the pending throttled read was dropped";

  jobs->put(jobOf(QStringLiteral("other"), "transcribing", true, 0, 0.1));
  EXPECT_EQ(reads, 5) << "another book's job";
  // Two facts change in one update, yet only one read follows.
  jobs->put(jobOf(book, "paused", false, 1, 0.5));
  EXPECT_EQ(reads, 6) << "stage and running flag";
  jobs->drop(book);
  EXPECT_EQ(reads, 7) << "the job went";

  // The job is new again after the drop, so this is read at once and makes 8. The next update
  // leaves a read pending, which must end with the stream.
  jobs->put(jobOf(book, "transcribing", true, 1, 0.6));
  jobs->put(jobOf(book, "transcribing", true, 1, 0.7));
  stream.reset();
  clock->advance(std::chrono::milliseconds(1500));
  EXPECT_EQ(reads, 8) << "nothing after the watch ended";
}

// The tools over the real queue, books table and books folder.
struct RealToolsQueueTest : test::TranscribeJobsTest {
  // `controller()` is called first so that `controller_` is set when it is copied. Only the queue,
  // the books and the sidecars are filled in, so these tests must keep to calls that need nothing
  // else.
  std::shared_ptr<RealTranscriptionTools> tools() {
    controller();
    RealToolsParts parts;
    parts.jobs = controller_;
    parts.books = [this] { return dao_; };
    parts.sidecars = transcripts::TranscriptSidecars::standard(paths_);
    return std::make_shared<RealTranscriptionTools>(std::move(parts));
  }
};

TEST_F(RealToolsQueueTest, ChaptersJoinAPausedJobsScopeOrStartTheirOwn) {
  addChapteredBook(test::kA, 4);
  auto t = tools();
  EnqueueOptions scoped;
  scoped.chapterIdxs = ChapterScope{1, 2};
  ASSERT_EQ(enqueue(test::kA, scoped), EnqueueResult::enqueued);
  controller().pause(test::kA);
  ASSERT_TRUE(controller().pausedBooks().contains(test::kA));
  // Chapter 3 joins the paused scope {1, 2} to make {1, 2, 3}, and the job leaves the paused list.
  await(t->transcribeChapters(test::kA, {3}));
  ASSERT_NE(job(test::kA), nullptr);
  EXPECT_FALSE(controller().pausedBooks().contains(test::kA));
  EXPECT_EQ(job(test::kA)->chapterIdxs, (std::optional<ChapterScope>{{1, 2, 3}}));
  controller().pause(test::kA);

  // A paused whole-book job stays whole.
  addBook(test::kB, 120'000);
  ASSERT_EQ(enqueue(test::kB), EnqueueResult::enqueued);
  controller().pause(test::kB);
  // A job without a scope covers the whole book. Adding chapter 0 must not narrow it to that
  // chapter, so the scope stays nullopt.
  await(t->transcribeChapters(test::kB, {0}));
  ASSERT_NE(job(test::kB), nullptr);
  EXPECT_FALSE(controller().pausedBooks().contains(test::kB));
  EXPECT_EQ(job(test::kB)->chapterIdxs, std::nullopt);
}

TEST_F(RealToolsQueueTest, CoverageComesFromTheBooksChapters) {
  addChapteredBook(test::kC, 3);
  const std::vector<ChapterCoverage> coverage = await(tools()->chapterCoverage(test::kC));
  ASSERT_EQ(coverage.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(coverage[std::size_t(i)], (ChapterCoverage{i, 60'000, 0, false, false}));
  }
  // An unknown book gives an empty list, not an error.
  EXPECT_TRUE(await(tools()->chapterCoverage(QStringLiteral("44444444-4444-4444-8444-444444444444"))).empty());
}

TEST(DemoToolsTest, TheDemoSpeedTestPlaysThreeViewsAndStops) {
  MockTranscriptionTools tools;
  EXPECT_EQ(await(tools.enginePlan()), (EnginePlan{"turbo", true, "NVIDIA GeForce GTX 1650", std::nullopt,
                                                   "NVIDIA GeForce GTX 1650", 4350541824}));
  std::vector<SpeedTestView> seen;
  auto stream = tools.watchSpeedTest();
  // Connected after the watch was opened, so the list holds only the views published from here on,
  // not the one the stream began with.
  QObject::connect(stream.get(), &services::StreamSignals::updated, [&] { seen.push_back(*stream->latest().value); });
  await(tools.runSpeedTest());
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].phase, SpeedTestPhase::trying);
  EXPECT_DOUBLE_EQ(seen[0].progress, 0.3);
  EXPECT_EQ(seen[0].pieces, 1);
  EXPECT_DOUBLE_EQ(seen[1].progress, 0.6);
  EXPECT_EQ(seen[1].pieces, 2);
  EXPECT_EQ(seen[2].phase, SpeedTestPhase::done);
  ASSERT_TRUE(seen[2].result);
  EXPECT_EQ(*seen[2].result, (SpeedResultView{14, "turbo", false, "NVIDIA GeForce GTX 1650", 2, false}));
  EXPECT_EQ(tools.speedResult(), seen[2].result);

  // A stop during a run ends it with a stopped view and nothing after.
  seen.clear();
  // The start completes while the speed test is still playing, which leaves room to stop it after
  // the first view.
  auto started = tools.startWithSpeedTest([]() -> QCoro::Task<void> { co_return; });
  EXPECT_TRUE(await(std::move(started)));
  ASSERT_TRUE(vn::test::waitUntil([&] { return !seen.empty(); }));
  tools.stopSpeedTest();
  // Checked without waiting: the stopped view must be published by the stop call itself.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].phase, SpeedTestPhase::failed);
  EXPECT_EQ(seen[1].trouble, SpeedTestTrouble::stopped);
  // This wait is expected to run out. It gives a leftover step of the demo 200 ms to show itself,
  // and costs that time on every passing run.
  bool more = vn::test::waitUntil([&] { return seen.size() > 2; }, std::chrono::milliseconds(200));
  EXPECT_FALSE(more);
  EXPECT_EQ(tools.speedTestStops, 1);
  EXPECT_EQ(tools.startsWithSpeedTest, 1);
}

TEST(DemoToolsTest, DemoCoverageFollowsTheDemoBooks) {
  // Adds up the covered time or the full length of the chapters, depending on `done`.
  auto sum = [](const std::vector<ChapterCoverage>& list, bool done) {
    qint64 total = 0;
    for (const auto& c : list) total += done ? c.coveredMs : c.durationMs;
    return total;
  };
  const auto running = MockTranscriptionTools::demoCoverage(QStringLiteral("sherlock-holmes"));
  ASSERT_FALSE(running.empty());
  const auto catalogue = repositories::mockCatalogue();
  const auto sherlock = std::find_if(catalogue.begin(), catalogue.end(),
                                     [](const repositories::Book& b) { return b.id == "sherlock-holmes"; });
  ASSERT_NE(sherlock, catalogue.end());
  // The demo job stands at 42% of the book. Spread over the chapters, the covered time must still
  // add up to exactly that share, rounded to whole milliseconds: the first chapter is complete and
  // the last untouched.
  EXPECT_EQ(sum(running, true), std::llround(double(sherlock->duration.count()) * 0.42));
  EXPECT_TRUE(running.front().complete);
  EXPECT_FALSE(running.back().complete);
  EXPECT_EQ(running.back().coveredMs, 0);

  for (const auto& c : MockTranscriptionTools::demoCoverage(QStringLiteral("pride-and-prejudice"))) {
    EXPECT_TRUE(c.complete);
  }
  for (const auto& c : MockTranscriptionTools::demoCoverage(QStringLiteral("frankenstein"))) {
    EXPECT_EQ(c.coveredMs, 0);
  }
  EXPECT_TRUE(MockTranscriptionTools::demoCoverage(QStringLiteral("no-such-book")).empty());
  MockTranscriptionTools tools;
  // An entry set by a test replaces the built-in demo coverage of that book, so one chapter comes
  // back.
  tools.coverage[QStringLiteral("frankenstein")] = {ChapterCoverage{0, 10, 5, false, true}};
  EXPECT_EQ(await(tools.chapterCoverage(QStringLiteral("frankenstein"))).size(), 1u);
}

}  // namespace
}  // namespace vn::transcription

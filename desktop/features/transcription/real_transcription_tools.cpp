// The real tools: the engine plan, model files and downloads, the speed
// test, the queue's commands and the coverage watch.
#include "desktop/features/transcription/real_transcription_tools.h"

#include "desktop/features/transcription/model_import.h"
#include "desktop/features/transcription/transcription_providers.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/util/clock/clock.h"
#include "shared/core/whisper/engine/desktop_engine.h"
#include "shared/core/whisper/engine/speed_test_plan.h"
#include "shared/core/whisper/engine/speed_test_records.h"
#include "shared/core/whisper/models/model_download_state.h"
#include "shared/core/whisper/models/model_manager.h"
#include "shared/features/transcription/speed_test_first.h"
#include "shared/features/transcription/speed_test_service.h"
#include "shared/features/transcription/transcribe_jobs_controller.h"

#include <QFileInfo>

#include <utility>

namespace vn::transcription {

using whisper::DesktopEngine;
using whisper::SpeedTestProblem;
using whisper::SpeedTestStage;

// Answers the screens' questions about engine, models, speed test and chapter coverage, and passes
// their commands on to the parts it is given. Many parts are optional: where one is tested and
// absent, the method returns an empty result or does nothing, while enginePlan needs its engine
// reads to be set. Streams send the current state where there is one, then follow a notifier with
// themselves as the connection's context, so the connection ends with the stream. Coroutines that
// must outlast the tools object copy the shared Core or the part they use before they suspend.
// Coverage streams reread the files as the book's job changes, at a slower pace while only its
// progress moves.
EngineReads EngineReads::of(std::shared_ptr<DesktopEngine> engine) {
  EngineReads reads;
  reads.forcedCpu = [] { return DesktopEngine::forcedCpu(); };
  reads.cardAllowed = [engine] { return engine->prefs().gpuAllowed; };
  reads.cardMarkedUnhealthy = [engine] { return engine->gpuMarkedUnhealthy(); };
  reads.choose = [engine] { return engine->choose(); };
  reads.hardware = [engine] { return engine->hardware(); };
  reads.detectGpu = [engine] { return engine->detectGpu(); };
  return reads;
}

// The first match wins, from the user's settings down to the hardware. A card that is both turned
// off and marked unhealthy gives turnedOff, and whether the hardware answered matters only when
// nothing earlier explains the missing card.
GpuProblem gpuProblemOf(bool onCard, bool forcedCpu, bool cardAllowed, bool cardMarkedUnhealthy, bool hardwareAnswered) {
  if (onCard) return GpuProblem::none;
  if (forcedCpu) return GpuProblem::forced;
  if (!cardAllowed) return GpuProblem::turnedOff;
  if (cardMarkedUnhealthy) return GpuProblem::failedThisSession;
  return hardwareAnswered ? GpuProblem::noCard : GpuProblem::probeFailed;
}

ModelDownloadView modelDownloadViewOf(const whisper::ModelDownloadState& state) {
  ModelDownloadView view;
  if (state.model) view.modelId = whisper::engineModelId(*state.model);
  view.downloading = state.downloading;
  view.progress = state.progress;
  view.receivedBytes = state.receivedBytes;
  view.totalBytes = state.totalBytes;
  // An error still held in the state while a new download runs is not shown as a failure.
  view.failed = state.error.has_value() && !state.downloading;
  return view;
}

namespace {

// A stream whose subscriptions end with it.
template <class T>
class OwnedStream : public services::ValueStream<T> {
 public:
  // Coroutines hold a copy of this flag. It is shared so that it can still be read after the
  // stream is gone.
  ~OwnedStream() override { *alive_ = false; }
  std::shared_ptr<bool> alive() const { return alive_; }

 private:
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

bool underWay(SpeedTestStage stage) { return stage == SpeedTestStage::downloading || stage == SpeedTestStage::trying; }

}  // namespace

// The order of the members matters. importer is built from parts, so it follows it; context comes
// last and is destroyed first, which cuts the connection whose lambda uses this before the parts
// go away.
struct RealTranscriptionTools::Core {
  RealToolsParts parts;
  ModelImporter importer;
  // Views that do not come from the speed test's status.
  std::shared_ptr<services::ValueStream<SpeedTestView>> ownViews = std::make_shared<services::ValueStream<SpeedTestView>>();
  QObject context;

  // Missing functions are replaced so that the importer has something to call: the folder is then
  // an empty string and the free space is unknown.
  explicit Core(RealToolsParts p)
      : parts(std::move(p)),
        importer(parts.modelsFolder ? parts.modelsFolder : std::function<QString()>([] { return QString(); }),
                 parts.freeBytes ? parts.freeBytes
                                 : std::function<std::optional<qint64>(const QString&)>(
                                       [](const QString&) -> std::optional<qint64> { return std::nullopt; })) {
    // Coverage watches listen to jobStates, which is the job queue itself unless another notifier
    // was given.
    if (!parts.jobStates) parts.jobStates = parts.jobs;
    if (!parts.clock) parts.clock = clock::systemClock();
    if (parts.speedStatus) {
      SpeedTestStatusNotifier* status = parts.speedStatus.get();
      QObject::connect(status, &services::NotifierBase::changed, &context, [this, status] {
        const whisper::SpeedTestStatus& s = status->state();
        // A test that ended with something to use bumps the revision: it is done, it failed by
        // hanging, or it failed but still has a result. Any other failure leaves the revision as
        // it is.
        const bool usable = s.stage == SpeedTestStage::done ||
                            (s.stage == SpeedTestStage::failed && (s.problem == SpeedTestProblem::hung || s.result));
        if (usable && parts.revision) parts.revision->bump();
      });
    }
  }

  bool downloading() const { return parts.downloads && parts.downloads->state().downloading; }
};

namespace {

// Returns a copy, so that the job can be compared with a later state after the notifier has moved
// on.
std::optional<JobState> jobOf(const TranscribeJobsState& state, const QString& bookId) {
  const JobState* job = state.job(bookId);
  if (!job) return std::nullopt;
  return *job;
}

// The same stage, running flag and chapter: the job only moved on.
bool progressOnly(const JobState& a, const JobState& b) {
  return a.stage == b.stage && a.running == b.running && a.activeChapterIdx == b.activeChapterIdx;
}

// Reads the coverage once when created and again as the book's job changes. A job that appears,
// disappears or changes stage, running flag or chapter is read at once; progress alone is
// throttled. Reads may overlap, and only the latest one is published.
class CoverageWatch final : public OwnedStream<std::vector<ChapterCoverage>> {
 public:
  CoverageWatch(std::weak_ptr<RealTranscriptionTools::Core> core, TranscriptionTools* tools, QString bookId,
                std::shared_ptr<services::Notifier<TranscribeJobsState>> jobs, std::shared_ptr<clock::Clock> clock)
      : core_(std::move(core)), tools_(tools), bookId_(std::move(bookId)), jobs_(std::move(jobs)),
        timer_(clock->createTimer()) {
    read();
    // Without a jobs notifier, the read above is the only one.
    if (!jobs_) return;
    // The starting point for the first comparison in onJobs; without it the first notification
    // would look like a new job.
    last_ = jobOf(jobs_->state(), bookId_);
    QObject::connect(jobs_.get(), &services::NotifierBase::changed, this, [this] { onJobs(); });
  }
  // The timer's callback uses this object, so it must not fire afterwards.
  ~CoverageWatch() override { timer_->stop(); }

 private:
  void onJobs() {
    const std::optional<JobState> now = jobOf(jobs_->state(), bookId_);
    // Stored on every notification, also when the read is put off, so each comparison is with the
    // state just before.
    const std::optional<JobState> before = std::exchange(last_, now);
    // Another book's change leaves this one's job as it was.
    if (before == now) return;
    if (before && now && progressOnly(*before, *now)) {
      // Progress alone: one read at the end of the throttle, however many
      // reports arrive meanwhile.
      if (!timer_->isActive()) timer_->start(RealTranscriptionTools::kCoverageThrottle, [this] { read(); });
      return;
    }
    // The read that follows covers whatever the waiting timer was going to fetch.
    timer_->stop();
    read();
  }

  void read() {
    // Once Core is gone, no further read is started.
    if (core_.expired()) return;
    diagnostics::runDetached(readOnce(++generation_));
  }

  // Runs detached and may finish after the stream has been destroyed, so whatever is needed to
  // notice that lives in the coroutine itself.
  QCoro::Task<void> readOnce(int generation) {
    const std::shared_ptr<bool> alive = this->alive();
    TranscriptionTools* tools = tools_;
    std::vector<ChapterCoverage> coverage;
    std::exception_ptr failure;
    try {
      QCoro::Task<std::vector<ChapterCoverage>> reading = tools->chapterCoverage(bookId_);
      coverage = co_await std::move(reading);
    } catch (...) {
      // Kept rather than reported here, so that the error of an outdated read is dropped by the
      // same test as its data.
      failure = std::current_exception();
    }
    // The flag must be tested first: generation_ belongs to the stream and may be read only while
    // the stream exists. With reads 4 and 5 under way, generation_ is 5 and the result of 4 is
    // ignored.
    if (!*alive || generation != generation_) co_return;
    if (failure) {
      addError(failure);
    } else {
      add(std::move(coverage));
    }
  }

  // Weak, so that an open stream does not keep Core and its parts alive.
  std::weak_ptr<RealTranscriptionTools::Core> core_;
  TranscriptionTools* tools_;
  QString bookId_;
  std::shared_ptr<services::Notifier<TranscribeJobsState>> jobs_;
  std::unique_ptr<clock::ClockTimer> timer_;
  // The book's job as of the last notification, empty when it had none.
  std::optional<JobState> last_;
  // Number of the latest read started; an older read finds it changed.
  int generation_ = 0;
};

}  // namespace

RealTranscriptionTools::RealTranscriptionTools(RealToolsParts parts) : core_(std::make_shared<Core>(std::move(parts))) {}

RealTranscriptionTools::~RealTranscriptionTools() = default;

QCoro::Task<EnginePlan> RealTranscriptionTools::enginePlan() {
  // A copy of the functions, so they stay valid in the coroutine while it is suspended.
  const EngineReads engine = core_->parts.engine;
  const bool forced = engine.forcedCpu();
  const bool allowed = engine.cardAllowed();
  QCoro::Task<whisper::DesktopEngineChoice> choosing = engine.choose();
  const whisper::DesktopEngineChoice choice = co_await std::move(choosing);
  QCoro::Task<whisper::HardwareRead> reading = engine.hardware();
  const whisper::HardwareRead hw = co_await std::move(reading);

  EnginePlan plan;
  plan.modelId = whisper::engineModelId(choice.model);
  plan.onCard = choice.gpu;
  plan.deviceName = choice.device;
  // The unhealthy mark is read after the choice and the hardware read, so one set during those
  // awaits is seen. A hardware read that reports a processor-only machine counts as an answer,
  // which leads to noCard and not to probeFailed.
  const GpuProblem problem =
      gpuProblemOf(choice.gpu, forced, allowed, engine.cardMarkedUnhealthy(), hw.probeOk || hw.cpuOnly);
  if (problem != GpuProblem::none) plan.gpuProblem = gpuProblemName(problem);
  if (choice.gpu) {
    const std::optional<whisper::HardwareDevice> device = hw.gpuAt(choice.gpuOrdinal);
    // The hardware read may lack this ordinal or give it no name; the engine's own device name
    // then stands in, and without a device the memory is 0.
    plan.cardName = device && !device->name.isEmpty() ? device->name : choice.device;
    plan.cardMemoryBytes = device ? device->totalBytes : 0;
  } else if (!forced) {
    // The engine runs on the processor, but the plan still names the best card found, beside the
    // reason it is not used. When the processor is forced, no probe runs and the card fields keep
    // their defaults.
    QCoro::Task<whisper::GpuProbeResult> probing = engine.detectGpu();
    const whisper::GpuProbeResult probe = co_await std::move(probing);
    if (probe.ok) {
      if (const std::optional<whisper::ProbedDevice> best = DesktopEngine::bestCard(probe)) {
        plan.cardName = best->desc.trimmed();
        plan.cardMemoryBytes = best->totalBytes;
      }
    }
  }
  co_return plan;
}

QCoro::Task<ModelFileState> RealTranscriptionTools::modelState(QString modelId) {
  const std::optional<whisper::EngineModel> model = whisper::engineModelFromId(modelId);
  std::shared_ptr<whisper::ModelManager> models = core_->parts.models;
  // An unknown id, a missing manager and a model that is not installed all give the same empty
  // state.
  if (!model || !models) co_return ModelFileState{};
  QCoro::Task<bool> checking = models->isInstalled(*model);
  const bool installed = co_await std::move(checking);
  if (!installed) co_return ModelFileState{};
  QCoro::Task<QString> locating = models->modelFile(*model);
  const QString file = co_await std::move(locating);
  co_return ModelFileState{true, QFileInfo(file).size()};
}

QCoro::Task<QString> RealTranscriptionTools::modelFolder() {
  QString folder = core_->parts.modelsFolder ? core_->parts.modelsFolder() : QString();
  co_return folder;
}

std::optional<SavedBenchmark> RealTranscriptionTools::savedBenchmark(const QString& modelId, bool onCard) {
  if (!core_->parts.speedTest) return std::nullopt;
  const std::optional<whisper::SpeedResult> saved = core_->parts.speedTest->current();
  if (!saved || !saved->setup) return std::nullopt;
  const whisper::SpeedSetup& setup = *saved->setup;
  // onProcessor and onCard are opposites, so equal values mean the wrong device. A result measured
  // on the processor (true) fits a question with onCard false and is refused for onCard true.
  if (whisper::engineModelId(setup.model) != modelId || setup.device.onProcessor == onCard) return std::nullopt;
  return SavedBenchmark{setup.device.name, setup.speed};
}

QCoro::Task<SpeedAsk> RealTranscriptionTools::speedTestAsk() {
  QCoro::Task<SpeedAsk> asking = askSpeedTestService(core_->parts.speedTest);
  const SpeedAsk ask = co_await std::move(asking);
  co_return ask;
}

QCoro::Task<bool> RealTranscriptionTools::startWithSpeedTest(std::function<QCoro::Task<void>()> start) {
  QCoro::Task<bool> starting = SpeedTestFirst::during(std::move(start));
  const bool queued = co_await std::move(starting);
  co_return queued;
}

// Merges two sources: the test's status and the views this class makes itself. Without a status
// notifier the stream has no first value and waits for ownViews.
ToolStream<SpeedTestView> RealTranscriptionTools::watchSpeedTest() {
  auto stream = std::make_shared<OwnedStream<SpeedTestView>>();
  OwnedStream<SpeedTestView>* out = stream.get();
  if (SpeedTestStatusNotifier* status = core_->parts.speedStatus.get()) {
    out->add(speedTestViewOf(status->state()));
    QObject::connect(status, &services::NotifierBase::changed, out,
                     [out, status] { out->add(speedTestViewOf(status->state())); });
  }
  services::ValueStream<SpeedTestView>* own = core_->ownViews.get();
  QObject::connect(own, &services::StreamSignals::updated, out, [out, own] {
    // An update need not carry a value, so the latest one is tested before it is passed on.
    if (own->latest().value) out->add(*own->latest().value);
  });
  return stream;
}

void RealTranscriptionTools::stopSpeedTest() {
  if (core_->parts.speedTest) core_->parts.speedTest->stop();
}

QCoro::Task<void> RealTranscriptionTools::runSpeedTest() {
  // Keeps the speed test and the status notifier alive while the test runs, even if the tools
  // object is destroyed.
  const std::shared_ptr<Core> core = core_;
  if (!core->parts.speedTest) co_return;
  QCoro::Task<whisper::SpeedTestOutcome> running = core->parts.speedTest->runFromSettings();
  const whisper::SpeedTestOutcome outcome = co_await std::move(running);
  // A second press while a test runs leaves that test's progress alone.
  const bool testUnderWay = core->parts.speedStatus && underWay(core->parts.speedStatus->state().stage);
  // Busy with no test of its own under way is shown through ownViews, because the status
  // notifier's state is not changed here.
  if (outcome.problem == SpeedTestProblem::busy && !testUnderWay) {
    SpeedTestView busy;
    busy.phase = SpeedTestPhase::failed;
    busy.trouble = SpeedTestTrouble::busy;
    core->ownViews->add(busy);
  }
}

std::optional<SpeedResultView> RealTranscriptionTools::speedResult() {
  if (!core_->parts.speedTest) return std::nullopt;
  const std::optional<whisper::SpeedResult> saved = core_->parts.speedTest->current();
  if (!saved) return std::nullopt;
  return speedResultViewOf(*saved);
}

QCoro::Task<void> RealTranscriptionTools::retranscribeBook(QString bookId) {
  // Copied into the coroutine, so the function object lasts until the task it started has
  // finished.
  auto restart = core_->parts.retranscribeBook;
  if (!restart) co_return;
  QCoro::Task<void> restarting = restart(std::move(bookId));
  co_await std::move(restarting);
}

QCoro::Task<void> RealTranscriptionTools::retranscribeChapter(QString bookId, int chapterIndex) {
  auto restart = core_->parts.retranscribeChapter;
  if (!restart) co_return;
  QCoro::Task<void> restarting = restart(std::move(bookId), chapterIndex);
  co_await std::move(restarting);
}

// A paused book is resumed with a scope, since the plain enqueue skips paused books; any other
// book is queued for just these chapters.
QCoro::Task<void> RealTranscriptionTools::transcribeChapters(QString bookId, std::set<int> chapters) {
  const std::shared_ptr<TranscribeJobsController> jobs = core_->parts.jobs;
  if (!jobs) co_return;
  if (jobs->pausedBooks().contains(bookId)) {
    // A paused job goes on over its own chapters and these; a paused
    // whole-book job stays whole.
    std::optional<ChapterScope> scope;
    const JobState* job = jobs->state().job(bookId);
    if (job && job->chapterIdxs) {
      scope = *job->chapterIdxs;
      // A job paused over chapters 2 and 3 that is asked for 3 and 5 goes on with 2, 3 and 5; the
      // duplicate is merged.
      scope->insert(chapters.begin(), chapters.end());
    }
    QCoro::Task<EnqueueResult> resuming = jobs->resumeScoped(bookId, std::move(scope));
    co_await std::move(resuming);
    co_return;
  }
  EnqueueOptions options;
  options.chapterIdxs = std::move(chapters);
  QCoro::Task<EnqueueResult> queueing = jobs->enqueue(std::move(bookId), std::move(options));
  co_await std::move(queueing);
}

QCoro::Task<ModelImportResult> RealTranscriptionTools::importModel(QString path, std::function<void(double)> onProgress) {
  const std::shared_ptr<Core> core = core_;
  // The importer lives inside Core and is used after every suspension, so core must stay held
  // here. Whether a download runs is asked once, before the copy begins.
  QCoro::Task<ModelImportResult> importing = core->importer.import(std::move(path), core->downloading(), std::move(onProgress));
  ModelImportResult result = co_await std::move(importing);
  if (!result.problem && result.row && core->parts.ensureInstalled) {
    // Finds the file present and lets a job waiting for the model go on.
    if (const std::optional<whisper::EngineModel> model = whisper::engineModelFromId(result.row->id())) {
      auto installing = core->parts.ensureInstalled(*model);
      // Not awaited: the screen gets the import's result without waiting for this task.
      diagnostics::runDetached(std::move(installing));
    }
  }
  co_return result;
}

QCoro::Task<void> RealTranscriptionTools::downloadModel(QString modelId) {
  const std::shared_ptr<Core> core = core_;
  const std::optional<whisper::EngineModel> model = whisper::engineModelFromId(modelId);
  // A download of any model blocks a new one. The refusal is silent, as it is for an unknown id.
  if (!model || core->downloading() || !core->parts.ensureInstalled) co_return;
  QCoro::Task<void> installing = core->parts.ensureInstalled(*model);
  co_await std::move(installing);
}

ToolStream<ModelDownloadView> RealTranscriptionTools::watchModelDownload() {
  auto stream = std::make_shared<OwnedStream<ModelDownloadView>>();
  OwnedStream<ModelDownloadView>* out = stream.get();
  if (services::Notifier<whisper::ModelDownloadState>* downloads = core_->parts.downloads.get()) {
    out->add(modelDownloadViewOf(downloads->state()));
    QObject::connect(downloads, &services::NotifierBase::changed, out,
                     [out, downloads] { out->add(modelDownloadViewOf(downloads->state())); });
  } else {
    // With no download controller, the stream gives one default view and nothing after it.
    out->add(ModelDownloadView{});
  }
  return stream;
}

// Without a book DAO the list is empty, which a caller can't tell from a book that has no
// chapters.
QCoro::Task<std::vector<ChapterCoverage>> RealTranscriptionTools::chapterCoverage(QString bookId) {
  const std::shared_ptr<Core> core = core_;
  std::shared_ptr<db::BookDao> dao = core->parts.books ? core->parts.books() : nullptr;
  std::vector<ChapterCoverage> out;
  if (!dao) co_return out;
  // The reader gets the DAO by reference, so the local shared pointer must last until the read has
  // finished.
  QCoro::Task<std::vector<transcripts::ChapterTranscriptProgress>> reading =
      transcripts::readChapterTranscriptProgress(*dao, std::move(bookId), core->parts.sidecars);
  const std::vector<transcripts::ChapterTranscriptProgress> chapters = co_await std::move(reading);
  out.reserve(chapters.size());
  for (const auto& c : chapters) {
    // A failed chapter that only awaits a redo is not shown as failed: failed true with
    // awaitsRedoOnly true gives false.
    out.push_back(ChapterCoverage{c.index, c.durationMs, c.completedMs, c.complete, c.failed && !c.awaitsRedoOnly});
  }
  co_return out;
}

// Core is passed on as a weak pointer, and the stream begins its first read while it is being
// constructed.
ToolStream<std::vector<ChapterCoverage>> RealTranscriptionTools::watchChapterCoverage(QString bookId) {
  return std::make_shared<CoverageWatch>(core_, this, std::move(bookId), core_->parts.jobStates, core_->parts.clock);
}

}  // namespace vn::transcription

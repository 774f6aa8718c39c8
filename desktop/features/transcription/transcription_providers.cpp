// The transcription screens' providers.
#include "desktop/features/transcription/transcription_providers.h"
#include "shared/core/services/inert_defaults.h"

#include "desktop/data/repositories/app_providers.h"
#include "desktop/data/settings/app_settings.h"
#include "desktop/features/transcription/mock_transcription_tools.h"

#include <utility>

namespace vn::transcription {

using services::AsyncValue;
using services::FutureNotifier;
using services::Lifetime;
using services::Ref;
using services::StreamNotifier;

namespace {

// The two settings the engine plan follows; it publishes only when one of
// them changes, so other settings leave the plan alone.
class EngineSettings : public services::Notifier<std::pair<QString, bool>> {
 public:
  // The base class is initialised before the member, so it reads the first state from the
  // parameter before that is moved into settings_.
  explicit EngineSettings(std::shared_ptr<settings::SettingsNotifier> settings)
      : Notifier(of(settings->state())), settings_(std::move(settings)) {
    // Passing this as the context ends the connection together with the notifier, so the lambda
    // cannot run on a destroyed object.
    QObject::connect(settings_.get(), &services::NotifierBase::changed, this, [this] { setState(of(settings_->state())); });
  }

 private:
  // Cuts the settings down to what the plan depends on. A change of any other setting gives an
  // equal pair.
  static std::pair<QString, bool> of(const settings::AppSettings& s) { return {s.engineModel, s.useGpu}; }
  // Keeps the source of the changed signal alive for as long as this notifier listens to it.
  std::shared_ptr<settings::SettingsNotifier> settings_;
};

// Takes the settings notifier itself and not its state, because EngineSettings does its own
// filtering of the changes.
const services::NotifierProvider<EngineSettings> engineSettingsProvider{
    "engineSettingsProvider",
    [](Ref& ref) { return std::make_shared<EngineSettings>(ref.watchNotifier(settings::settingsProvider)); },
    Lifetime::autoDispose};

}  // namespace

// The default is the mock, so screens work without an engine; realOverrides puts the real tools in
// its place.
const services::Provider<std::shared_ptr<TranscriptionTools>> transcriptionToolsProvider{
    "transcriptionToolsProvider",
    [](Ref&) -> std::shared_ptr<TranscriptionTools> { return std::make_shared<MockTranscriptionTools>(); }};
VN_INERT_DEFAULT(transcriptionToolsProvider)

const services::NotifierProvider<BenchmarkRevision> benchmarkRevisionProvider{
    "benchmarkRevisionProvider", [](Ref&) { return std::make_shared<BenchmarkRevision>(); }};

// Asks the tools for a new plan whenever the model setting, the GPU setting, the benchmark
// revision or the tools change.
const services::NotifierProvider<FutureNotifier<EnginePlan>> enginePlanProvider{
    "enginePlanProvider",
    [](Ref& ref) {
      // The value is not used. Watching it, like the revision on the next line, is what makes the
      // plan be asked for again.
      ref.watch(engineSettingsProvider);
      ref.watch(benchmarkRevisionProvider);
      return std::make_shared<FutureNotifier<EnginePlan>>(ref.watch(transcriptionToolsProvider)->enginePlan());
    },
    Lifetime::autoDispose};

// Chained behind the plan: the speed is looked up once a plan has arrived, and again for each new
// plan.
const services::NotifierProvider<FutureNotifier<std::optional<SpeedEstimate>>> speedEstimateProvider{
    "speedEstimateProvider",
    [](Ref& ref) {
      ref.watch(benchmarkRevisionProvider);
      // The continuation runs later and captures this shared pointer by value, so the tools are
      // still there when the plan comes in.
      std::shared_ptr<TranscriptionTools> tools = ref.watch(transcriptionToolsProvider);
      return services::futureAfter<std::optional<SpeedEstimate>>(
          ref.watch(enginePlanProvider), [tools](const EnginePlan& plan) { return speedForPlan(*tools, plan); });
    },
    Lifetime::autoDispose};

// One entry for each model id, so the state of one model file can be loaded without touching the
// others.
const services::NotifierProviderFamily<FutureNotifier<ModelFileState>, QString> modelStateProvider{
    "modelStateProvider",
    [](Ref& ref, const QString& modelId) {
      return std::make_shared<FutureNotifier<ModelFileState>>(ref.watch(transcriptionToolsProvider)->modelState(modelId));
    },
    Lifetime::autoDispose};

const services::NotifierProvider<FutureNotifier<QString>> modelFolderProvider{
    "modelFolderProvider",
    [](Ref& ref) { return std::make_shared<FutureNotifier<QString>>(ref.watch(transcriptionToolsProvider)->modelFolder()); },
    Lifetime::autoDispose};

// Unlike its neighbours it does not ask for autoDispose, and it serves one stream for downloads of
// whichever model.
const services::NotifierProvider<StreamNotifier<ModelDownloadView>> modelDownloadProvider{
    "modelDownloadProvider", [](Ref& ref) {
      return std::make_shared<StreamNotifier<ModelDownloadView>>(ref.watch(transcriptionToolsProvider)->watchModelDownload());
    }};

const services::NotifierProviderFamily<StreamNotifier<std::vector<ChapterCoverage>>, QString> chapterCoverageProvider{
    "chapterCoverageProvider",
    [](Ref& ref, const QString& bookId) {
      // Chapter edits move, remove and add the files this reads.
      ref.watch(repositories::chaptersProvider(bookId));
      // A chapter edit opens a new coverage stream for this book, which then reads the changed set
      // of files.
      return std::make_shared<StreamNotifier<std::vector<ChapterCoverage>>>(
          ref.watch(transcriptionToolsProvider)->watchChapterCoverage(bookId));
    },
    Lifetime::autoDispose};

// Joins coverage and job into one value for the screen. Coverage decides whether there is a board
// at all; the job only adds to it.
const services::ProviderFamily<AsyncValue<ChapterBoard>, QString> chapterBoardProvider{
    "chapterBoardProvider",
    [](Ref& ref, const QString& bookId) -> AsyncValue<ChapterBoard> {
      // Both sources are watched before any return, so the board follows the job even while the
      // coverage is still loading.
      const auto coverage = ref.watch(chapterCoverageProvider(bookId));
      const auto job = ref.watch(repositories::transcriptionJobProvider(bookId));
      // The error is tested before the kind, so failed coverage shows as a failure and not as
      // endless loading.
      if (coverage.hasError()) return AsyncValue<ChapterBoard>::failure(coverage.error);
      if (coverage.kind != AsyncValue<std::vector<ChapterCoverage>>::Kind::data) return AsyncValue<ChapterBoard>::loading();
      // A job stream that has not answered or failed counts as no job.
      std::optional<repositories::TranscriptionJob> current;
      // The job is optional inside the async value: a stream that has answered may still say that
      // there is no job, and current then stays empty.
      if (job.kind == AsyncValue<std::optional<repositories::TranscriptionJob>>::Kind::data && job.value) current = *job.value;
      return AsyncValue<ChapterBoard>::data(chapterBoardOf(*coverage.value, std::move(current)));
    },
    Lifetime::autoDispose};

}  // namespace vn::transcription

// Transcription's real bindings.
#include "desktop/features/transcription/transcription_overrides.h"

#include "desktop/data/library/real_retranscribers.h"
#include "desktop/data/repositories/app_providers.h"
#include "desktop/features/transcription/real_transcription_service.h"
#include "desktop/features/transcription/real_transcription_tools.h"
#include "desktop/features/transcription/transcription_providers.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/library_sync/desktop_ownership.h"
#include "shared/core/platform/free_disk_space.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/core/transcripts/transcript_progress.h"
#include "shared/core/whisper/engine/desktop_engine.h"
#include "shared/core/whisper/models/model_download_controller.h"
#include "shared/features/library/post_import_dispatch.h"
#include "shared/features/transcription/speed_sample.h"
#include "shared/features/transcription/speed_test_service.h"
#include "shared/features/transcription/transcribe_jobs_controller.h"
#include "shared/features/transcription/transcribe_jobs_providers.h"

namespace vn::transcription {
namespace {

using services::Ref;
using services::Registry;

// The desktop transcription service over the one job queue.
std::shared_ptr<repositories::TranscriptionService> realTranscriptionService(Ref& ref) {
  // The book lookup below runs after this function has returned, so it holds on to the registry
  // and not to the ref parameter.
  Registry* registry = &ref.registry();
  RealTranscriptionServices s;
  // The same controller that the tools below receive, so a job started through either one lands in
  // the same queue.
  s.jobs = registry->notifier(transcribeJobsControllerProvider);
  s.downloads = registry->notifier(whisper::modelDownloadControllerProvider);
  // Looked up on every call, so building the service does not yet need the book database.
  s.books = [registry] { return registry->read(db::bookDaoProvider); };
  s.sidecars = transcripts::TranscriptSidecars::standard(ref.read(storage::appPathsProvider));
  // Tells the service whether this platform can transcribe locally at all.
  s.available = platform::PlatformCaps::forPlatform().localTranscription;
  s.platform = ref.read(platform::vnPlatformProvider);
  return std::make_shared<RealTranscriptionService>(std::move(s));
}

// The transcription screens' tools over the engine, the model files, the
// speed test, the job queue and the library's restart actions.
std::shared_ptr<TranscriptionTools> realTranscriptionTools(Ref& ref) {
  // Kept for the same reason as in the service above: several of the functions stored in the parts
  // look things up long after this call.
  Registry* registry = &ref.registry();
  RealToolsParts parts;
  parts.jobs = registry->notifier(transcribeJobsControllerProvider);
  parts.speedTest = ref.read(speedTestServiceProvider);
  parts.speedStatus = registry->notifier(speedTestStatusProvider);
  parts.revision = registry->notifier(benchmarkRevisionProvider);
  // Held in a local because two parts need it: the downloads field, and the install function that
  // captures its own shared pointer.
  std::shared_ptr<whisper::ModelDownloadController> downloads = registry->notifier(whisper::modelDownloadControllerProvider);
  parts.downloads = downloads;
  parts.ensureInstalled = [downloads](whisper::EngineModel model) { return downloads->ensureInstalled(model); };
  parts.models = ref.read(whisper::modelManagerProvider);
  parts.engine = EngineReads::of(ref.read(whisper::desktopEngineProvider));
  parts.books = [registry] { return registry->read(db::bookDaoProvider); };
  parts.sidecars = transcripts::TranscriptSidecars::standard(ref.read(storage::appPathsProvider));
  // The paths object is fetched once, now, while the models folder is asked of it on each call.
  parts.modelsFolder = [paths = ref.read(storage::appPathsProvider)] { return paths->models(); };
  parts.freeBytes = [](const QString& path) { return platform::freeDiskBytes(path); };
  // The book id comes by value, since a coroutine that suspends cannot rely on its caller's string
  // still being there. The same holds for the chapter version below.
  parts.retranscribeBook = [registry](QString bookId) -> QCoro::Task<void> {
    // A fresh restart action is made for each call. The shared pointer lives in the coroutine's
    // frame, so the action exists until the wait on its task has ended.
    auto restart = std::make_shared<desktoplibrary::BookRetranscriber>(desktoplibrary::realBookRetranscriber(*registry));
    QCoro::Task<void> restarting = restart->call(std::move(bookId));
    co_await std::move(restarting);
  };
  parts.retranscribeChapter = [registry](QString bookId, int chapterIndex) -> QCoro::Task<void> {
    auto restart =
        std::make_shared<desktoplibrary::ChapterRetranscriber>(desktoplibrary::realChapterRetranscriber(*registry));
    // Differs from the book's restart only in the chapter index it passes along.
    QCoro::Task<void> restarting = restart->call(std::move(bookId), chapterIndex);
    co_await std::move(restarting);
  };
  return std::make_shared<RealTranscriptionTools>(std::move(parts));
}

}  // namespace

// Whoever builds the registry passes these in to replace the providers' defaults; without them
// transcriptionToolsProvider hands out its mock. The sample override returns a loader and not the
// sample, so the sample is loaded when the loader is called, not when the provider is built.
// NeverOwns stands in for the ownership check, so no book is held back for another device.
std::vector<services::Override> realOverrides() {
  return {
      sync::desktopOwnershipProvider.overrideWith(
          [](Ref&) -> std::shared_ptr<sync::DesktopOwnership> { return std::make_shared<sync::NeverOwns>(); }),
      repositories::transcriptionServiceProvider.overrideWith(realTranscriptionService),
      transcriptionToolsProvider.overrideWith(realTranscriptionTools),
      speedTestSampleProvider.overrideWith([](Ref&) -> SpeedSampleLoader { return [] { return loadSpeedSample(); }; }),
      speedTestQueueProvider.overrideWith(speedTestQueueOverJobs),
      library::postImportWorkProvider.overrideWith(postImportWorkOverQueue),
  };
}

}  // namespace vn::transcription

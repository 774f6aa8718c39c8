// The job queue's provider: the controller over the application's services.
#include "shared/features/transcription/transcribe_jobs_providers.h"

#include "shared/core/audio/audio_diagnostics.h"
#include "shared/core/audio/audio_player_providers.h"
#include "shared/core/audio/audio_source_resolver.h"
#include "shared/core/background/background_progress_providers.h"
#include "shared/core/db/analytics_providers.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/events/app_event_bus.h"
#include "shared/core/diagnostics/native_crash_guard.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/player/now_playing.h"
#include "shared/core/prefs/preference_notifiers.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/core/services/async_value.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/core/library_sync/desktop_ownership.h"
#include "shared/core/platform/wakelock/screen_wake_lock.h"
#include "shared/core/whisper/crew/transcribe_cancel_token.h"
#include "shared/core/whisper/engine/desktop_engine.h"
#include "shared/core/whisper/models/model_download_controller.h"
#include "shared/core/whisper/service/transcription_service.h"
#include "shared/features/library/post_import_dispatch.h"
#include "shared/features/transcription/book_run_engine.h"
#include "shared/features/transcription/speed_test_service.h"
#include "shared/features/transcription/transcript_completeness.h"

namespace vn::transcription {

namespace {

using whisper::EngineModel;

// The handle the queue holds for a started run. It shares ownership of the progress stream, so the
// stream lives at least as long as the handle.
class ServiceRun final : public BookRunSubscription {
 public:
  explicit ServiceRun(std::shared_ptr<whisper::TranscriptionService::ProgressStream> stream)
      : stream_(std::move(stream)) {}
  QCoro::Task<void> cancel() override {
    // The local copy keeps the stream alive until the cancel has finished, even if this handle is
    // released during the wait.
    auto stream = stream_;
    co_await stream->cancel();
  }

 private:
  std::shared_ptr<whisper::TranscriptionService::ProgressStream> stream_;
};

// Adapts the transcription service to the engine interface the queue works with: it unpacks the
// request into the service's arguments and passes the stream's data and errors to the queue's
// listener.
class ServiceEngine final : public BookRunEngine {
 public:
  explicit ServiceEngine(std::shared_ptr<whisper::TranscriptionService> service) : service_(std::move(service)) {}

  std::shared_ptr<BookRunSubscription> transcribeBook(BookRunRequest request, BookRunListener listener) override {
    auto stream = service_->transcribeBook(request.bookId, request.token, request.captionSounds,
                                           request.chapterScope, request.model, request.beforeStart);
    whisper::TranscriptionService::ProgressStream::Listener forward;
    // The callbacks are all in place before listen is called, so no event can meet a half-filled
    // listener.
    forward.onData = listener.onEvent;
    forward.onError = listener.onError;
    forward.onDone = [] {};  // a run that ends without a final event is the watchdog's
    stream->listen(std::move(forward));
    return std::make_shared<ServiceRun>(stream);
  }

 private:
  std::shared_ptr<whisper::TranscriptionService> service_;
};

// Turns a provider that throws while being read into a null pointer. It is used for services the
// queue can do without, and whoever receives the result has to check it for null. T must be named
// at the call, since it cannot be deduced from the reader.
template <class T, class Read>
std::shared_ptr<T> orNone(Read read) {
  try {
    return read();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

// A null service gives a null engine, so callers can test for a missing engine instead of holding
// an adapter around nothing.
std::shared_ptr<BookRunEngine> bookRunEngineOver(std::shared_ptr<whisper::TranscriptionService> service) {
  if (!service) return nullptr;
  return std::make_shared<ServiceEngine>(std::move(service));
}

// Some services are read once, here; others are functions that read the registry at each call and
// so see its current value. Those functions keep a plain pointer, so the registry must outlive the
// controller that holds them.
TranscribeJobsServices transcribeJobsServicesOf(services::Registry& registry) {
  services::Registry* r = &registry;
  TranscribeJobsServices s;
  // Read without orNone: if the paths cannot be provided, building the services fails as a whole.
  s.paths = r->read(storage::appPathsProvider);
  s.prefs = orNone<prefs::PreferenceStore>([&] { return r->read(prefs::sharedPrefsProvider); });
  // Looked up at each call, so a database that cannot be read now gives null and may still be
  // found by a later call.
  s.books = [r] { return orNone<db::BookDao>([&] { return r->read(db::bookDaoProvider); }); };
  s.analytics = [r] { return orNone<db::AnalyticsDao>([&] { return r->read(db::analyticsDaoProvider); }); };
  // Each call builds a new checker, and a provider that throws is not caught here, so the caller
  // must be ready for an exception.
  s.completeness = [r] {
    return std::make_shared<TranscriptCompleteness>(r->read(db::bookDaoProvider),
                                                    r->read(audio::audioSourceResolverProvider),
                                                    r->read(storage::appPathsProvider));
  };
  s.engine = [r] { return bookRunEngineOver(r->read(whisper::transcriptionServiceProvider)); };
  // Read while the controller is still being built, so the speed test service must not need the
  // controller at that point. speedTestQueueOverJobs puts off its own lookup for this reason.
  s.speedTest = r->read(speedTestServiceProvider);
  // The engine is captured when the services are built, but the choice is made anew at each call.
  s.chooseModel = [engine = r->read(whisper::desktopEngineProvider)]() -> QCoro::Task<EngineModel> {
    QCoro::Task<whisper::DesktopEngineChoice> choosing = engine->choose();
    const whisper::DesktopEngineChoice choice = co_await std::move(choosing);
    co_return choice.model;
  };
  s.waitForModel = [r](EngineModel model) -> QCoro::Task<void> {
    auto downloads = r->notifier(whisper::modelDownloadControllerProvider);
    co_await downloads->waitFor(model);
  };
  // An exception from the install passes through to the awaiting caller; retryAfterInstall turns
  // it into the download-failed error.
  s.ensureModelInstalled = [r](EngineModel model) -> QCoro::Task<void> {
    auto downloads = r->notifier(whisper::modelDownloadControllerProvider);
    co_await downloads->ensureInstalled(model);
  };
  s.storedModel = [r] { return r->read(prefs::engineModelProvider); };
  s.visionProfile = [r] {
    return r->read(prefs::accessibilityProfileProvider) == prefs::AccessibilityProfile::vision;
  };
  s.ownedByDesktop = [r](QString bookId) -> QCoro::Task<bool> {
    // The registry is used before the first wait, and what is needed afterwards sits in a local. A
    // coroutine lambda reaches its captures through the lambda object, which a suspended call does
    // not keep alive.
    auto ownership = r->read(sync::desktopOwnershipProvider);
    const bool owned = co_await ownership->ownsBook(bookId);
    co_return owned;
  };
  s.audioDiagnostics = r->read(audio::audioDiagnosticsProvider);
  s.background = orNone<background::BackgroundProgressController>(
      [&] { return r->read(background::backgroundProgressControllerProvider); });
  const auto& caps = platform::PlatformCaps::forPlatform();
  s.canTranscribe = caps.localTranscription;
  s.desktop = caps.desktop;
  s.invalidateCompletion = [r](const QString& bookId) { r->invalidate(transcriptCompletionProvider(bookId)); };
  s.events = r->read(events::appEventBusProvider);
  // Gives a snapshot of the player at the moment of the call; watchPlayer below delivers the
  // changes.
  s.playerState = [r] {
    auto player = r->read(audio::audioPlayerProvider);
    return audio::PlayerState{player->playing(), player->processingState()};
  };
  s.hasNowPlaying = [r] { return r->read(player::nowPlayingProvider).has_value(); };
  s.screenWake = r->read(wakelock::screenWakeHoldsProvider);
  s.keepAlive = r->read(audio::transcriptionKeepAliveProvider);
  s.watchPlayer = [r](std::function<void(const audio::PlayerState&)> onState) -> std::shared_ptr<void> {
    auto player = r->read(audio::audioPlayerProvider);
    // This object is the context the subscription is tied to, and it is returned as an opaque
    // handle. The caller has to keep it, because nothing else here holds a lasting reference to
    // it.
    auto context = std::make_shared<QObject>();
    services::listen<audio::PlayerState>(player->playerStateStream(), context.get(), std::move(onState));
    return context;
  };
  s.previousSessionDidNotCrash = [] {
    return diagnostics::endedWithoutCrash(diagnostics::NativeCrashGuard::previousSessionEnd());
  };
  return s;
}

const services::NotifierProvider<TranscribeJobsController> transcribeJobsControllerProvider{
    "transcribeJobsControllerProvider", [](services::Ref& ref) {
      auto controller = std::make_shared<TranscribeJobsController>(transcribeJobsServicesOf(ref.registry()));
      // The callback holds the controller weakly, so that registering it does not keep the
      // controller alive. If the controller has already gone, there is nothing left to dispose.
      ref.onDispose([weak = std::weak_ptr<TranscribeJobsController>(controller)] {
        if (auto c = weak.lock()) c->dispose();
      });
      return controller;
    }};

// Watches the controller rather than reading it once, so the value follows the queue: true while
// at least one job is active.
const services::Provider<bool> transcriptionRunningProvider{
    "transcriptionRunningProvider",
    [](services::Ref& ref) { return !ref.watch(transcribeJobsControllerProvider).active().empty(); }};

namespace {

// The controller is passed as a shared pointer, which keeps it alive until the enqueue has
// finished. The result is dropped, so the import does not learn how the queue answered; an
// exception still reaches the awaiting caller.
QCoro::Task<void> enqueueAfterImport(std::shared_ptr<TranscribeJobsController> jobs, QString bookId,
                                     library::ChapterScope scope) {
  EnqueueOptions options;
  options.chapterIdxs = std::move(scope);
  QCoro::Task<EnqueueResult> queued = jobs->enqueue(std::move(bookId), std::move(options));
  co_await std::move(queued);
}

// The scope is read directly from the store without waiting; the task wrapper is there to fit the
// function type the import work expects.
QCoro::Task<library::ChapterScope> savedScope(std::shared_ptr<TranscribeJobsController> jobs, QString bookId) {
  const library::ChapterScope scope = jobs->store().persistedScope(bookId);
  co_return scope;
}

}  // namespace

library::PostImportWork postImportWorkOverQueue(services::Ref& ref) {
  // The functions outlive this call, so they capture the registry and not the Ref. Each looks up
  // the controller when it is invoked, so setting up the import work does not build the queue.
  services::Registry* registry = &ref.registry();
  library::PostImportWork work;
  work.enqueueTranscription = [registry](QString bookId, library::ChapterScope scope) {
    return enqueueAfterImport(registry->notifier(transcribeJobsControllerProvider), std::move(bookId),
                              std::move(scope));
  };
  work.persistedChapterScope = [registry](QString bookId) {
    return savedScope(registry->notifier(transcribeJobsControllerProvider), std::move(bookId));
  };
  return work;
}

SpeedTestQueue speedTestQueueOverJobs(services::Ref& ref) {
  services::Registry* registry = &ref.registry();
  // The controller is read at each call, so reading the queue's view never
  // builds the controller (which itself holds the speed test service).
  SpeedTestQueue queue;
  queue.runWhileIdle = [registry](SpeedTestQueue::Action action) {
    // The result type is spelled out because runWhileIdle is a template; here it yields the
    // outcome of a speed test.
    return registry->notifier(transcribeJobsControllerProvider)
        ->runWhileIdle<whisper::SpeedTestOutcome>(std::move(action));
  };
  queue.holdSpeedTestStop = [registry] {
    return registry->notifier(transcribeJobsControllerProvider)->holdSpeedTestStop();
  };
  queue.busyForSpeedTest = [registry] {
    return registry->notifier(transcribeJobsControllerProvider)->busyForSpeedTest();
  };
  return queue;
}

}  // namespace vn::transcription

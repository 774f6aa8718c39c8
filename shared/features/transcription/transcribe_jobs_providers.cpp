// The job queue's provider: the controller over the application's services.
#include "shared/features/transcription/transcribe_jobs_providers.h"

#include "shared/core/audio/audio_player_providers.h"
#include "shared/core/audio/audio_source_resolver.h"
#include "shared/core/background/background_progress_providers.h"
#include "shared/core/db/analytics_providers.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/events/app_event_bus.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/player/now_playing.h"
#include "shared/core/prefs/preference_notifiers.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/core/services/async_value.h"
#include "shared/core/sync/library/desktop_ownership.h"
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

class ServiceRun final : public BookRunSubscription {
 public:
  explicit ServiceRun(std::shared_ptr<whisper::TranscriptionService::ProgressStream> stream)
      : stream_(std::move(stream)) {}
  QCoro::Task<void> cancel() override {
    auto stream = stream_;
    co_await stream->cancel();
  }

 private:
  std::shared_ptr<whisper::TranscriptionService::ProgressStream> stream_;
};

class ServiceEngine final : public BookRunEngine {
 public:
  explicit ServiceEngine(std::shared_ptr<whisper::TranscriptionService> service) : service_(std::move(service)) {}

  std::shared_ptr<BookRunSubscription> transcribeBook(BookRunRequest request, BookRunListener listener) override {
    auto stream = service_->transcribeBook(request.bookId, request.token, request.captionSounds,
                                           request.chapterScope, request.model, request.beforeStart);
    whisper::TranscriptionService::ProgressStream::Listener forward;
    forward.onData = listener.onEvent;
    forward.onError = listener.onError;
    forward.onDone = [] {};  // a run that ends without a final event is the watchdog's
    stream->listen(std::move(forward));
    return std::make_shared<ServiceRun>(stream);
  }

 private:
  std::shared_ptr<whisper::TranscriptionService> service_;
};

template <class T, class Read>
std::shared_ptr<T> orNone(Read read) {
  try {
    return read();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

std::shared_ptr<BookRunEngine> bookRunEngineOver(std::shared_ptr<whisper::TranscriptionService> service) {
  if (!service) return nullptr;
  return std::make_shared<ServiceEngine>(std::move(service));
}

const services::NotifierProvider<TranscribeJobsController> transcribeJobsControllerProvider{
    "transcribeJobsControllerProvider", [](services::Ref& ref) {
      services::Registry* registry = &ref.registry();
      TranscribeJobsServices s;
      s.prefs = orNone<prefs::PreferenceStore>([&] { return ref.read(prefs::sharedPrefsProvider); });
      s.books = [registry] { return orNone<db::BookDao>([&] { return registry->read(db::bookDaoProvider); }); };
      s.analytics = [registry] {
        return orNone<db::AnalyticsDao>([&] { return registry->read(db::analyticsDaoProvider); });
      };
      s.completeness = [registry] {
        return std::make_shared<TranscriptCompleteness>(registry->read(db::bookDaoProvider),
                                                        registry->read(audio::audioSourceResolverProvider));
      };
      s.engine = [registry] { return bookRunEngineOver(registry->read(whisper::transcriptionServiceProvider)); };
      s.speedTest = ref.read(speedTestServiceProvider);
      s.chooseModel = []() -> QCoro::Task<EngineModel> {
        const auto choice = co_await whisper::DesktopEngine::choose();
        co_return choice.model;
      };
      s.waitForModel = [registry](EngineModel model) -> QCoro::Task<void> {
        auto downloads = registry->notifier(whisper::modelDownloadControllerProvider);
        co_await downloads->waitFor(model);
      };
      s.ensureModelInstalled = [registry](EngineModel model) -> QCoro::Task<void> {
        auto downloads = registry->notifier(whisper::modelDownloadControllerProvider);
        co_await downloads->ensureInstalled(model);
      };
      s.storedModel = [registry] { return registry->read(prefs::engineModelProvider); };
      s.visionProfile = [registry] {
        return registry->read(prefs::accessibilityProfileProvider) == prefs::AccessibilityProfile::vision;
      };
      s.ownedByDesktop = [registry](QString bookId) -> QCoro::Task<bool> {
        auto ownership = registry->read(sync::desktopOwnershipProvider);
        const bool owned = co_await ownership->ownsBook(bookId);
        co_return owned;
      };
      s.background = orNone<background::BackgroundProgressController>(
          [&] { return ref.read(background::backgroundProgressControllerProvider); });
      const auto& caps = platform::PlatformCaps::forPlatform();
      s.canTranscribe = caps.localTranscription;
      s.desktop = caps.desktop;
      s.invalidateCompletion = [registry](const QString& bookId) {
        registry->invalidate(transcriptCompletionProvider(bookId));
      };
      s.events = ref.read(events::appEventBusProvider);
      s.playerState = [registry] {
        auto player = registry->read(audio::audioPlayerProvider);
        return audio::PlayerState{player->playing(), player->processingState()};
      };
      s.hasNowPlaying = [registry] { return registry->read(player::nowPlayingProvider).has_value(); };
      s.watchPlayer = [registry](std::function<void(const audio::PlayerState&)> onState) -> std::shared_ptr<void> {
        auto player = registry->read(audio::audioPlayerProvider);
        auto context = std::make_shared<QObject>();
        services::listen<audio::PlayerState>(player->playerStateStream(), context.get(), std::move(onState));
        return context;
      };
      auto controller = std::make_shared<TranscribeJobsController>(std::move(s));
      ref.onDispose([weak = std::weak_ptr<TranscribeJobsController>(controller)] {
        if (auto c = weak.lock()) c->dispose();
      });
      return controller;
    }};

namespace {

QCoro::Task<void> enqueueAfterImport(std::shared_ptr<TranscribeJobsController> jobs, QString bookId,
                                     library::ChapterScope scope) {
  EnqueueOptions options;
  options.chapterIdxs = std::move(scope);
  QCoro::Task<EnqueueResult> queued = jobs->enqueue(std::move(bookId), std::move(options));
  co_await std::move(queued);
}

QCoro::Task<library::ChapterScope> savedScope(std::shared_ptr<TranscribeJobsController> jobs, QString bookId) {
  const library::ChapterScope scope = jobs->store().persistedScope(bookId);
  co_return scope;
}

}  // namespace

services::Override postImportWorkOverride() {
  return library::postImportWorkProvider.overrideWith([](services::Ref& ref) {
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
  });
}

services::Override speedTestQueueOverride() {
  return speedTestQueueProvider.overrideWith([](services::Ref& ref) {
    services::Registry* registry = &ref.registry();
    // The controller is read at each call, so reading the queue's view never
    // builds the controller (which itself holds the speed test service).
    SpeedTestQueue queue;
    queue.runWhileIdle = [registry](SpeedTestQueue::Action action) {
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
  });
}

}  // namespace vn::transcription

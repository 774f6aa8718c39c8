// The application-level providers of the desktop: library, playback,
// transcription jobs, dock visibility, clock, network reachability, launch
// time and the runtime hooks slot.
#pragma once

#include "desktop/app/service_slots.h"
#include "desktop/data/repositories/library_models.h"
#include "shared/core/services/async_value.h"

#include <QDateTime>

#include <chrono>

namespace vn::app {

using services::AsyncValue;
using services::FutureNotifier;
using services::StreamNotifier;

// The demo library's simulated delay per call (650 ms); tests set zero.
extern const services::Provider<std::chrono::milliseconds> demoLibraryDelayProvider;
extern const services::Provider<std::shared_ptr<repositories::LibraryRepository>> libraryRepositoryProvider;
extern const services::Provider<std::shared_ptr<repositories::NowPlayingController>> nowPlayingControllerProvider;
extern const services::Provider<std::shared_ptr<repositories::TranscriptionService>> transcriptionServiceProvider;
// Starts the long-lived services; the default does nothing (demo data).
extern const services::Provider<RuntimeService> runtimeHooksProvider;

using ActiveJobNotifier = StreamNotifier<std::optional<repositories::TranscriptionJob>>;
extern const services::NotifierProvider<ActiveJobNotifier> activeTranscriptionProvider;
extern const services::NotifierProviderFamily<ActiveJobNotifier, QString> transcriptionJobProvider;
extern const services::NotifierProviderFamily<FutureNotifier<std::vector<repositories::Chapter>>, QString> chaptersProvider;
extern const services::NotifierProviderFamily<StreamNotifier<repositories::Book>, QString> bookProvider;
extern const services::NotifierProvider<StreamNotifier<repositories::HomeFeed>> homeFeedProvider;

// Follows the current controller: every snapshot it publishes is the state.
class PlaybackNotifier : public services::Notifier<repositories::PlaybackSnapshot> {
 public:
  explicit PlaybackNotifier(std::shared_ptr<repositories::NowPlayingController> controller);

 private:
  std::shared_ptr<repositories::NowPlayingController> controller_;
};
extern const services::NotifierProvider<PlaybackNotifier> playbackProvider;

// A book is loaded and the home feed has data with a book in its first two lists.
extern const services::Provider<bool> dockVisibleProvider;
// The latest active-transcription value (kept while it reloads) is a job.
extern const services::Provider<bool> dockLipVisibleProvider;

// Whether `host` resolves to at least one address within `limit`; false on
// failure, an empty answer or time-out (at once for a limit of zero).
QCoro::Task<bool> hostResolves(QString host, std::chrono::milliseconds limit);
// The model-download host can be looked up (3 s limit). Auto-dispose.
extern const services::NotifierProvider<FutureNotifier<bool>> onlineProvider;

using Clock = std::function<QDateTime()>;
// The wall clock, or the instant of VN_NOW (ISO 8601; time and zone
// optional). An unparsable VN_NOW makes reading the provider fail.
extern const services::Provider<Clock> clockProvider;
Clock clockFromText(const QString& text);

// The local time of its first read.
extern const services::Provider<QDateTime> launchedAtProvider;

}  // namespace vn::app

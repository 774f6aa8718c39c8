// The application-level providers the screens read: library, playback,
// transcription jobs, dock visibility, clock, network reachability and launch
// time. Their defaults are the demo set; the real service set overrides them.
#pragma once

#include "desktop/data/repositories/library_models.h"
#include "shared/core/services/async_value.h"

#include <QDateTime>

#include <chrono>
#include <functional>

namespace vn::repositories {

using services::AsyncValue;
using services::FutureNotifier;
using services::StreamNotifier;

// The demo library's simulated delay per call (650 ms); tests set zero.
extern const services::Provider<std::chrono::milliseconds> demoLibraryDelayProvider;
extern const services::Provider<std::shared_ptr<LibraryRepository>> libraryRepositoryProvider;
extern const services::Provider<std::shared_ptr<NowPlayingController>> nowPlayingControllerProvider;
extern const services::Provider<std::shared_ptr<TranscriptionService>> transcriptionServiceProvider;

using ActiveJobNotifier = StreamNotifier<std::optional<TranscriptionJob>>;
extern const services::NotifierProvider<ActiveJobNotifier> activeTranscriptionProvider;
extern const services::NotifierProviderFamily<ActiveJobNotifier, QString> transcriptionJobProvider;
extern const services::NotifierProviderFamily<FutureNotifier<std::vector<Chapter>>, QString> chaptersProvider;
extern const services::NotifierProviderFamily<StreamNotifier<Book>, QString> bookProvider;
extern const services::NotifierProvider<StreamNotifier<HomeFeed>> homeFeedProvider;

// Follows the current controller: every snapshot it publishes is the state.
class PlaybackNotifier : public services::Notifier<PlaybackSnapshot> {
 public:
  explicit PlaybackNotifier(std::shared_ptr<NowPlayingController> controller);

 private:
  std::shared_ptr<NowPlayingController> controller_;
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

}  // namespace vn::repositories

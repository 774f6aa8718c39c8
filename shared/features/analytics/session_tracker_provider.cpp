// The recorder's registry cell and what it invalidates when a session ends.
#include "shared/core/analytics/words_read_calculator.h"
#include "shared/core/audio/audio_player_providers.h"
#include "shared/core/db/analytics_providers.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/events/app_event_bus.h"
#include "shared/core/player/player_session_providers.h"
#include "shared/features/analytics/analytics_refresh_tick.h"
#include "shared/features/analytics/engagement_measures.h"
#include "shared/features/analytics/session_clock.h"
#include "shared/features/analytics/session_tracker.h"

namespace vn::analytics {

namespace {

// Each runs by itself: one that fails does not stop the others.
void refreshSessionAnalytics(services::Registry& registry) {
  // Pointers to the common base let providers of different value types share one loop.
  const std::vector<const services::detail::ProviderBase*> cells = {
      &db::wordsTodayProvider,          &engagementSnapshotProvider,   &engagementTrendProvider,
      &db::listeningStreakProvider,     &db::wordsThisWeekProvider,
      &db::wordsThisMonthProvider,      &db::totalListeningDaysProvider, &db::thisWeekActivityProvider,
      &db::thresholdStreakProvider,     &db::streakStateProvider,
  };
  for (const services::detail::ProviderBase* cell : cells) {
    try {
      registry.invalidate(*cell);
    } catch (...) {
      diagnostics::ignoreFailure("analytics.invalidate");
    }
  }
  try {
    // The tick comes last, once invalidation has been tried for each cell above.
    registry.notifier(analyticsRefreshTickProvider)->bump();
  } catch (...) {
    diagnostics::ignoreFailure("analytics.refreshTick");
  }
}

}  // namespace

// Builds the recorder from its parts and ties it to the cell's lifetime.
const services::NotifierProvider<SessionTrackerNotifier> sessionTrackerProvider{
    "sessionTrackerProvider", [](services::Ref& ref) {
      // The refresh callback keeps this raw pointer, so the registry must outlive any call to it.
      services::Registry* registry = &ref.registry();
      SessionTrackerParts parts;
      // The three watched parts cause a rebuild when replaced; the others are fetched once and do
      // not.
      parts.db = ref.watch(db::databaseProvider);
      parts.playback = ref.watch(playbackSignalsProvider);
      parts.clock = ref.watch(sessionClockProvider);
      parts.playerSession = registry->notifier(player::playerSessionProvider);
      parts.playerMode = registry->notifier(audio::playerModeProvider);
      parts.smartRewind = registry->notifier(player::smartRewindEventProvider);
      parts.bus = ref.read(events::appEventBusProvider);
      parts.words = ref.read(wordsReadCalculatorProvider);
      // This is just the starting state; later changes have to arrive through
      // onAppLifecycleChanged().
      parts.lifecycle = ref.read(lifecycle::appLifecycleProvider)->current();
      parts.refreshAnalytics = [registry] { refreshSessionAnalytics(*registry); };
      // The recorder derives from enable_shared_from_this, so it needs a shared owner before
      // start() can queue steps that hold it. That is why start() is not part of the constructor.
      auto tracker = std::make_shared<SessionTrackerNotifier>(std::move(parts));
      tracker->start();
      // A weak pointer keeps this hook from prolonging the recorder's life; if the recorder is
      // already gone, there is nothing to dispose.
      ref.onDispose([weak = std::weak_ptr(tracker)] {
        if (auto t = weak.lock()) t->dispose();
      });
      return tracker;
    }};

}  // namespace vn::analytics

// The day-rollover watcher and the refresh it drives.
#include "shared/features/analytics/day_rollover.h"

#include "shared/core/db/analytics_providers.h"
#include "shared/features/analytics/analytics_refresh_tick.h"
#include "shared/features/analytics/engagement_measures.h"

#include <QDateTime>

namespace vn::analytics {

// Tells whether the clock's local calendar date differs from the one seen last and, on a
// difference, invalidates the analytics that depend on the date. Asking also takes the change: the
// new date is remembered at once, so a second call on the same day does nothing.
DayRolloverWatcher::DayRolloverWatcher(std::shared_ptr<clock::Clock> clock)
    : clock_(std::move(clock)), remembered_(today()) {}

// Also runs in the constructor's initializer list, which needs clock_ declared before remembered_.
QDate DayRolloverWatcher::today() const { return QDateTime::fromMSecsSinceEpoch(clock_->nowMs()).date(); }

bool DayRolloverWatcher::takeDayChange() {
  const QDate now = today();
  if (now == remembered_) return false;
  remembered_ = now;
  return true;
}

const services::Provider<std::shared_ptr<DayRolloverWatcher>> dayRolloverWatcherProvider{
    "dayRolloverWatcherProvider",
    [](services::Ref&) { return std::make_shared<DayRolloverWatcher>(clock::systemClock()); }};

void refreshIfNewDay(services::Registry& registry) {
  if (!registry.read(dayRolloverWatcherProvider)->takeDayChange()) return;
  registry.invalidate(db::wordsTodayProvider);
  registry.invalidate(db::streakStateProvider);
  registry.invalidate(db::streakProvider);
  registry.invalidate(db::thresholdStreakProvider);
  registry.invalidate(db::thisWeekActivityProvider);
  refreshEngagement(registry);
  // Last, after the day-bound cells were invalidated.
  registry.notifier(analyticsRefreshTickProvider)->bump();
}

}  // namespace vn::analytics

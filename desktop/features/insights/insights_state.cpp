// The insights screens' shared state.
#include "desktop/features/insights/insights_state.h"

#include "desktop/data/repositories/app_providers.h"

namespace vn::insightsscreen {

using services::Lifetime;
using services::Ref;

// Keeps the insights view, the chosen range and today's date in notifiers, and offers them through
// named providers. A view change goes through setState and hands the resulting state back to the
// caller. The date renews itself: the timer fires, the date is read from the clock again, and the
// timer is armed for the following day. The time per book is a stream built for a given range from
// the repository.
InsightsView InsightsViewNotifier::overview() {
  setState(InsightsOverviewView{});
  return state();
}

InsightsView InsightsViewNotifier::books(std::optional<QString> bookId) {
  setState(InsightsBooksView{std::move(bookId)});
  return state();
}

// The base class gets its first date by calling the clock parameter. Bases are initialised before
// members, so that call comes before the clock is moved into clock_.
InsightsTodayNotifier::InsightsTodayNotifier(std::function<QDateTime()> clock)
    : Notifier(insights::LocalDate::fromDateTime(clock().toLocalTime())),
      clock_(std::move(clock)),
      zone_(insights::SystemTimeZone::instance()) {
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] {
    setState(insights::LocalDate::fromDateTime(clock_().toLocalTime()));
    // The timer is single-shot, so without arming it again the date would move on once and then
    // stand still.
    arm();
  });
  arm();
}

std::chrono::milliseconds InsightsTodayNotifier::untilNextDay() const {
  // The same moment the insights streams move on to the new day.
  return insights::untilNextLocalDay(zone_, clock_());
}

// Starting a running timer restarts it, so at most one wait is pending.
void InsightsTodayNotifier::arm() { timer_.start(untilNextDay()); }

const services::NotifierProvider<InsightsRangeNotifier> insightsRangeProvider{
    "insightsRangeProvider", [](Ref&) { return std::make_shared<InsightsRangeNotifier>(); }};

const services::NotifierProvider<InsightsViewNotifier> insightsViewProvider{
    "insightsViewProvider", [](Ref&) { return std::make_shared<InsightsViewNotifier>(); }, Lifetime::autoDispose};

const services::NotifierProvider<InsightsTodayNotifier> insightsTodayProvider{
    "insightsTodayProvider",
    [](Ref& ref) { return std::make_shared<InsightsTodayNotifier>(ref.watch(repositories::clockProvider)); }};

const services::Provider<int> insightsWeekStartProvider{
    "insightsWeekStartProvider", [](Ref& ref) { return insights::insightsConfig(ref).weekStart; }};

const insights::InsightsStreamFamily<insights::BookBreakdown> insightsBooksInRangeProvider(
    "insightsBooksInRangeProvider",
    [](Ref& ref, const insights::TimeRange& range) {
      return std::make_shared<services::StreamNotifier<insights::BookBreakdown>>(
          ref.watch(insights::insightsRepositoryProvider)->watchBookBreakdown(range, kBooksInRangeLimit));
    },
    Lifetime::autoDispose);

}  // namespace vn::insightsscreen

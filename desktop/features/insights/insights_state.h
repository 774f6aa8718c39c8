// What every insights screen shares: the chosen range (kept for the
// process), the page's view (the dashboard or one book; gone with the page),
// today's date (moving on at local midnight), the first weekday, and the
// stream of time per book of a range.
#pragma once

#include "desktop/data/insights/insights_providers.h"
#include "shared/core/services/registry.h"

#include <QTimer>

#include <optional>
#include <variant>

namespace vn::insightsscreen {

struct InsightsOverviewView {
  bool operator==(const InsightsOverviewView&) const = default;
};
struct InsightsBooksView {
  std::optional<QString> bookId;  // none: the first book of the list
  bool operator==(const InsightsBooksView&) const = default;
};
using InsightsView = std::variant<InsightsOverviewView, InsightsBooksView>;

class InsightsViewNotifier final : public services::Notifier<InsightsView> {
 public:
  InsightsViewNotifier() : Notifier(InsightsOverviewView{}) {}
  InsightsView overview();
  InsightsView books(std::optional<QString> bookId = std::nullopt);
};

class InsightsRangeNotifier final : public services::Notifier<insights::TimeRange> {
 public:
  InsightsRangeNotifier() : Notifier(insights::TimeRange::last30Days()) {}
  void select(insights::TimeRange range) { setState(std::move(range)); }
};

// Today by the app's clock, again 2 s after each local midnight (at least 30 s on).
class InsightsTodayNotifier final : public services::Notifier<insights::LocalDate> {
 public:
  explicit InsightsTodayNotifier(std::function<QDateTime()> clock);
  std::chrono::milliseconds untilNextDay() const;

 private:
  void arm();
  std::function<QDateTime()> clock_;
  insights::ZoneMath zone_;
  QTimer timer_;
};

extern const services::NotifierProvider<InsightsRangeNotifier> insightsRangeProvider;
extern const services::NotifierProvider<InsightsViewNotifier> insightsViewProvider;
extern const services::NotifierProvider<InsightsTodayNotifier> insightsTodayProvider;
extern const services::Provider<int> insightsWeekStartProvider;

inline constexpr int kBooksInRangeLimit = 1000;
extern const insights::InsightsStreamFamily<insights::BookBreakdown> insightsBooksInRangeProvider;

}  // namespace vn::insightsscreen

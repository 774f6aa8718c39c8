// The period figures of the insights dashboard: headline numbers with the
// period before, one point per day, the weekday-by-hour pattern, the share of
// listening with the reader open, and the all-time session count. Listening
// counts on the local day a session started; only played sessions count.
#pragma once

#include "shared/features/insights/insights_context.h"

#include <array>
#include <map>
#include <optional>
#include <vector>

namespace vn::insights {

struct DayAgg {
  LocalDate date;
  qint64 listenedMs = 0;
  qint64 readAlongMs = 0;
  double wallMs = 0;          // played time at max(speed, 0.1)
  double readAlongWallMs = 0;  // read-along up to each session's wall time
  qint64 estimatedMs = 0;     // played time of sessions whose words are estimated
  bool operator==(const DayAgg&) const = default;
};

template <class V>
struct Metric {
  V value{};
  std::optional<V> prev;
  std::optional<V> delta() const { return prev ? std::optional<V>(value - *prev) : std::nullopt; }
  std::optional<double> deltaPct() const {
    if (!prev || *prev == 0) return std::nullopt;
    return static_cast<double>(value - *prev) / static_cast<double>(*prev);
  }
  QString toString() const {
    return QStringLiteral("Metric(%1, prev: %2)").arg(value).arg(prev ? QString::number(*prev) : QStringLiteral("null"));
  }
  bool operator==(const Metric&) const = default;
};

struct InsightsPeriod {
  LocalDate start;
  LocalDate end;
  bool operator==(const InsightsPeriod&) const = default;
};

struct InsightsOverview {
  TimeRange range;
  InsightsPeriod period;
  Metric<qint64> listened;
  Metric<qint64> readAlong;
  Metric<qint64> wordsRead;
  Metric<qint64> estimatedWords;
  Metric<qint64> streak;
  qint64 bestStreak = 0;
  bool operator==(const InsightsOverview&) const = default;
};

struct DailyPoint {
  LocalDate date;
  qint64 listenedMs = 0;
  qint64 readAlongMs = 0;
  qint64 wordsRead = 0;
  qint64 estimatedWords = 0;
  bool operator==(const DailyPoint&) const = default;
};

struct DailySeries {
  TimeRange range;
  InsightsPeriod period;
  std::vector<DailyPoint> points;
  bool operator==(const DailySeries&) const = default;
};

enum class Readiness { empty, sparse, ready };

struct ActivityMatrix {
  TimeRange range;
  int weekStart = 1;
  std::array<qint64, 168> cellMs{};        // row x 24 + hour; row 0 is weekStart
  std::array<qint64, 168> cellSessions{};  // where each session started
  Readiness readiness = Readiness::empty;

  std::array<qint64, 24> hourTotalsMs() const;
  qint64 maxListenedMs() const;
  qint64 totalSessions() const;
  bool operator==(const ActivityMatrix&) const = default;
};

struct ListeningSplit {
  qint64 listenedMs = 0;   // wall time
  qint64 readAlongMs = 0;  // wall time with the reader open
  double readAlongShare() const;
  bool operator==(const ListeningSplit&) const = default;
};

struct InsightsDataSummary {
  qint64 sessionCount = 0;
  bool operator==(const InsightsDataSummary&) const = default;
};

QCoro::Task<std::vector<DayAgg>> dayAggregates(const InsightsContext& ctx, qint64 fromSec, qint64 toSec);
QCoro::Task<std::map<QString, qint64>> wordsByDay(const InsightsContext& ctx, LocalDate from, LocalDate to);
qint64 estimatedWords(const std::optional<DayAgg>& agg, qint64 words);

QCoro::Task<InsightsOverview> computeOverview(const InsightsContext& ctx, TimeRange range);
QCoro::Task<DailySeries> computeDailySeries(const InsightsContext& ctx, TimeRange range);
QCoro::Task<ActivityMatrix> computeActivityMatrix(const InsightsContext& ctx, TimeRange range);
QCoro::Task<ListeningSplit> computeListeningSplit(const InsightsContext& ctx, TimeRange range);
QCoro::Task<InsightsDataSummary> computeDataSummary(const InsightsContext& ctx, TimeRange range);

}  // namespace vn::insights

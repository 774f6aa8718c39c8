// The When you listen card.
#include "desktop/features/insights/cards/when_card.h"

#include "desktop/features/insights/cards/insight_card.h"
#include "desktop/features/insights/insights_copy.h"
#include "desktop/features/insights/cards/insights_kit.h"
#include "desktop/features/insights/range_sticky.h"
#include "desktop/features/insights/charts/vn_heatmap.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace vn::insightsscreen {

using insights::ActivityMatrix;
using insights::Readiness;

namespace {

constexpr int kPlaceholderHeight = 220;
constexpr int kWhenNoticeHeight = 80;
// Levels with listening run from 1 to 5; 0 is kept for cells without any.
constexpr int kLevels = 5;
// Sets how full the notice's ring is: 3 sessions give 3 / 5 = 0.6.
constexpr double kSessionsToFill = 5;
// Keeps a whole level (√(1/25) × 5) from rounding up past itself.
constexpr double kLevelSlack = 1e-9;

// Expects 1 for Monday to 7 for Sunday, which doubles as the day of that January. The fixed
// English locale keeps the names in the language of the card's other texts, whatever the system
// uses.
QString shortWeekday(int weekday) {
  static const QLocale english(QLocale::English);
  // 1 January 2024 was a Monday.
  return english.toString(QDate(2024, 1, weekday), QStringLiteral("ddd"));
}

}  // namespace

// The square root lifts short times so that they stay apart from each other: 15 minutes against a
// maximum of 60 give √0.25 × 5 = 2.5, so level 3, where a plain ratio would give 1.25 and level 2.
int heatLevel(qint64 ms, qint64 max) {
  // Also keeps the division below from a zero maximum.
  if (ms < 1 || max < 1) return 0;
  const double level = std::ceil(std::sqrt(static_cast<double>(ms) / static_cast<double>(max)) * kLevels - kLevelSlack);
  // Any listening gets at least level 1, and a time above `max` stays at 5.
  return std::clamp(static_cast<int>(level), 1, kLevels);
}

// Rows count from 0, weekdays from 1 to 7. With a week starting on 7, row 0 gives 6 % 7 + 1 = 7
// and row 1 wraps to 7 % 7 + 1 = 1.
int rowWeekday(int weekStart, int row) { return (weekStart + row - 1) % 7 + 1; }

QWidget* buildWhenCard(const ActivityMatrix& matrix, QWidget* parent) {
  QWidget* body = nullptr;
  std::optional<InsightTableData> table;
  QWidget* legend = nullptr;
  const auto weekday = [&matrix](int i) { return rowWeekday(matrix.weekStart, i / 24); };
  if (matrix.readiness == Readiness::empty) {
    body = new InsightNotice(InsightsCopy::nothingIn(matrix.range), std::nullopt, kWhenNoticeHeight, nullptr, parent);
  } else if (matrix.readiness == Readiness::sparse) {
    const qint64 sessions = matrix.totalSessions();
    body = new InsightNotice(InsightsCopy::needs(sessions), static_cast<double>(sessions) / kSessionsToFill, kWhenNoticeHeight,
                             nullptr, parent);
  } else {
    const qint64 max = matrix.maxListenedMs();
    VnHeatmap::Spec spec;
    // The map is given levels, not times, so its colours are relative to the busiest cell of this
    // matrix.
    for (qint64 ms : matrix.cellMs) spec.cells.emplace_back(static_cast<double>(heatLevel(ms, max)));
    spec.semanticLabel = InsightsCopy::whenSemantic(matrix, matrix.range);
    spec.cellLabel = [weekday](int i) { return Fmt::weekdayPlural(weekday(i)) + QStringLiteral(", ") + Fmt::hour(i % 24); };
    const auto cells = matrix.cellMs;
    // Looks up the real time, as a level no longer tells it. Below 1 ms it says "No listening",
    // the same limit at which `heatLevel` gives 0.
    spec.cellValue = [cells](int i) {
      const qint64 ms = cells[static_cast<size_t>(i)];
      return ms < 1 ? QStringLiteral("No listening") : Fmt::duration(ms);
    };
    for (int r = 0; r < HeatGeometry::kRows; ++r) spec.rowLabels[r] = shortWeekday(rowWeekday(matrix.weekStart, r));
    spec.revealKey = QStringLiteral("when");
    auto* heatmap = new VnHeatmap(std::move(spec), parent);
    heatmap->setObjectName(QStringLiteral("when-heatmap"));
    body = heatmap;
    std::vector<int> busy;
    for (int i = 0; i < static_cast<int>(cells.size()); ++i) {
      if (cells[static_cast<size_t>(i)] > 0) busy.push_back(i);
    }
    // Longest first. The sort is stable, so cells with equal times keep the order of the week.
    std::stable_sort(busy.begin(), busy.end(), [&cells](int a, int b) { return cells[static_cast<size_t>(a)] > cells[static_cast<size_t>(b)]; });
    table = InsightTableData{{QStringLiteral("Day"), QStringLiteral("Hour"), QStringLiteral("Listened")}, {}, {2}};
    for (int i : busy) {
      // A row of the map is 24 cells: index 50 is row 2 and hour 2.
      table->rows.push_back({Fmt::weekdayPlural(weekday(i)), Fmt::hour(i % 24), Fmt::duration(cells[static_cast<size_t>(i)])});
    }
    // Made only along with the map; the notices have no colours to explain.
    legend = new HeatLegend(parent);
    legend->setObjectName(QStringLiteral("when-legend"));
  }
  const QString takeaway = matrix.readiness == Readiness::ready ? InsightsCopy::whenYouListen(matrix)
                                                                : QStringLiteral("Your busiest hours and days show up here.");
  return new InsightCard(
      {QStringLiteral("When you listen"), takeaway, body, std::move(table), legend, false, QStringLiteral("insights-when")}, parent);
}

// The week start comes inside the matrix, so this card needs no watch for it, unlike the minutes
// card.
QWidget* makeWhenCard(services::Registry& registry, QWidget* parent) {
  return rangeSticky<ActivityMatrix>(
      registry, insights::insightsActivityMatrixProvider,
      [parent](const ActivityMatrix& m) { return buildWhenCard(m, parent); },
      [parent] {
        return static_cast<QWidget*>(new InsightCard({QStringLiteral("When you listen"), std::nullopt,
                                                      new ChartPlaceholder(kPlaceholderHeight), std::nullopt, nullptr, false,
                                                      QStringLiteral("insights-when")},
                                                     parent));
      },
      parent);
}

}  // namespace vn::insightsscreen

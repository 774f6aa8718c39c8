// Streak runs in SQL and the streak live on a day.
#include "shared/features/insights/insights_streaks.h"

#include "shared/core/analytics/streak_calculator.h"
#include "shared/core/db/app_database.h"

#include <QDate>

#include <algorithm>

namespace vn::insights {

namespace {
QDate streakQDate(const LocalDate& d) { return QDate(d.year, d.month, d.day); }
}  // namespace

// A day qualifies when its played time, summed over sessions by local start date, reaches the
// threshold. SQL then folds neighbouring qualifying days into runs.
QCoro::Task<std::vector<StreakRun>> loadStreakRuns(const InsightsContext& ctx, LocalDate day) {
  const qint64 end = ctx.endSec(day);
  auto readingFirst =
      ctx.selectOne(QStringLiteral("SELECT MIN(started_at) AS t FROM listening_sessions WHERE total_played_ms > 0"));
  const std::optional<db::ResultRow> first = co_await std::move(readingFirst);
  const std::optional<double> earliest = num(first, QStringLiteral("t"));
  // No played session, or a first one at or after the end of `day`, means no runs; the threshold
  // is then not read at all.
  if (!earliest || static_cast<qint64>(*earliest) >= end) co_return std::vector<StreakRun>{};
  auto readingThreshold = ctx.streakThresholdMs();
  const qint64 threshold = co_await std::move(readingThreshold);
  // The local-time expression has to cover only the span from the earliest played session to
  // `end`, which is what the query below reads.
  const QString local = ctx.local(QStringLiteral("started_at"), static_cast<qint64>(*earliest), end);
  // Along consecutive dates the day number and the row number both rise by one, so their
  // difference g names the run. Qualifying days 1, 2 and 4 March give n-1, n-1 and n, hence the
  // runs 1 to 2 and 4 to 4. The placeholders take `end`, then the threshold.
  QString sql = QStringLiteral(
                    "WITH days AS (SELECT date(%1, 'unixepoch') AS d FROM listening_sessions "
                    "WHERE started_at < ? AND total_played_ms > 0 GROUP BY d HAVING SUM(total_played_ms) >= ?), "
                    "numbered AS (SELECT d, CAST(julianday(d) AS INTEGER) - ROW_NUMBER() OVER (ORDER BY d) AS g FROM days) "
                    "SELECT MIN(d) AS s, MAX(d) AS e FROM numbered GROUP BY g ORDER BY s")
                    .arg(local);
  auto reading = ctx.select(std::move(sql), {end, threshold});
  const std::vector<db::ResultRow> rows = co_await std::move(reading);
  std::vector<StreakRun> runs;
  for (const db::ResultRow& row : rows) {
    runs.push_back({LocalDate::parse(stringOf(row, QStringLiteral("s")).value_or(QString())),
                    LocalDate::parse(stringOf(row, QStringLiteral("e")).value_or(QString()))});
  }
  co_return runs;
}

QCoro::Task<std::optional<LocalDate>> restDaysSinceDay(const InsightsContext& ctx) {
  db::StreakDao streaks = ctx.db().streakDao();
  auto reading = streaks.restDaysSince();
  const std::optional<QDateTime> since = co_await std::move(reading);
  if (!since) co_return std::nullopt;
  co_return ctx.zone().localDate(*since);
}

// Needs runs in date order. For a run from 1 to 10 May the result is 6 on 6 May, 10 on 11 May and
// 0 on 12 May.
qint64 currentStreakAt(const std::vector<StreakRun>& runs, const LocalDate& day) {
  const StreakRun* last = nullptr;
  for (const StreakRun& run : runs) {
    if (day < run.s) break;
    last = &run;
  }
  if (!last) return 0;
  // A run that goes on past `day` is cut there, so later days do not count.
  const LocalDate l = std::min(last->e, day);
  if (l == day || l == day.addDays(-1)) return last->s.daysUntil(l) + 1;
  return 0;
}

qint64 liveStreakAt(const std::vector<StreakRun>& runs, const LocalDate& day, const std::optional<LocalDate>& restFrom) {
  if (!restFrom || day < *restFrom) return currentStreakAt(runs, day);
  LocalDate from = *restFrom;
  // A run touching the eve of the rest date is carried in whole. With rest days from 10 May, a run
  // of 3 to 9 May moves `from` back to 3 May; one ending on 8 May leaves it at 10 May.
  for (const StreakRun& run : runs) {
    if (run.s < *restFrom && !(run.e < restFrom->addDays(-1))) {
      from = run.s;
      break;
    }
  }
  std::vector<QDate> days;
  for (const StreakRun& run : runs) {
    if (run.e < from) continue;
    // Clipped at both ends, the runs unfold into single days in ascending order, none later than
    // `day`.
    for (LocalDate d = std::max(run.s, from); !(std::min(run.e, day) < d); d = d.addDays(1)) days.push_back(streakQDate(d));
  }
  return analytics::simulateStreak(days, streakQDate(*restFrom), streakQDate(day)).current;
}

qint64 bestStreakEver(const std::vector<StreakRun>& runs) {
  qint64 best = 0;
  for (const StreakRun& run : runs) best = std::max(best, run.length());
  return best;
}

}  // namespace vn::insights

// The period figures over the library database.
#include "shared/features/insights/insights_queries_period.h"

#include "shared/features/insights/insights_streaks.h"

#include <algorithm>
#include <cmath>

namespace vn::insights {

namespace {

// Floor for the divisor when played time is turned into wall time, so a speed of 0 can't divide by
// zero. The SQL in dayAggregates holds the same 0.1 as a literal; the two have to change together.
constexpr double kSlowestSpeed = 0.1;
// Longest wall time one session can spread over the matrix. A full day starting mid-hour touches
// 25 hour slots, which is why the slot loop runs up to 24.
constexpr double kLongestWallSeconds = 86'400.0;
constexpr qint64 kHour = 3'600;
constexpr int kReadySessions = 5;

InsightsPeriod periodOf(const ResolvedRange& r) { return {r.start, r.end}; }

}  // namespace

// Cells are laid out as row * 24 + hour, so cell 30 is row 1, hour 6, and the remainder gathers
// the same hour from each weekday.
std::array<qint64, 24> ActivityMatrix::hourTotalsMs() const {
  std::array<qint64, 24> totals{};
  for (size_t cell = 0; cell < cellMs.size(); ++cell) totals[cell % 24] += cellMs[cell];
  return totals;
}

qint64 ActivityMatrix::maxListenedMs() const { return *std::max_element(cellMs.begin(), cellMs.end()); }

// Gives sessions, not hours touched, because computeActivityMatrix counts a session just in the
// cell where it starts.
qint64 ActivityMatrix::totalSessions() const {
  qint64 total = 0;
  for (qint64 n : cellSessions) total += n;
  return total;
}

double ListeningSplit::readAlongShare() const {
  if (listenedMs < 1) return 0.0;
  return std::clamp(static_cast<double>(readAlongMs) / static_cast<double>(listenedMs), 0.0, 1.0);
}

// Covers fromSec up to but not including toSec. A session belongs wholly to the local day it
// started on, even when it runs past midnight, and a day without played sessions has no entry.
QCoro::Task<std::vector<DayAgg>> dayAggregates(const InsightsContext& ctx, qint64 fromSec, qint64 toSec) {
  const QString local = ctx.local(QStringLiteral("s.started_at"), fromSec, toSec);
  // Played time over speed is wall time: 60 minutes at 2.0 take 30, and a null speed counts as
  // 1.0. Read-along time is capped at that per session, so 40 minutes become 30. Time counts as
  // estimated unless the session started at or after the count update of a book with transcribed
  // words; a book without a count row falls to ELSE. The join needs at most one count row per
  // book, or the sums would double.
  QString sql =
      QStringLiteral(
          "SELECT date(%1, 'unixepoch') AS d, SUM(s.total_played_ms) AS listened, SUM(s.read_along_ms) AS ra, "
          "SUM(s.total_played_ms / MAX(COALESCE(s.playback_speed, 1.0), 0.1)) AS wall, "
          "SUM(MIN(s.read_along_ms, s.total_played_ms / MAX(COALESCE(s.playback_speed, 1.0), 0.1))) AS rawall, "
          "SUM(CASE WHEN w.words_transcribed > 0 AND s.started_at >= w.updated_at THEN 0 ELSE s.total_played_ms END) "
          "AS est "
          "FROM listening_sessions s LEFT JOIN book_word_counts w ON w.book_id = s.book_id "
          "WHERE s.started_at >= ? AND s.started_at < ? AND s.total_played_ms > 0 GROUP BY d ORDER BY d")
          .arg(local);
  auto reading = ctx.select(std::move(sql), {fromSec, toSec});
  const std::vector<db::ResultRow> rows = co_await std::move(reading);
  std::vector<DayAgg> days;
  for (const db::ResultRow& row : rows) {
    DayAgg agg;
    agg.date = LocalDate::parse(stringOf(row, QStringLiteral("d")).value_or(QString()));
    agg.listenedMs = intOf(row, QStringLiteral("listened"));
    agg.readAlongMs = intOf(row, QStringLiteral("ra"));
    agg.wallMs = doubleOf(row, QStringLiteral("wall"));
    agg.readAlongWallMs = doubleOf(row, QStringLiteral("rawall"));
    agg.estimatedMs = intOf(row, QStringLiteral("est"));
    days.push_back(agg);
  }
  co_return days;
}

// Both ends are included. The dates compare as text, which works because ISO dates sort in
// calendar order. A day without a row is absent from the map.
QCoro::Task<std::map<QString, qint64>> wordsByDay(const InsightsContext& ctx, LocalDate from, LocalDate to) {
  auto reading = ctx.select(
      QStringLiteral("SELECT date AS d, COALESCE(words_read, 0) AS w FROM daily_word_stats WHERE date >= ? AND date <= ?"),
      {from.iso(), to.iso()});
  const std::vector<db::ResultRow> rows = co_await std::move(reading);
  std::map<QString, qint64> words;
  for (const db::ResultRow& row : rows) {
    words[stringOf(row, QStringLiteral("d")).value_or(QString())] = intOf(row, QStringLiteral("w"));
  }
  co_return words;
}

// Scales the day's words by its estimated share of listening: 1,000 words with 15 of 60 minutes
// estimated give 250. With no listening to weigh by, all the words count as estimated.
qint64 estimatedWords(const std::optional<DayAgg>& agg, qint64 words) {
  if (!agg || agg->listenedMs <= 0) return words;
  return static_cast<qint64>(std::llround(static_cast<double>(words) * static_cast<double>(agg->estimatedMs) /
                                          static_cast<double>(agg->listenedMs)));
}

namespace {

std::map<QString, DayAgg> byIso(const std::vector<DayAgg>& days) {
  std::map<QString, DayAgg> out;
  for (const DayAgg& d : days) out[d.date.iso()] = d;
  return out;
}

std::optional<DayAgg> lookup(const std::map<QString, DayAgg>& days, const QString& key) {
  const auto found = days.find(key);
  if (found == days.end()) return std::nullopt;
  return found->second;
}

}  // namespace

QCoro::Task<InsightsOverview> computeOverview(const InsightsContext& ctx, TimeRange range) {
  auto resolving = ctx.resolve(range);
  const ResolvedRange r = co_await std::move(resolving);
  // Points into r, which lives in the coroutine frame, so it stays valid across the awaits below.
  const ResolvedRange* p = r.previous.get();
  const LocalDate first = p ? p->start : r.start;
  auto aggregating = dayAggregates(ctx, ctx.startSec(first), ctx.endSec(r.end));
  const std::vector<DayAgg> days = co_await std::move(aggregating);
  qint64 listened[2] = {0, 0}, readAlong[2] = {0, 0}, words[2] = {0, 0}, estimated[2] = {0, 0};
  for (const DayAgg& d : days) {
    // Index 0 is the current period, 1 the previous. A day before r.start goes to the previous
    // one, so that period has to end right before r.start. Without one, the read begins at r.start
    // and index 1 stays 0.
    const int period = d.date < r.start ? 1 : 0;
    listened[period] += d.listenedMs;
    readAlong[period] += d.readAlongMs;
  }
  auto readingWords = wordsByDay(ctx, first, r.end);
  const std::map<QString, qint64> byDay = co_await std::move(readingWords);
  const std::map<QString, DayAgg> aggs = byIso(days);
  // Walks the days with words, not those with sessions, since a day may have words and no session.
  for (const auto& [key, count] : byDay) {
    const int period = LocalDate::parse(key) < r.start ? 1 : 0;
    words[period] += count;
    estimated[period] += estimatedWords(lookup(aggs, key), count);
  }
  auto loadingRuns = loadStreakRuns(ctx, r.end);
  const std::vector<StreakRun> runs = co_await std::move(loadingRuns);
  auto readingRest = restDaysSinceDay(ctx);
  const std::optional<LocalDate> rest = co_await std::move(readingRest);

  InsightsOverview o;
  o.range = range;
  o.period = periodOf(r);
  // Without a previous period the result is none, not 0, which would read as a period without
  // listening.
  const auto metric = [p](const qint64 (&v)[2]) {
    return Metric<qint64>{v[0], p ? std::optional<qint64>(v[1]) : std::nullopt};
  };
  o.listened = metric(listened);
  o.readAlong = metric(readAlong);
  o.wordsRead = metric(words);
  o.estimatedWords = metric(estimated);
  o.streak.value = liveStreakAt(runs, r.end, rest);
  if (p) o.streak.prev = liveStreakAt(runs, p->end, rest);
  o.bestStreak = bestStreakEver(runs);
  co_return o;
}

QCoro::Task<DailySeries> computeDailySeries(const InsightsContext& ctx, TimeRange range) {
  auto resolving = ctx.resolve(range);
  const ResolvedRange r = co_await std::move(resolving);
  auto aggregating = dayAggregates(ctx, ctx.startSec(r.start), ctx.endSec(r.end));
  const std::vector<DayAgg> days = co_await std::move(aggregating);
  const std::map<QString, DayAgg> aggs = byIso(days);
  auto readingWords = wordsByDay(ctx, r.start, r.end);
  const std::map<QString, qint64> words = co_await std::move(readingWords);
  DailySeries series{range, periodOf(r), {}};
  // Walks the calendar rather than the rows, so days without data become zero points; r.end is
  // included.
  for (LocalDate d = r.start; !(r.end < d); d = d.addDays(1)) {
    const QString key = d.iso();
    const std::optional<DayAgg> agg = lookup(aggs, key);
    const auto w = words.find(key);
    const qint64 count = w == words.end() ? 0 : w->second;
    series.points.push_back({d, agg ? agg->listenedMs : 0, agg ? agg->readAlongMs : 0, count, estimatedWords(agg, count)});
  }
  co_return series;
}

QCoro::Task<ActivityMatrix> computeActivityMatrix(const InsightsContext& ctx, TimeRange range) {
  auto resolving = ctx.resolve(range);
  const ResolvedRange r = co_await std::move(resolving);
  const qint64 from = ctx.startSec(r.start);
  const qint64 to = ctx.endSec(r.end);
  QString sql = QStringLiteral(
                    "SELECT total_played_ms AS ms, %1 AS la, playback_speed AS sp, started_at AS st, ended_at AS en "
                    "FROM listening_sessions WHERE started_at >= ? AND started_at < ? AND total_played_ms > 0")
                    .arg(ctx.local(QStringLiteral("started_at"), from, to));
  auto reading = ctx.select(std::move(sql), {from, to});
  const std::vector<db::ResultRow> rows = co_await std::move(reading);
  ActivityMatrix m;
  m.range = range;
  m.weekStart = ctx.config().weekStart;
  // Hour shares add up as doubles and are rounded once at the end, so rounding errors don't pile
  // up.
  std::array<double, 168> ms{};
  for (const db::ResultRow& row : rows) {
    const qint64 played = intOf(row, QStringLiteral("ms"));
    const qint64 la = intOf(row, QStringLiteral("la"));
    const double speed = std::max(num(row, QStringLiteral("sp")).value_or(1.0), kSlowestSpeed);
    const qint64 started = intOf(row, QStringLiteral("st"));
    const std::optional<double> ended = num(row, QStringLiteral("en"));
    // With no end, or one not after the start, the huge value drops out of the minimum below.
    const double span = ended && *ended > static_cast<double>(started) ? *ended - static_cast<double>(started) : 1e9;
    // Wall seconds, at least 1 because the shares divide by it. 3,600,000 ms at 2.0 are 1,800 s,
    // or 1,200 if the session ended 1,200 s after it began.
    const qint64 dur = std::max<qint64>(
        1, static_cast<qint64>(std::min({static_cast<double>(played) / speed / 1000.0, span, kLongestWallSeconds})));
    // The -1 keeps a session ending on the hour out of the next slot. From 10:50 for 1,800 s,
    // lastSlot is 1, and the loop finds overlaps of 600 s at 10 and 1,200 s at 11.
    const qint64 lastSlot = (la + dur - 1) / kHour - la / kHour;
    for (qint64 k = 0; k <= std::min<qint64>(lastSlot, 24); ++k) {
      const qint64 hs = (la / kHour + k) * kHour;
      const qint64 ov = std::max<qint64>(0, std::min(hs + kHour, la + dur) - std::max(hs, la));
      // Local seconds read as UTC: weekday 0 Sunday .. 6, 1970-01-01 a Thursday.
      qint64 daysSinceEpoch = hs / 86'400;
      // Integer division truncates toward zero, so hours before 1970 need a step down: hs -3,600
      // gives day -1, a Wednesday, and hour 23.
      if (hs % 86'400 < 0) --daysSinceEpoch;
      const int weekday = static_cast<int>(((daysSinceEpoch + 4) % 7 + 7) % 7);
      const int hour = static_cast<int>(((hs % 86'400) + 86'400) % 86'400 / kHour);
      // Sunday becomes 7, so with weekStart 1 Monday is row 0 and Sunday row 6. Adding 7 lifts a
      // negative remainder.
      const int row7 = (((weekday == 0 ? 7 : weekday) - m.weekStart) % 7 + 7) % 7;
      const size_t cell = static_cast<size_t>(row7 * 24 + hour);
      // Splits played time, not wall time, by overlap: 600 s of 1,800 s get a third of it.
      ms[cell] += static_cast<double>(played) * static_cast<double>(ov) / static_cast<double>(dur);
      if (k == 0) ++m.cellSessions[cell];
    }
  }
  for (size_t i = 0; i < ms.size(); ++i) m.cellMs[i] = static_cast<qint64>(std::llround(ms[i]));
  const qint64 sessions = m.totalSessions();
  m.readiness = sessions == 0 ? Readiness::empty : sessions < kReadySessions ? Readiness::sparse : Readiness::ready;
  co_return m;
}

QCoro::Task<ListeningSplit> computeListeningSplit(const InsightsContext& ctx, TimeRange range) {
  auto resolving = ctx.resolve(range);
  const ResolvedRange r = co_await std::move(resolving);
  auto aggregating = dayAggregates(ctx, ctx.startSec(r.start), ctx.endSec(r.end));
  const std::vector<DayAgg> days = co_await std::move(aggregating);
  double wall = 0, readAlong = 0;
  // Wall time is summed, so an hour of audio at 2.0 weighs 30 minutes.
  for (const DayAgg& d : days) {
    wall += d.wallMs;
    readAlong += d.readAlongWallMs;
  }
  co_return ListeningSplit{static_cast<qint64>(std::llround(wall)), static_cast<qint64>(std::llround(readAlong))};
}

// The range is ignored; the count covers the whole history.
QCoro::Task<InsightsDataSummary> computeDataSummary(const InsightsContext& ctx, TimeRange) {
  auto reading = ctx.selectOne(QStringLiteral("SELECT COUNT(*) AS n FROM listening_sessions WHERE total_played_ms > 0"));
  const std::optional<db::ResultRow> row = co_await std::move(reading);
  co_return InsightsDataSummary{row ? intOf(*row, QStringLiteral("n")) : 0};
}

}  // namespace vn::insights

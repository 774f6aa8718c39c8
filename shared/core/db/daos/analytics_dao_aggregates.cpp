// AnalyticsDao: the aggregates that badges, notification rules and insights
// ask for, and the gaps between listening days.
#include <algorithm>
#include <set>

#include "shared/core/analytics/streak_calculator.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/analytics_dao.h"
#include "shared/core/db/daos/scalar_select.h"

namespace vn::db {

namespace {

// Counts, sums and maxima are left to SQL and come back as one integer, while the questions about
// gaps and the daily goal load day keys and walk them here. Both gap methods start from
// listeningDays(), which sorts and filters what sessionDays() reads, and measure with dayDiff().
// Year and week limits reach SQL as Unix seconds of local midnight.
constexpr int kGoalDays = 7;

QDateTime localMidnight(const QDate& day) { return QDateTime(day, QTime(0, 0), Qt::LocalTime); }

}  // namespace

QCoro::Task<qint64> AnalyticsDao::historicalDistinctGenresPlayedCount() {
  // The inner join drops sessions whose book row is gone, and DISTINCT keeps a genre at one
  // however many sessions or books share it.
  QString sql = QStringLiteral(
      "SELECT COUNT(DISTINCT b.genre) AS n FROM books b JOIN listening_sessions s ON s.book_id = b.id "
      "WHERE s.total_played_ms > 0 AND b.genre IS NOT NULL AND b.genre <> ''");
  co_return co_await selectInteger(db_, std::move(sql));
}

QCoro::Task<std::vector<QString>> AnalyticsDao::listeningDays() {
  const std::vector<SessionDay> sessions = co_await sessionDays();
  // The set removes repeated days and sorts them; for these keys text order is date order. Both
  // gap methods need that, one comparing neighbours, the other taking the last element.
  std::set<QString> days;
  for (const SessionDay& session : sessions) {
    if (session.playedMs > 0) days.insert(session.dayKey);
  }
  co_return std::vector<QString>(days.begin(), days.end());
}

QCoro::Task<qint64> AnalyticsDao::longestSessionGapDays() {
  const std::vector<QString> days = co_await listeningDays();
  qint64 longest = 0;
  // Starting at 1 leaves 0 for an empty or one-day list. Listening on the 1st, 3rd and 10th gives
  // gaps of 2 and 7, so 7; days in a row give 1, not 0.
  for (size_t i = 1; i < days.size(); ++i) longest = std::max(longest, dayDiff(days[i - 1], days[i]));
  co_return longest;
}

QCoro::Task<qint64> AnalyticsDao::daysSinceLastListeningDay() {
  std::vector<QString> days = co_await listeningDays();
  const QString todayKey = dayKey(today());
  // Without this, listening today would make the answer 0 and hide the break before it: last heard
  // on the 4th, today the 9th, the result is 5 either way.
  std::erase(days, todayKey);
  if (days.empty()) co_return 0;
  co_return dayDiff(days.back(), todayKey);
}

qint64 AnalyticsDao::dayDiff(const QString& a, const QString& b) {
  // Calendar dates carry no time of day, so no summer-time change enters.
  return analytics::streakDayFromKey(a).daysTo(analytics::streakDayFromKey(b));
}

QCoro::Task<qint64> AnalyticsDao::maxDailyMinutesListened() {
  QString sql = QStringLiteral("SELECT COALESCE(MAX(minutes_listened), 0) AS m FROM daily_word_stats");
  co_return co_await selectInteger(db_, std::move(sql));
}

QCoro::Task<bool> AnalyticsDao::dailyGoalMetLastNDays(double target) {
  // Written as a negation so that NaN, for which every comparison is false, is refused too.
  if (!(target > 0)) co_return false;
  const QDate last = today();
  // Both ends count, so seven days begin six days back: 1 - 7 = -6.
  const QDate first = last.addDays(1 - kGoalDays);
  const auto rows = co_await getWordsForRange(dayKey(first), dayKey(last));
  const std::map<QString, qint64> words(rows.begin(), rows.end());
  for (QDate day = last; day >= first; day = day.addDays(-1)) {
    const auto found = words.find(dayKey(day));
    // A day without a row counts as 0 words, which misses any target above 0.
    const qint64 read = found == words.end() ? 0 : found->second;
    if (static_cast<double>(read) < target) co_return false;
  }
  co_return true;
}

QCoro::Task<qint64> AnalyticsDao::totalListenedMs() {
  QString sql = QStringLiteral("SELECT COALESCE(SUM(total_played_ms), 0) AS total FROM listening_sessions");
  co_return co_await selectInteger(db_, std::move(sql));
}

QCoro::Task<qint64> AnalyticsDao::totalWordsAllTime() {
  QString sql = QStringLiteral("SELECT COALESCE(SUM(words_read), 0) AS total FROM daily_word_stats");
  co_return co_await selectInteger(db_, std::move(sql));
}

QCoro::Task<qint64> AnalyticsDao::totalCheckpointsCount() {
  QString sql = QStringLiteral("SELECT COUNT(*) AS total FROM comprehension_checkpoints");
  co_return co_await selectInteger(db_, std::move(sql));
}

QCoro::Task<qint64> AnalyticsDao::historicalYearlyBooksCompletedForYear(int year) {
  // The upper limit is excluded, so a book finished exactly at midnight of 1 January counts for
  // the new year only. A NULL finished_at satisfies neither comparison and stays out.
  QString sql = QStringLiteral("SELECT COUNT(*) AS cnt FROM books WHERE finished_at >= ? AND finished_at < ?");
  SqlArgs args = sqlArgs(localMidnight(QDate(year, 1, 1)).toSecsSinceEpoch(),
                         localMidnight(QDate(year + 1, 1, 1)).toSecsSinceEpoch());
  co_return co_await selectInteger(db_, std::move(sql), std::move(args));
}

QCoro::Task<qint64> AnalyticsDao::historicalWeeklyBooksCompleted() {
  QString sql = QStringLiteral("SELECT COUNT(*) AS cnt FROM books WHERE finished_at >= ? AND finished_at IS NOT NULL");
  SqlArgs args = sqlArgs(localMidnight(mondayOf(today())).toSecsSinceEpoch());
  co_return co_await selectInteger(db_, std::move(sql), std::move(args));
}

}  // namespace vn::db

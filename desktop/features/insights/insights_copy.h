// The English texts of the insights screens: number, duration and date
// formats, the words for a range, the sentences of cards and headers, and the
// bucketing of a daily series into days, weeks or months. All pure: today
// always comes in as an argument.
#pragma once

#include "desktop/features/insights/charts/day_bucket.h"
#include "shared/features/insights/insights_queries_book.h"
#include "shared/features/insights/insights_queries_period.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace vn::insightsscreen {

using insights::LocalDate;
using insights::TimeRange;
using insights::TimeRangeKind;

struct RangeWords {
  QString phrase;                  // "the last 7 days"
  std::optional<QString> previous;  // "the 7 days before"; none for all time
  QString tab;                     // "7 days"
  QString label;                   // "Last 7 days"
};
RangeWords rangeWords(TimeRangeKind kind);

namespace Fmt {
QString count(double n);
QString plural(qint64 n, const QString& word);
qint64 roundedMinutes(qint64 ms);
QString duration(qint64 ms);
QString shortDuration(qint64 ms);  // "1h 15m"
QString percent(double fraction);
QString dayMonth(const LocalDate& date, std::optional<LocalDate> today = std::nullopt);
QString monthYear(const LocalDate& date);
QString month(const LocalDate& date);
QString monthShortYear(const LocalDate& date);
QString day(const LocalDate& date, const LocalDate& today);
QString relativeDay(const LocalDate& date, const LocalDate& today);
LocalDate local(const QDateTime& time);
QString minutesTick(double minutes);
QString rate(double x);
QString hour(int h);
QString weekdayPlural(int weekday);
QString speed(double x);  // "1.25×"
}  // namespace Fmt

namespace InsightsCopy {
QString headlineLabel(const TimeRange& range);
std::optional<QString> durationChange(const insights::Metric<qint64>& metric, const TimeRange& range);
std::optional<QString> countChange(const insights::Metric<qint64>& metric, const TimeRange& range);
QString readAlongShare(double share);
std::optional<QString> wordsEstimated(qint64 estimated, qint64 words);
QString streakNote(qint64 best, qint64 current);
QString dayBucketName(const DayBucket& bucket, SeriesGrain grain, const LocalDate& reference);
QString dayBucketTick(const DayBucket& bucket, SeriesGrain grain, const LocalDate& reference);
QString minutesPerDay(const std::vector<DayBucket>& buckets, SeriesGrain grain, qint64 dayCount,
                      const LocalDate& reference);
QString minutesSemantic(const std::vector<DayBucket>& buckets, SeriesGrain grain, qint64 dayCount,
                        const TimeRange& range, const LocalDate& reference);
QString bucketDetail(const DayBucket& bucket, SeriesGrain grain, const LocalDate& today);
QString wordsWithEstimate(qint64 words, qint64 estimated);
QString genreName(const std::optional<QString>& genre);
QString genres(const insights::GenreMix& mix);
QString genresSparse(const std::optional<QString>& label);
QString booksTitle(const TimeRange& range);
QString books(const insights::BookBreakdown& breakdown);
QString nothingIn(const TimeRange& range);
QString noBooksIn(const TimeRange& range);
QString allBooksMeta(const insights::BookBreakdown& breakdown);
QString showAllBooks(qint64 count);
QString showAllCheckpoints(qint64 count);
QString checkpoints(const insights::BookInsights& book);
QString forecast(const std::optional<insights::BookProgress>& progress, const LocalDate& today);
QString forecastShort(const std::optional<insights::BookProgress>& progress, const LocalDate& today);
QString timeLeft(qint64 ms);
// The same as a sentence of its own: "Under a minute left."
QString timeLeftSentence(qint64 ms);
QString listened(double fraction);
QString bookNotReady(qint64 listenedMs, qint64 sessions);
QString needs(qint64 sessions);
QString checkpointWhere(qint64 positionMs, qint64 durationMs);
QString sessionsSince(const std::optional<QDateTime>& time, const LocalDate& today);
QString pausesTip(qint64 pauses, qint64 rewinds);
QString youAreHere(double fraction);
QString sessionTip(qint64 playedMs, double from, double to);
QString streakLabel(qint64 current, qint64 best);
QString sessions(qint64 wentBack, const std::optional<QDateTime>& firstSession, qint64 shown, const LocalDate& today,
                 qint64 total);
// The session with most rewinds, when one is known: its start and its rewinds.
struct MostRewound {
  QDateTime startedAt;
  qint64 rewinds = 0;
};
QString pauses(qint64 playedMs, const std::optional<MostRewound>& mostRewound, qint64 pauses, qint64 rewinds,
               const LocalDate& today);
QString whenSemantic(const insights::ActivityMatrix& matrix, const TimeRange& range);
// The page header.
std::optional<QString> mostOfIt(const insights::ActivityMatrix& matrix);
QString summary(qint64 bookCount, const insights::ActivityMatrix* matrix, const insights::InsightsOverview& overview,
                const TimeRange& range, const LocalDate& today);
QString compareNote(const TimeRange& range, std::optional<LocalDate> allStart, const LocalDate& today);
QString whenYouListen(const insights::ActivityMatrix& matrix);
}  // namespace InsightsCopy

}  // namespace vn::insightsscreen

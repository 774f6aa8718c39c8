// The insights screens' texts.
#include "desktop/features/insights/insights_copy.h"

#include "desktop/ui/formatting/format.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace vn::insightsscreen {

namespace {

// Turns listening figures, dates and ranges into the English sentences, labels and tooltips of the
// insights screens. The functions keep no state: values come in as arguments and a finished string
// goes out, or nullopt or an empty string where there is nothing to say. Sentences are built from
// two lower layers, the wording of the chosen time range and the `Fmt` formatters for numbers,
// durations and dates. Most sentence builders deal with empty or zero data first, so that later
// divisions and `front()` calls have something to work on. The current date is passed in as an
// argument, not read from the clock.
constexpr qint64 kCopyMinuteMs = 60'000;

// Built on the first call and kept for the life of the program, so returning a reference is sound.
// Fixing the language keeps month names, weekday names and digit grouping in step with the English
// sentences, whatever the system locale is.
const QLocale& english() {
  static const QLocale locale(QLocale::English);
  return locale;
}

QDate qdate(const LocalDate& d) { return QDate(d.year, d.month, d.day); }

// A sentence that opens with a duration ("under a minute a day …") starts with a capital.
QString sentence(QString s) {
  // The guard matters because `s[0]` on an empty string is out of range. A text that opens with a
  // digit, such as "30 min a day", passes through unchanged.
  if (!s.isEmpty()) s[0] = s[0].toUpper();
  return s;
}
QString pattern(const LocalDate& d, const QString& format) { return english().toString(qdate(d), format); }

}  // namespace

// The phrase is worded to follow "in" or "for" in mid-sentence. The second entry names the period
// to compare with, and leaving it empty is what switches comparisons off in `durationChange`,
// `countChange`, `summary` and `compareNote`.
RangeWords rangeWords(TimeRangeKind kind) {
  switch (kind) {
    case TimeRangeKind::last7Days:
      return {QStringLiteral("the last 7 days"), QStringLiteral("the 7 days before"), QStringLiteral("7 days"),
              QStringLiteral("Last 7 days")};
    case TimeRangeKind::last30Days:
      return {QStringLiteral("the last 30 days"), QStringLiteral("the 30 days before"), QStringLiteral("30 days"),
              QStringLiteral("Last 30 days")};
    case TimeRangeKind::last12Months:
      return {QStringLiteral("the last 12 months"), QStringLiteral("the 12 months before"), QStringLiteral("12 months"),
              QStringLiteral("Last 12 months")};
    case TimeRangeKind::all:
      // All time has nothing before it, hence no previous period. Its phrase does not read well
      // after "in", so several callers test for this kind and use a sentence of their own.
      return {QStringLiteral("all your listening"), std::nullopt, QStringLiteral("All time"), QStringLiteral("All time")};
    case TimeRangeKind::custom: break;
  }
  // Reached by a custom range, whose dates are not spelled out; the wording stays general enough
  // for any span.
  return {QStringLiteral("this period"), QStringLiteral("the period before"), QStringLiteral("Custom"),
          QStringLiteral("This period")};
}

namespace Fmt {

QString count(double n) { return english().toString(static_cast<qlonglong>(std::llround(n))); }

// Only adds an "s", so `word` must be a singular noun with a regular plural. Zero takes the plural
// too: "0 days", "1 day", "2 days".
QString plural(qint64 n, const QString& word) {
  return count(static_cast<double>(n)) + u' ' + word + (n == 1 ? QString() : QStringLiteral("s"));
}

// Rounds to the nearest minute instead of cutting off: 90,000 ms is 1.5 minutes and becomes 2.
qint64 roundedMinutes(qint64 ms) { return std::llround(static_cast<double>(ms) / kCopyMinuteMs); }

QString duration(qint64 ms) {
  if (ms < 1) return QStringLiteral("0 min");
  if (ms < kCopyMinuteMs) return QStringLiteral("under a minute");
  // Hours are split from the already rounded minutes, so the remainder stays below 60 and "60 min"
  // cannot appear. For example 3,570,000 ms is 59.5 minutes, rounds to 60 and reads "1 hr";
  // 5,400,000 ms gives 90 and reads "1 hr 30 min".
  const qint64 m = roundedMinutes(ms), h = m / 60, r = m - 60 * h;
  if (h == 0) return QStringLiteral("%1 min").arg(r);
  if (r == 0) return QStringLiteral("%1 hr").arg(h);
  return QStringLiteral("%1 hr %2 min").arg(h).arg(r);
}

// The compact form switches to minutes at a different point than `duration`: here the rounded
// value decides, so 30,000 ms reads "1m" while `duration` still says "under a minute". Below that,
// 29,999 ms reads "<1m", and "0m" is kept for no time at all.
QString shortDuration(qint64 ms) {
  const qint64 m = roundedMinutes(ms), h = m / 60, r = m - 60 * h;
  if (m < 1) return ms < 1 ? QStringLiteral("0m") : QStringLiteral("<1m");
  if (h == 0) return QStringLiteral("%1m").arg(r);
  if (r == 0) return QStringLiteral("%1h").arg(h);
  return QStringLiteral("%1h %2m").arg(h).arg(r);
}

// Takes a fraction, not a percentage: 0.25 gives "25%". A share below half a percent rounds to
// "0%".
QString percent(double fraction) { return QString::number(std::llround(fraction * 100.0)) + u'%'; }

// The year appears only when `today` is given and falls in another year. Without `today` the year
// is left out even for old dates, which suits short axis ticks.
QString dayMonth(const LocalDate& date, std::optional<LocalDate> today) {
  return pattern(date, today && today->year != date.year ? QStringLiteral("d MMM yyyy") : QStringLiteral("d MMM"));
}
QString monthYear(const LocalDate& date) { return pattern(date, QStringLiteral("MMMM yyyy")); }
QString month(const LocalDate& date) { return pattern(date, QStringLiteral("MMM")); }
QString monthShortYear(const LocalDate& date) { return pattern(date, QStringLiteral("MMM yyyy")); }

QString day(const LocalDate& date, const LocalDate& today) {
  return pattern(date, today.year == date.year ? QStringLiteral("ddd d MMM") : QStringLiteral("ddd d MMM yyyy"));
}

QString relativeDay(const LocalDate& date, const LocalDate& today) {
  // Counts forward from `date` to `today`, so past days are positive. Weekday names stop at 6
  // because a date 7 days back has the same weekday as today and would be ambiguous. Future dates
  // give a negative count and fall through to the full date.
  const qint64 n = date.daysUntil(today);
  if (n == 0) return QStringLiteral("today");
  if (n == 1) return QStringLiteral("yesterday");
  if (n >= 2 && n <= 6) return pattern(date, QStringLiteral("dddd"));
  return day(date, today);
}

// The conversion to local time has to come before the date is taken; a session late in the evening
// could otherwise land on a neighbouring day.
LocalDate local(const QDateTime& time) { return LocalDate::fromDateTime(time.toLocalTime()); }

QString minutesTick(double minutes) {
  // Written as a negated test so that NaN, for which each comparison is false, also yields "0"
  // along with zero and negative values.
  if (!(minutes > 0)) return QStringLiteral("0");
  if (minutes < 60) return QString::number(std::llround(minutes)) + u'm';
  const double hours = minutes / 60.0;
  // Whole hours lose the decimal, others keep one: 120 minutes gives "2h" and 150 gives "2.5h".
  if (std::floor(hours) == hours) return QString::number(static_cast<qint64>(hours)) + u'h';
  return QString::number(hours, 'f', 1) + u'h';
}

QString rate(double x) {
  QString s = QString::number(x, 'f', 1);
  if (s.endsWith(QStringLiteral(".0"))) s.chop(2);
  // A tiny negative value such as -0.04 prints as "-0.0" and is cut to "-0", so the sign is
  // dropped here. `pauses` compares the result with "1" to pick the singular, and so depends on
  // ".0" being removed.
  return s == QStringLiteral("-0") ? QStringLiteral("0") : s;
}

QString hour(int h) {
  // Hours 0 and 12 both have remainder 0 and must show as 12: 0 is "12 AM", 12 is "12 PM" and 15
  // is "3 PM".
  const int twelve = h % 12 == 0 ? 12 : h % 12;
  return QString::number(twelve) + (h < 12 ? QStringLiteral(" AM") : QStringLiteral(" PM"));
}

// 1 January 2024 was a Monday, so weekday 1 to 7 (Monday to Sunday) doubles as the day of that
// month and the date pattern supplies the name: 3 gives "Wednesdays".
QString weekdayPlural(int weekday) { return pattern(LocalDate{2024, 1, weekday}, QStringLiteral("dddd")) + u's'; }

QString speed(double x) { return formatting::formatSpeed(x); }

}  // namespace Fmt

namespace InsightsCopy {

namespace {

// Zero would come out as `less`, so callers handle a zero or negligible change before they get
// here.
QString moreOrLess(qint64 delta, const QString& more, const QString& less) { return delta > 0 ? more : less; }

}  // namespace

QString headlineLabel(const TimeRange& range) {
  return QStringLiteral("Headline numbers for ") + rangeWords(range.kind).phrase;
}

// Gives nullopt when the range has no earlier period or the metric has no delta, leaving the
// caller without a comparison to show.
std::optional<QString> durationChange(const insights::Metric<qint64>& metric, const TimeRange& range) {
  const auto previous = rangeWords(range.kind).previous;
  const auto delta = metric.delta();
  if (!previous || !delta) return std::nullopt;
  // Tested before the size of the change, so an earlier period without listening reads "None in …"
  // and not as a large gain. It also applies when both periods are empty.
  if (*metric.prev < 1) return QStringLiteral("None in ") + *previous;
  // A difference under one minute counts as no change; past this point `duration` has at least a
  // minute to print and never says "under a minute more".
  if (std::llabs(*delta) < kCopyMinuteMs) return QStringLiteral("About the same as ") + *previous;
  return Fmt::duration(std::llabs(*delta)) + u' ' + moreOrLess(*delta, QStringLiteral("more"), QStringLiteral("less")) +
         QStringLiteral(" than ") + *previous;
}

std::optional<QString> countChange(const insights::Metric<qint64>& metric, const TimeRange& range) {
  const auto previous = rangeWords(range.kind).previous;
  const auto delta = metric.delta();
  if (!previous || !delta) return std::nullopt;
  // Comes before the percentage test, so two equal counts, zeros included, read "Same as …". A
  // missing percentage after this point is worded as an earlier period with none.
  if (*delta == 0) return QStringLiteral("Same as ") + *previous;
  const auto pct = metric.deltaPct();
  if (!pct) return QStringLiteral("None in ") + *previous;
  // The sign is dropped because "more" or "fewer" carries it: -0.25 becomes "25% fewer". A real
  // change below half a percent, say 0.004, rounds to 0 and gets the "About the same" text instead
  // of "0% more".
  const qint64 p = std::llround(std::fabs(*pct) * 100.0);
  if (p == 0) return QStringLiteral("About the same as ") + *previous;
  return QString::number(p) + QStringLiteral("% ") + moreOrLess(*delta, QStringLiteral("more"), QStringLiteral("fewer")) +
         QStringLiteral(" than ") + *previous;
}

QString readAlongShare(double share) {
  if (share > 0) return Fmt::percent(share) + QStringLiteral(" of your listening time");
  return QStringLiteral("Read along was not on");
}

// Three outcomes: nothing to say when no words are estimated or there are no words, a partial
// count when some are, and "All estimated" once the estimate reaches the total.
std::optional<QString> wordsEstimated(qint64 estimated, qint64 words) {
  if (estimated <= 0 || words <= 0) return std::nullopt;
  if (estimated < words) return Fmt::count(static_cast<double>(estimated)) + QStringLiteral(" of them estimated");
  return QStringLiteral("All estimated from listening time");
}

QString streakNote(qint64 best, qint64 current) {
  if (current < 1) return QStringLiteral("No run going right now");
  // With a best of 10 and a current run of 7 this reads "3 days short of your best". A run equal
  // to the best already counts as the longest.
  if (current < best) return Fmt::plural(best - current, QStringLiteral("day")) + QStringLiteral(" short of your best");
  return QStringLiteral("Your longest run so far");
}

// The longer name, for tooltips and sentences; `dayBucketTick` is the short one for the axis.
// `reference` decides whether the year is spelled out for days and weeks, while months carry it
// regardless.
QString dayBucketName(const DayBucket& bucket, SeriesGrain grain, const LocalDate& reference) {
  switch (grain) {
    case SeriesGrain::month: return Fmt::monthYear(bucket.start);
    case SeriesGrain::week: return QStringLiteral("Week from ") + Fmt::dayMonth(bucket.start, reference);
    case SeriesGrain::day: break;
  }
  return Fmt::day(bucket.start, reference);
}

QString dayBucketTick(const DayBucket& bucket, SeriesGrain grain, const LocalDate& reference) {
  // Day and week ticks pass no reference date, so they stay free of the year; month ticks add it
  // once the bucket lies outside the reference year.
  if (grain != SeriesGrain::month) return Fmt::dayMonth(bucket.start);
  return bucket.start.year == reference.year ? Fmt::month(bucket.start) : Fmt::monthShortYear(bucket.start);
}

QString minutesPerDay(const std::vector<DayBucket>& buckets, SeriesGrain grain, qint64 dayCount,
                      const LocalDate& reference) {
  qint64 total = 0;
  for (const DayBucket& b : buckets) total += b.listenedMs;
  // Buckets that exist but hold no time are treated like no buckets, which avoids an average of
  // zero and a meaningless peak.
  if (total < 1) return QStringLiteral("Minutes listened each day show up here.");
  // Divides by `dayCount`, not by the number of buckets, since a bucket may span a week or a
  // month: 90 minutes over 3 days reads "30 min a day on average." The lower limit of 1 prevents
  // division by zero. `sentence` is needed for averages that start with "under a minute".
  const QString average = sentence(
      Fmt::duration(std::llround(static_cast<double>(total) / static_cast<double>(std::max<qint64>(dayCount, 1)))) +
      QStringLiteral(" a day on average."));
  const std::optional<DayBucket> peak = peakBucket(buckets);
  if (!peak) return average;
  // Week and month peaks are quoted as a daily average, matching what `minutesSemantic` says their
  // bars show; a single day is quoted by its full time.
  switch (grain) {
    case SeriesGrain::month:
      return average + QStringLiteral(" Busiest month: ") + Fmt::monthYear(peak->start) + QStringLiteral(", ") +
             Fmt::duration(peak->msPerDay()) + QStringLiteral(" a day.");
    case SeriesGrain::week:
      return average + QStringLiteral(" Busiest week: from ") + Fmt::dayMonth(peak->start, reference) +
             QStringLiteral(", ") + Fmt::duration(peak->msPerDay()) + QStringLiteral(" a day.");
    case SeriesGrain::day: break;
  }
  return average + QStringLiteral(" Longest day: ") + dayBucketName(*peak, grain, reference) + QStringLiteral(", ") +
         Fmt::duration(peak->listenedMs) + u'.';
}

QString minutesSemantic(const std::vector<DayBucket>& buckets, SeriesGrain grain, qint64 dayCount,
                        const TimeRange& range, const LocalDate& reference) {
  const QString grainWords = grain == SeriesGrain::day    ? QStringLiteral("one bar per day")
                             : grain == SeriesGrain::week ? QStringLiteral("one bar per week, average minutes a day")
                                                          : QStringLiteral("one bar per month, average minutes a day");
  // Reuses the visible caption, so the spoken description and the text on screen cannot drift
  // apart.
  return QStringLiteral("Bar chart of minutes listened, ") + rangeWords(range.kind).phrase + QStringLiteral(", ") +
         grainWords + QStringLiteral(". ") + minutesPerDay(buckets, grain, dayCount, reference);
}

QString wordsWithEstimate(qint64 words, qint64 estimated) {
  QString s = Fmt::plural(words, QStringLiteral("word"));
  if (estimated < 1) return s;
  if (estimated < words) return s + QStringLiteral(" (") + Fmt::count(static_cast<double>(estimated)) + QStringLiteral(" estimated)");
  return s + QStringLiteral(", all estimated");
}

QString bucketDetail(const DayBucket& bucket, SeriesGrain grain, const LocalDate& today) {
  QStringList parts{dayBucketName(bucket, grain, today)};
  // The total is added for weeks and months because their bars stand for a daily average, which
  // does not reveal it.
  if (grain != SeriesGrain::day && bucket.listenedMs > 0) parts << Fmt::duration(bucket.listenedMs) + QStringLiteral(" in total");
  // Read along time under a minute is left out so that the detail never says "read along under a
  // minute".
  if (bucket.readAlongMs >= kCopyMinuteMs) parts << QStringLiteral("read along ") + Fmt::duration(bucket.readAlongMs);
  if (bucket.wordsRead > 0) parts << wordsWithEstimate(bucket.wordsRead, bucket.estimatedWords);
  return parts.join(QStringLiteral(", "));
}

QString genreName(const std::optional<QString>& genre) {
  // A genre made up only of spaces counts as missing. Trimming serves the test alone; a real name
  // is returned exactly as stored.
  if (genre && !genre->trimmed().isEmpty()) return *genre;
  return QStringLiteral("No genre");
}

QString genres(const insights::GenreMix& mix) {
  if (mix.slices.empty()) return QStringLiteral("Time per genre shows up here.");
  // Takes the first slice as the leader without comparing, so the slices must arrive sorted with
  // the largest first. `books` relies on the same order for its first entry.
  const insights::GenreSlice& first = mix.slices.front();
  return genreName(first.genre) + QStringLiteral(" leads with ") + Fmt::duration(first.ms) + QStringLiteral(", ") +
         Fmt::percent(first.share) + QStringLiteral(" of your listening.");
}

QString genresSparse(const std::optional<QString>& label) {
  QString s = QStringLiteral("Shows once you listen to books in two genres.");
  if (label) s += QStringLiteral(" So far: ") + *label + u'.';
  return s;
}

QString booksTitle(const TimeRange& range) {
  // Special-cased because the phrase for all time would give "Books in all your listening".
  if (range.kind == TimeRangeKind::all) return QStringLiteral("Books");
  return QStringLiteral("Books in ") + rangeWords(range.kind).phrase;
}

QString books(const insights::BookBreakdown& breakdown) {
  if (breakdown.books.empty()) return QStringLiteral("Books you listen to show up here.");
  const insights::BookTime& first = breakdown.books.front();
  const QString title = first.title.isEmpty() ? QStringLiteral("One book") : first.title;
  if (breakdown.books.size() == 1) return title + QStringLiteral(" is the only book.");
  return title + QStringLiteral(" took ") + Fmt::percent(first.share) + QStringLiteral(" of your listening.");
}

QString nothingIn(const TimeRange& range) {
  if (range.kind == TimeRangeKind::all) return QStringLiteral("Nothing recorded yet.");
  return QStringLiteral("No listening in ") + rangeWords(range.kind).phrase + u'.';
}

QString noBooksIn(const TimeRange& range) {
  return QStringLiteral("No books played in ") + rangeWords(range.kind).phrase + QStringLiteral(". A longer range lists more.");
}

QString allBooksMeta(const insights::BookBreakdown& breakdown) {
  if (breakdown.books.empty()) return QStringLiteral("Back to the dashboard");
  return Fmt::duration(breakdown.totalMs) + QStringLiteral(" across ") +
         Fmt::plural(static_cast<qint64>(breakdown.books.size()), QStringLiteral("book"));
}

QString showAllBooks(qint64 count) { return QStringLiteral("Show all ") + Fmt::plural(count, QStringLiteral("book")); }
QString showAllCheckpoints(qint64 count) { return QStringLiteral("Show all ") + Fmt::count(static_cast<double>(count)); }

QString checkpoints(const insights::BookInsights& book) {
  if (book.checkpoints.empty()) return QStringLiteral("Coming soon");
  QString s = Fmt::plural(static_cast<qint64>(book.checkpoints.size()), QStringLiteral("checkpoint"));
  // Without an average no checkpoint is taken as rated, and the sentence says so instead of
  // showing a score of zero.
  if (!book.avgSelfScore) return s + QStringLiteral(", none rated.");
  return s + QStringLiteral(", average ") + QString::number(*book.avgSelfScore, 'f', 1) + QStringLiteral(" of 5.");
}

QString forecast(const std::optional<insights::BookProgress>& progress, const LocalDate& today) {
  using insights::ForecastStatus;
  using insights::PaceBasis;
  if (!progress) return {};
  // Has to precede the status switch: a removed book may still carry a forecast, and this text
  // also explains why its hours remain in the totals.
  if (progress->deleted) return QStringLiteral("Removed from your library. Its listening still counts in your totals.");
  const insights::BookForecast& f = progress->forecast;
  switch (f.status) {
    case ForecastStatus::deleted: return QStringLiteral("Removed from your library.");
    case ForecastStatus::finished:
      if (!progress->finishedAt) return QStringLiteral("Finished.");
      return QStringLiteral("Finished ") + Fmt::relativeDay(Fmt::local(*progress->finishedAt), today) + u'.';
    case ForecastStatus::stalled: return QStringLiteral("No finish date yet: you have not played it in the last 30 days.");
    case ForecastStatus::onTrack: break;
  }
  // A book on track but without a finish date yields an empty string, as missing progress does, so
  // callers must cope with empty text.
  if (!f.finishDate) return {};
  const QString pace = Fmt::duration(std::llround(f.msPerDay));
  const QString date = Fmt::day(*f.finishDate, today);
  // The basis only changes how the pace is introduced; with no named basis the sentence below
  // quotes the same pace without a period.
  switch (f.basis) {
    case PaceBasis::last7Days:
      return QStringLiteral("At your pace over the last 7 days, ") + pace + QStringLiteral(" a day, you finish around ") + date + u'.';
    case PaceBasis::last30Days:
      return QStringLiteral("At your pace over the last 30 days, ") + pace + QStringLiteral(" a day, you finish around ") + date + u'.';
    case PaceBasis::none: break;
  }
  return QStringLiteral("At ") + pace + QStringLiteral(" a day you finish around ") + date + u'.';
}

QString forecastShort(const std::optional<insights::BookProgress>& progress, const LocalDate& today) {
  using insights::ForecastStatus;
  if (!progress) return {};
  if (progress->deleted) return QStringLiteral("Removed");
  const insights::BookForecast& f = progress->forecast;
  switch (f.status) {
    // Without a date this is an empty string, in line with the long form.
    case ForecastStatus::onTrack: return f.finishDate ? QStringLiteral("Done around ") + Fmt::day(*f.finishDate, today) : QString();
    case ForecastStatus::stalled: return QStringLiteral("Not played in 30 days");
    case ForecastStatus::finished:
      return progress->finishedAt ? QStringLiteral("Finished ") + Fmt::relativeDay(Fmt::local(*progress->finishedAt), today)
                                  : QStringLiteral("Finished");
    case ForecastStatus::deleted: break;
  }
  return QStringLiteral("Removed");
}

QString timeLeft(qint64 ms) { return Fmt::duration(ms) + QStringLiteral(" left"); }
// Needs the capital for the shortest times: "under a minute left" becomes "Under a minute left."
QString timeLeftSentence(qint64 ms) { return sentence(timeLeft(ms)) + u'.'; }
QString listened(double fraction) { return Fmt::percent(fraction) + QStringLiteral(" listened"); }

QString bookNotReady(qint64 listenedMs, qint64 sessions) {
  // The thresholds are fixed words and nothing here checks them, so a change to the rule that
  // decides when the section shows must be repeated in this text. The same goes for the 5 sessions
  // in `needs`.
  return QStringLiteral("Shows after 3 sessions or 10 minutes with this book. ") + Fmt::plural(sessions, QStringLiteral("session")) +
         QStringLiteral(" and ") + Fmt::duration(listenedMs) + QStringLiteral(" so far.");
}

QString needs(qint64 sessions) {
  return QStringLiteral("Shows after ") + Fmt::plural(5, QStringLiteral("session")) + QStringLiteral(". ") +
         Fmt::count(static_cast<double>(sessions)) + QStringLiteral(" so far.");
}

QString checkpointWhere(qint64 positionMs, qint64 durationMs) {
  const QString place = positionMs >= kCopyMinuteMs ? Fmt::duration(positionMs) + QStringLiteral(" in") : QStringLiteral("the start");
  // An unknown or zero length drops the percentage and avoids dividing by it. With a length, 30
  // minutes into 10 hours reads "At 5%, 30 min in".
  if (durationMs <= 0) return QStringLiteral("At ") + place;
  return QStringLiteral("At ") + Fmt::percent(static_cast<double>(positionMs) / static_cast<double>(durationMs)) +
         QStringLiteral(", ") + place;
}

QString sessionsSince(const std::optional<QDateTime>& time, const LocalDate& today) {
  if (!time) return {};
  return QStringLiteral("Since ") + Fmt::day(Fmt::local(*time), today);
}

QString pausesTip(qint64 pauses, qint64 rewinds) {
  return Fmt::plural(pauses, QStringLiteral("pause")) + QStringLiteral(", ") + Fmt::plural(rewinds, QStringLiteral("rewind"));
}

QString youAreHere(double fraction) { return QStringLiteral("You are here, ") + formatting::formatPercent(fraction); }

QString sessionTip(qint64 playedMs, double from, double to) {
  return Fmt::duration(playedMs) + QStringLiteral(", ") + formatting::formatPercent(from) + QStringLiteral(" to ") +
         formatting::formatPercent(to);
}

QString streakLabel(qint64 current, qint64 best) {
  return QStringLiteral("Current run ") + Fmt::plural(current, QStringLiteral("day")) + QStringLiteral(", best ") +
         Fmt::plural(best, QStringLiteral("day"));
}

QString sessions(qint64 wentBack, const std::optional<QDateTime>& firstSession, qint64 shown, const LocalDate& today,
                 qint64 total) {
  QStringList parts{QStringLiteral("Each bar is one session, from where you started to where you stopped.")};
  // The brackets around the conditional are required, since `+` binds tighter than `?:`. Without a
  // first session the "since" part vanishes and the full stop still follows the count.
  parts << Fmt::plural(total, QStringLiteral("session")) +
               (firstSession ? QStringLiteral(" since ") + Fmt::day(Fmt::local(*firstSession), today) : QString()) + u'.';
  if (wentBack == 1) parts << QStringLiteral("One went back to listen again.");
  else if (wentBack > 1) parts << Fmt::count(static_cast<double>(wentBack)) + QStringLiteral(" went back to listen again.");
  // Said only when the chart leaves sessions out, so that the total above does not seem to
  // contradict the number of bars.
  if (shown < total) parts << QStringLiteral("Showing the last ") + Fmt::count(static_cast<double>(shown)) + u'.';
  return parts.join(u' ');
}

QString pauses(qint64 playedMs, const std::optional<MostRewound>& mostRewound, qint64 pauseCount, qint64 rewindCount,
               const LocalDate& today) {
  // Also protects the divisions below, as zero played time would make the hours zero.
  if (playedMs < 1) return QStringLiteral("Pauses and rewinds per session show up here.");
  const double hours = static_cast<double>(playedMs) / 3'600'000.0;
  const QString p = Fmt::rate(static_cast<double>(pauseCount) / hours);
  const QString r = Fmt::rate(static_cast<double>(rewindCount) / hours);
  // The singular is chosen from the rounded text, not the raw rate, so 1.04 per hour prints as "1"
  // and reads "1 pause". As an example, 5 pauses in 2 hours give "2.5 pauses".
  QString s = p + (p == QStringLiteral("1") ? QStringLiteral(" pause") : QStringLiteral(" pauses")) + QStringLiteral(" and ") +
              r + (r == QStringLiteral("1") ? QStringLiteral(" rewind") : QStringLiteral(" rewinds")) +
              QStringLiteral(" per hour of listening.");
  if (mostRewound && mostRewound->rewinds > 0) {
    s += QStringLiteral(" Most rewinds in one session: ") + Fmt::count(static_cast<double>(mostRewound->rewinds)) +
         QStringLiteral(", on ") + Fmt::day(Fmt::local(mostRewound->startedAt), today) + u'.';
  }
  return s;
}

QString whenSemantic(const insights::ActivityMatrix& matrix, const TimeRange& range) {
  return QStringLiteral("Heatmap of listening by weekday and hour of day, ") + rangeWords(range.kind).phrase +
         QStringLiteral(". ") + whenYouListen(matrix);
}

std::optional<QString> mostOfIt(const insights::ActivityMatrix& matrix) {
  const std::array<qint64, 24> hours = matrix.hourTotalsMs();
  qint64 total = 0;
  for (qint64 h : hours) total += h;
  if (total <= 0) return std::nullopt;
  const auto span = [&](std::initializer_list<int> hs) {
    qint64 sum = 0;
    for (int h : hs) sum += hours[static_cast<size_t>(h)];
    return sum;
  };
  // The four bands hold 7, 5, 5 and 7 hours and cover each hour of the day once. Hours are listed
  // one by one because the last band runs past midnight, from 22 to 4.
  const std::pair<QString, qint64> spans[] = {
      {QStringLiteral("in the morning"), span({5, 6, 7, 8, 9, 10, 11})},
      {QStringLiteral("in the afternoon"), span({12, 13, 14, 15, 16})},
      {QStringLiteral("in the evening"), span({17, 18, 19, 20, 21})},
      {QStringLiteral("after 10 PM"), span({22, 23, 0, 1, 2, 3, 4})},
  };
  for (const auto& [part, sum] : spans) {
    // Doubling the sum tests for at least half without fractions. If two bands hold exactly half
    // each, the one listed first wins; with a split such as 40, 30, 20 and 10 percent none
    // qualifies and the caller leaves the remark out.
    if (sum * 2 >= total) return part;
  }
  return std::nullopt;
}

QString summary(qint64 bookCount, const insights::ActivityMatrix* matrix, const insights::InsightsOverview& overview,
                const TimeRange& range, const LocalDate& today) {
  const RangeWords words = rangeWords(range.kind);
  const qint64 listenedMs = overview.listened.value;
  if (listenedMs <= 0) {
    if (range.kind == TimeRangeKind::all) return QStringLiteral("Nothing has played yet.");
    if (range.kind == TimeRangeKind::last12Months)
      return QStringLiteral("Nothing played in the last 12 months. All time shows your earlier listening.");
    return QStringLiteral("Nothing played in ") + words.phrase + QStringLiteral(". A longer range shows your earlier listening.");
  }
  QString across;
  // From 1000 on the exact count is not printed. A count below 1 leaves `across` empty, and the
  // sentence still reads correctly without it.
  if (bookCount >= 1000) across = QStringLiteral(" across 1000 or more books");
  else if (bookCount >= 1) across = QStringLiteral(" across ") + Fmt::plural(bookCount, QStringLiteral("book"));
  QString s;
  if (range.kind == TimeRangeKind::all) {
    s = QStringLiteral("You have listened ") + Fmt::duration(listenedMs) + across + QStringLiteral(" since ") +
        Fmt::dayMonth(overview.period.start, today) + u'.';
  } else {
    QString versus;
    const auto delta = overview.listened.delta();
    // All three must be present before the comparison is worded; the steps below follow
    // `durationChange`, phrased as a clause inside the sentence. A finished example: "You listened
    // 2 hr across 3 books in the last 7 days, 30 min more than the 7 days before."
    if (words.previous && overview.listened.prev && delta) {
      if (*overview.listened.prev < 1) versus = QStringLiteral(", and nothing in ") + *words.previous;
      else if (std::llabs(*delta) < kCopyMinuteMs) versus = QStringLiteral(", about the same as ") + *words.previous;
      else
        versus = QStringLiteral(", ") + Fmt::duration(std::llabs(*delta)) + u' ' +
                 moreOrLess(*delta, QStringLiteral("more"), QStringLiteral("less")) + QStringLiteral(" than ") + *words.previous;
    }
    s = QStringLiteral("You listened ") + Fmt::duration(listenedMs) + across + QStringLiteral(" in ") + words.phrase + versus + u'.';
  }
  // The matrix is optional: a null pointer skips the remark on the time of day and leaves the rest
  // of the summary as it is.
  if (matrix) {
    if (const auto part = mostOfIt(*matrix)) s += QStringLiteral(" Most of it ") + *part + u'.';
  }
  return s;
}

QString compareNote(const TimeRange& range, std::optional<LocalDate> allStart, const LocalDate& today) {
  // A range with an earlier period returns here, so `allStart` matters only for all time, where
  // its absence leads to the undated text.
  if (const auto previous = rangeWords(range.kind).previous) return QStringLiteral("Compared with ") + *previous;
  if (allStart) return QStringLiteral("Everything since ") + Fmt::dayMonth(*allStart, today);
  return QStringLiteral("Everything you have listened to");
}

QString whenYouListen(const insights::ActivityMatrix& matrix) {
  std::optional<size_t> winner;
  for (size_t i = 0; i < matrix.cellMs.size(); ++i) {
    // The strict comparison keeps the earliest cell on a tie, and requiring more than zero leaves
    // `winner` empty when nothing was played.
    if (matrix.cellMs[i] > 0 && (!winner || matrix.cellMs[i] > matrix.cellMs[*winner])) winner = i;
  }
  if (!winner) return QStringLiteral("Your busiest hours and days show up here.");
  // Cells lie row by row, one row per weekday with 24 hours each: index 45 is row 1, hour 21.
  const int row = static_cast<int>(*winner / 24), h = static_cast<int>(*winner % 24);
  // Rows start at `weekStart`, so the row is shifted back to a weekday from 1 for Monday to 7 for
  // Sunday. With a week starting on Sunday (7), row 1 gives (7 + 1 - 1) % 7 + 1 = 1, a Monday.
  // Taking 1 off before the remainder and adding it after keeps Sunday at 7 instead of 0.
  const int weekday = (matrix.weekStart + row - 1) % 7 + 1;
  return QStringLiteral("You listen most on ") + Fmt::weekdayPlural(weekday) + QStringLiteral(" around ") + Fmt::hour(h) + u'.';
}

}  // namespace InsightsCopy

}  // namespace vn::insightsscreen

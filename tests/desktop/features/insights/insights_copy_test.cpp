// The insights texts, bucketing, scales and colours: pure functions checked
// against worked examples.
#include <gtest/gtest.h>

#include "desktop/features/insights/charts/chart_style.h"
#include "desktop/features/insights/charts/chart_values.h"
#include "desktop/features/insights/insights_copy.h"

namespace vn::insightsscreen {
namespace {

using insights::ActivityMatrix;
using insights::BookForecast;
using insights::BookProgress;
using insights::DailyPoint;
using insights::ForecastStatus;
using insights::InsightsOverview;
using insights::Metric;
using insights::PaceBasis;
using insights::Readiness;

// Every relative date below is measured from this fixed day, so no result depends on the clock.
// Being a Saturday in 2024 matters: 5 June reads as Wednesday, and dates in 2023 have to show
// their year.
const LocalDate kToday{2024, 6, 8};  // a Saturday

TEST(InsightsFormats, DurationsCountsAndDates) {
  struct Case {
    QString got, want;
  };
  // Durations round to the nearest minute before they split into hours: 3,570,000 ms is 59.5 min,
  // which becomes 60 and so "1 hr", not "60 min". The long form says "under a minute" right up to
  // 59,999 ms, while the short form already rounds 30,000 ms up to "1m". Relative days use a bare
  // weekday name only inside the past week: 1 June is seven days back and also a Saturday, so it
  // gets its date, as does any day ahead such as 9 June.
  const Case cases[] = {
      {Fmt::duration(0), "0 min"},
      {Fmt::duration(59'999), "under a minute"},
      {Fmt::duration(89'999), "1 min"},
      {Fmt::duration(90'000), "2 min"},
      {Fmt::duration(3'570'000), "1 hr"},
      {Fmt::duration(5'400'000), "1 hr 30 min"},
      {Fmt::shortDuration(0), "0m"},
      {Fmt::shortDuration(29'999), "<1m"},
      {Fmt::shortDuration(30'000), "1m"},
      {Fmt::shortDuration(3'600'000), "1h"},
      {Fmt::shortDuration(4'500'000), "1h 15m"},
      {Fmt::percent(0.125), "13%"},
      {Fmt::plural(1, "day"), "1 day"},
      {Fmt::plural(0, "day"), "0 days"},
      {Fmt::plural(1000, "word"), "1,000 words"},
      {Fmt::minutesTick(0), "0"},
      {Fmt::minutesTick(59.6), "60m"},
      {Fmt::minutesTick(60), "1h"},
      {Fmt::minutesTick(90), "1.5h"},
      {Fmt::minutesTick(61), "1.0h"},
      {Fmt::rate(0.96), "1"},
      {Fmt::rate(1.06), "1.1"},
      {Fmt::hour(0), "12 AM"},
      {Fmt::hour(12), "12 PM"},
      {Fmt::hour(23), "11 PM"},
      {Fmt::dayMonth({2024, 3, 3}), "3 Mar"},
      {Fmt::dayMonth({2023, 3, 3}, kToday), "3 Mar 2023"},
      {Fmt::relativeDay(kToday, kToday), "today"},
      {Fmt::relativeDay({2024, 6, 7}, kToday), "yesterday"},
      {Fmt::relativeDay({2024, 6, 5}, kToday), "Wednesday"},
      {Fmt::relativeDay({2024, 6, 1}, kToday), "Sat 1 Jun"},
      {Fmt::relativeDay({2024, 6, 9}, kToday), "Sun 9 Jun"},
      {Fmt::monthYear({2026, 3, 1}), "March 2026"},
      {Fmt::weekdayPlural(7), "Sundays"},
  };
  // Comparing as std::string makes a failed row print readable text, which is how a row is found,
  // since the rows carry no names.
  for (const Case& c : cases) EXPECT_EQ(c.got.toStdString(), c.want.toStdString());
}

TEST(InsightsSentences, ChangesNotesAndBookTexts) {
  const TimeRange week = TimeRange::last7Days();
  // A previous count of 0 gives no base for a percentage, so it has its own wording.
  EXPECT_EQ(InsightsCopy::countChange({5, 0}, week), "None in the 7 days before");
  // A rise of 4 on 1,000 is 0.4%, too small to state as a percentage. Exact equality, in the next
  // check, is worded differently.
  EXPECT_EQ(InsightsCopy::countChange({1004, 1000}, week), "About the same as the 7 days before");
  EXPECT_EQ(InsightsCopy::countChange({1000, 1000}, week), "Same as the 7 days before");
  EXPECT_EQ(InsightsCopy::countChange({820, 1000}, TimeRange::last30Days()), "18% fewer than the 30 days before");
  // With no previous value there is no sentence at all, which is not the same as a previous value
  // of 0.
  EXPECT_FALSE(InsightsCopy::countChange({5, std::nullopt}, TimeRange::all()));
  // The current value comes first: 13 min against 1 min leaves 12 min more.
  EXPECT_EQ(InsightsCopy::durationChange({12 * 60'000 + 60'000, 60'000}, week), "12 min more than the 7 days before");
  EXPECT_EQ(InsightsCopy::readAlongShare(0), "Read along was not on");
  // The estimate is a part of the total, not an addition to it, so 500 of 500 means that all the
  // words are estimated.
  EXPECT_EQ(InsightsCopy::wordsWithEstimate(500, 120), "500 words (120 estimated)");
  EXPECT_EQ(InsightsCopy::wordsWithEstimate(500, 500), "500 words, all estimated");
  EXPECT_EQ(InsightsCopy::checkpointWhere(3'600'000, 36'000'000), "At 10%, 1 hr in");
  // A position under a minute with a length of 0 still yields a text, and one without a
  // percentage, so nothing is divided by the length.
  EXPECT_EQ(InsightsCopy::checkpointWhere(59'999, 0), "At the start");
  EXPECT_EQ(InsightsCopy::bookNotReady(9 * 60'000, 2),
            "Shows after 3 sessions or 10 minutes with this book. 2 sessions and 9 min so far.");
  // The arguments are the best run, then the current one: 5 and 2 leave 3 days to go. streakLabel,
  // checked further down, takes them the other way round.
  EXPECT_EQ(InsightsCopy::streakNote(5, 5), "Your longest run so far");
  EXPECT_EQ(InsightsCopy::streakNote(5, 2), "3 days short of your best");

  // The first entry leads the sentence even though the second is larger, so the order of the
  // entries is the caller's duty. Its title is empty, which is why the text falls back to "One
  // book".
  insights::BookBreakdown books{week, {{"a", "", std::nullopt, false, 40, 0.4}, {"b", "B", std::nullopt, false, 60, 0.6}}, 100};
  EXPECT_EQ(InsightsCopy::books(books), "One book took 40% of your listening.");
  insights::BookInsights twoUnrated;
  // Default checkpoints are enough here: the wording depends on how many there are and on the
  // average score, which stays unset.
  twoUnrated.checkpoints.resize(2);
  EXPECT_EQ(InsightsCopy::checkpoints(twoUnrated), "2 checkpoints, none rated.");
}

TEST(InsightsSentences, ForecastsByStatus) {
  BookProgress p;
  // The values agree with each other: 20 June is 12 days after kToday, and 300,000 ms a day is the
  // 5 min in the text.
  p.forecast = {ForecastStatus::onTrack, LocalDate{2024, 6, 20}, 12, 300'000, PaceBasis::last7Days};
  EXPECT_EQ(InsightsCopy::forecast(p, kToday),
            "At your pace over the last 7 days, 5 min a day, you finish around Thu 20 Jun.");
  p.forecast = BookForecast::constant(ForecastStatus::stalled);
  EXPECT_EQ(InsightsCopy::forecast(p, kToday), "No finish date yet: you have not played it in the last 30 days.");
  p.forecast = BookForecast::constant(ForecastStatus::finished);
  // Built in local time, so its local calendar day is 5 June wherever the test runs. That is three
  // days before kToday, hence the bare weekday.
  p.finishedAt = QDateTime(QDate(2024, 6, 5), QTime(10, 0), Qt::LocalTime);
  EXPECT_EQ(InsightsCopy::forecast(p, kToday), "Finished Wednesday.");
  // The forecast still says finished and the finish time is still set, so this checks that removal
  // takes precedence over both.
  p.deleted = true;
  EXPECT_EQ(InsightsCopy::forecast(p, kToday), "Removed from your library. Its listening still counts in your totals.");
  EXPECT_EQ(InsightsCopy::forecast(std::nullopt, kToday), "");
}

// Fills in just what the summary checks need. The period starts on 3 March whatever the range, and
// that date surfaces in the all-time sentence as "since 3 Mar". An empty prev means there is no
// earlier period to compare with.
InsightsOverview overview(TimeRange range, qint64 listened, std::optional<qint64> prev) {
  InsightsOverview o;
  o.range = range;
  o.period = {{2024, 3, 3}, kToday};
  o.listened = {listened, prev};
  return o;
}

TEST(InsightsSentences, TheSummary) {
  const TimeRange week = TimeRange::last7Days();
  // The three matrices probe when a part of the day is named. Indexes below 24 are the hours of
  // the first row. Here the evening holds 30 of 60, so exactly half is enough.
  ActivityMatrix evening;
  evening.cellMs[19] = 30;  // exactly half in the evening
  evening.cellMs[8] = 15;
  evening.cellMs[13] = 15;
  // No part of the day reaches half of the 100, the largest being 40 in the morning, so the
  // summary leaves out the time-of-day sentence.
  ActivityMatrix spread;
  spread.cellMs[8] = 40, spread.cellMs[13] = 35, spread.cellMs[18] = 25;
  // 11 PM and 3 AM lie on either side of midnight yet count as one part of the day, "after 10 PM".
  // Split at midnight, each would hold half.
  ActivityMatrix late;
  late.cellMs[23] = 50, late.cellMs[3] = 50;
  struct Case {
    QString got, want;
  };
  const qint64 h = 3'600'000, m = 60'000;
  // The first argument is the number of books, and 1000 reads as "1000 or more". With nothing
  // played, the advice depends on the range: a week points to a longer range, 12 months to all
  // time. The changes follow from the overview: 200 min less 155 min is 45 min more, while a gap
  // of 59 s counts as about the same. A null matrix drops the time-of-day sentence.
  const Case cases[] = {
      {InsightsCopy::summary(0, nullptr, overview(TimeRange::all(), 0, {}), TimeRange::all(), kToday), "Nothing has played yet."},
      {InsightsCopy::summary(0, nullptr, overview(TimeRange::last12Months(), 0, 0), TimeRange::last12Months(), kToday),
       "Nothing played in the last 12 months. All time shows your earlier listening."},
      {InsightsCopy::summary(0, nullptr, overview(week, 0, 5), week, kToday),
       "Nothing played in the last 7 days. A longer range shows your earlier listening."},
      {InsightsCopy::summary(2, &evening, overview(week, 3 * h + 20 * m, 2 * h + 35 * m), week, kToday),
       "You listened 3 hr 20 min across 2 books in the last 7 days, 45 min more than the 7 days before. Most of it in the evening."},
      {InsightsCopy::summary(1000, &spread, overview(week, h, h - 59'000), week, kToday),
       "You listened 1 hr across 1000 or more books in the last 7 days, about the same as the 7 days before."},
      {InsightsCopy::summary(1, &late, overview(week, h + m, h), week, kToday),
       "You listened 1 hr 1 min across 1 book in the last 7 days, 1 min more than the 7 days before. Most of it after 10 PM."},
      {InsightsCopy::summary(3, nullptr, overview(TimeRange::all(), h, {}), TimeRange::all(), kToday),
       "You have listened 1 hr across 3 books since 3 Mar."},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got.toStdString(), c.want.toStdString());
  EXPECT_EQ(InsightsCopy::compareNote(week, std::nullopt, kToday), "Compared with the 7 days before");
  // The date is the first day of listening. The all-time note uses it when it is known and has a
  // fallback when it is not.
  EXPECT_EQ(InsightsCopy::compareNote(TimeRange::all(), LocalDate{2024, 3, 3}, kToday), "Everything since 3 Mar");
  EXPECT_EQ(InsightsCopy::compareNote(TimeRange::all(), std::nullopt, kToday), "Everything you have listened to");
}

TEST(InsightsSentences, EveryCardText) {
  const TimeRange week = TimeRange::last7Days(), all = TimeRange::all();
  // The shares are deliberately not derivable from the durations: 5,400,000 of 5,460,000 ms would
  // be 99%, but the text says 36%, so it takes the share stored in the entry.
  insights::GenreMix mix{week, {{QStringLiteral("Classics"), 5'400'000, 0.36, 3}, {std::nullopt, 60'000, 0.1, 1}}, Readiness::ready};
  insights::BookBreakdown one{week, {{"a", "Alpha", std::nullopt, false, 600'000, 1.0}}, 600'000};
  insights::BookBreakdown none{all, {}, 0};
  insights::BookInsights rated;
  // The average is set by hand over default checkpoints, which shows that the sentence prints the
  // stored score, with one decimal, and does not work it out.
  rated.checkpoints.resize(3);
  rated.avgSelfScore = 4.0;
  ActivityMatrix sunday;
  // Weekdays run from 1 for Monday to 7 for Sunday, and the rows begin at weekStart. Row 0 is
  // therefore Sunday here; with a Monday start the same cell would name another day.
  sunday.weekStart = 7;
  sunday.cellMs[21] = 1000;  // row 0 of a week from Sunday, 9 PM
  // The fields are the start, the days covered, the listening and read along times, the words and
  // the estimated words. 320 min over 7 days is 45.7, which gives the 46 min a day in the semantic
  // text.
  const DayBucket week3Jun{{2024, 6, 3}, 7, 320 * 60'000, 40 * 60'000, 12'400, 3'100};
  // Lies in the year before kToday, so its labels carry the year, while the March 2024 bucket in
  // the table shows just "Mar".
  const DayBucket march{{2023, 3, 1}, 31, 60'000, 0, 0, 0};
  struct Case {
    QString got, want;
  };
  // For sessions the arguments are how many went back, the first date, how many are shown, today
  // and the total: 80 of 100 adds "Showing the last 80", 12 of 12 adds nothing. For pauses the
  // counts are divided by the hours listened: 5 pauses and 2 rewinds in 2 hours make 2.5 and 1.
  // Zero listening returns the placeholder before such a division matters, and a most-rewound
  // session with 0 rewinds is not mentioned.
  const Case cases[] = {
      {InsightsCopy::headlineLabel(week), "Headline numbers for the last 7 days"},
      {InsightsCopy::genreName(QStringLiteral("  ")), "No genre"},
      {InsightsCopy::genres(mix), "Classics leads with 1 hr 30 min, 36% of your listening."},
      {InsightsCopy::genresSparse(QStringLiteral("Classics")), "Shows once you listen to books in two genres. So far: Classics."},
      {InsightsCopy::genresSparse(std::nullopt), "Shows once you listen to books in two genres."},
      {InsightsCopy::booksTitle(all), "Books"},
      {InsightsCopy::booksTitle(week), "Books in the last 7 days"},
      {InsightsCopy::books(one), "Alpha is the only book."},
      {InsightsCopy::books(none), "Books you listen to show up here."},
      {InsightsCopy::nothingIn(all), "Nothing recorded yet."},
      {InsightsCopy::nothingIn(TimeRange::custom({2024, 1, 1}, {2024, 2, 1})), "No listening in this period."},
      {InsightsCopy::noBooksIn(TimeRange::last30Days()), "No books played in the last 30 days. A longer range lists more."},
      {InsightsCopy::allBooksMeta(none), "Back to the dashboard"},
      {InsightsCopy::allBooksMeta(one), "10 min across 1 book"},
      {InsightsCopy::showAllBooks(13), "Show all 13 books"},
      {InsightsCopy::showAllCheckpoints(1200), "Show all 1,200"},
      {InsightsCopy::checkpoints(rated), "3 checkpoints, average 4.0 of 5."},
      {InsightsCopy::checkpoints(insights::BookInsights{}), "Coming soon"},
      {*InsightsCopy::wordsEstimated(100, 500), "100 of them estimated"},
      {*InsightsCopy::wordsEstimated(500, 500), "All estimated from listening time"},
      {*InsightsCopy::durationChange({5 * 60'000, 0}, week), "None in the 7 days before"},
      {*InsightsCopy::durationChange({60'000, 30'000}, week), "About the same as the 7 days before"},
      {*InsightsCopy::durationChange({60'000, 30 * 60'000}, week), "29 min less than the 7 days before"},
      {InsightsCopy::streakNote(3, 0), "No run going right now"},
      {InsightsCopy::streakLabel(3, 12), "Current run 3 days, best 12 days"},
      {InsightsCopy::timeLeft(190 * 60'000), "3 hr 10 min left"},
      {InsightsCopy::timeLeftSentence(30'000), "Under a minute left."},
      {InsightsCopy::timeLeftSentence(190 * 60'000), "3 hr 10 min left."},
      {InsightsCopy::listened(0.45), "45% listened"},
      {InsightsCopy::youAreHere(0.45), "You are here, 45%"},
      {InsightsCopy::sessionTip(60 * 60'000, 0.1, 0.25), "1 hr, 10% to 25%"},
      {InsightsCopy::pausesTip(1, 2), "1 pause, 2 rewinds"},
      {InsightsCopy::needs(3), "Shows after 5 sessions. 3 so far."},
      {InsightsCopy::sessionsSince(QDateTime(QDate(2024, 6, 3), QTime(9, 0)), kToday), "Since Mon 3 Jun"},
      {InsightsCopy::sessions(1, QDateTime(QDate(2024, 6, 3), QTime(9, 0)), 12, kToday, 12),
       "Each bar is one session, from where you started to where you stopped. 12 sessions since Mon 3 Jun. One went back to "
       "listen again."},
      {InsightsCopy::sessions(3, std::nullopt, 80, kToday, 100),
       "Each bar is one session, from where you started to where you stopped. 100 sessions. 3 went back to listen again. "
       "Showing the last 80."},
      {InsightsCopy::pauses(0, InsightsCopy::MostRewound{QDateTime(), 4}, 5, 5, kToday),
       "Pauses and rewinds per session show up here."},
      {InsightsCopy::pauses(2 * 3'600'000, InsightsCopy::MostRewound{QDateTime(QDate(2024, 6, 4), QTime(9, 0)), 4}, 5, 2, kToday),
       "2.5 pauses and 1 rewind per hour of listening. Most rewinds in one session: 4, on Tue 4 Jun."},
      {InsightsCopy::pauses(3'600'000, InsightsCopy::MostRewound{QDateTime(QDate(2024, 6, 4), QTime(9, 0)), 0}, 1, 0, kToday),
       "1 pause and 0 rewinds per hour of listening."},
      {InsightsCopy::bucketDetail(week3Jun, SeriesGrain::week, kToday),
       "Week from 3 Jun, 5 hr 20 min in total, read along 40 min, 12,400 words (3,100 estimated)"},
      {InsightsCopy::dayBucketTick(week3Jun, SeriesGrain::week, kToday), "3 Jun"},
      {InsightsCopy::dayBucketTick(march, SeriesGrain::month, kToday), "Mar 2023"},
      {InsightsCopy::dayBucketTick({{2024, 3, 1}, 31}, SeriesGrain::month, kToday), "Mar"},
      {InsightsCopy::dayBucketName(march, SeriesGrain::month, kToday), "March 2023"},
      {InsightsCopy::whenYouListen(sunday), "You listen most on Sundays around 9 PM."},
      {InsightsCopy::whenYouListen(ActivityMatrix{}), "Your busiest hours and days show up here."},
      {InsightsCopy::whenSemantic(sunday, week),
       "Heatmap of listening by weekday and hour of day, the last 7 days. You listen most on Sundays around 9 PM."},
      {InsightsCopy::minutesSemantic({week3Jun}, SeriesGrain::week, 7, TimeRange::last12Months(), kToday),
       "Bar chart of minutes listened, the last 12 months, one bar per week, average minutes a day. 46 min a day on average. "
       "Busiest week: from 3 Jun, 46 min a day."},
      {Fmt::rate(1.04), "1"},
      {Fmt::rate(0), "0"},
      {Fmt::monthShortYear({2024, 3, 1}), "Mar 2024"},
      {Fmt::day({2023, 6, 3}, kToday), "Sat 3 Jun 2023"},
  };
  // The optional texts in the table are dereferenced, which is valid only for inputs that yield a
  // text. The inputs that yield none are checked separately below.
  for (const Case& c : cases) EXPECT_EQ(c.got.toStdString(), c.want.toStdString());
  // No estimated words means no note, rather than a note saying 0.
  EXPECT_FALSE(InsightsCopy::wordsEstimated(0, 500));
  EXPECT_FALSE(InsightsCopy::durationChange({5, std::nullopt}, week));
  EXPECT_FALSE(InsightsCopy::durationChange({5, 1}, all)) << "all time is compared with nothing";
}

TEST(InsightsSentences, ShortForecastsAndTheOrderOfTheLongOnes) {
  BookProgress p;
  // Without a basis the sentence drops the "over the last" part but keeps the daily amount and the
  // date.
  p.forecast = {ForecastStatus::onTrack, LocalDate{2024, 6, 20}, 12, 300'000, PaceBasis::none};
  EXPECT_EQ(InsightsCopy::forecast(p, kToday), "At 5 min a day you finish around Thu 20 Jun.");
  EXPECT_EQ(InsightsCopy::forecastShort(p, kToday), "Done around Thu 20 Jun");
  p.forecast.basis = PaceBasis::last30Days;
  EXPECT_EQ(InsightsCopy::forecast(p, kToday), "At your pace over the last 30 days, 5 min a day, you finish around Thu 20 Jun.");
  // On track but without a finish date there is nothing to promise, so both the long and the short
  // text are empty.
  p.forecast.finishDate.reset();
  EXPECT_EQ(InsightsCopy::forecast(p, kToday), "");
  EXPECT_EQ(InsightsCopy::forecastShort(p, kToday), "");
  // finishedAt is still unset, so the text stops at "Finished." The day appears once the time is
  // set below.
  p.forecast = BookForecast::constant(ForecastStatus::finished);
  EXPECT_EQ(InsightsCopy::forecast(p, kToday), "Finished.");
  EXPECT_EQ(InsightsCopy::forecastShort(p, kToday), "Finished");
  p.finishedAt = QDateTime(QDate(2024, 6, 7), QTime(10, 0), Qt::LocalTime);
  EXPECT_EQ(InsightsCopy::forecastShort(p, kToday), "Finished yesterday");
  // Here only the status says deleted and the flag is still false. That gives the shorter
  // sentence, without the remark about totals that the flag brings.
  p.forecast = BookForecast::constant(ForecastStatus::deleted);
  EXPECT_EQ(InsightsCopy::forecast(p, kToday), "Removed from your library.");
  EXPECT_EQ(InsightsCopy::forecastShort(p, kToday), "Removed");
  p.forecast = BookForecast::constant(ForecastStatus::stalled);
  EXPECT_EQ(InsightsCopy::forecastShort(p, kToday), "Not played in 30 days");
  // A removed book's entry wins over its forecast.
  p.deleted = true;
  EXPECT_EQ(InsightsCopy::forecastShort(p, kToday), "Removed");
  EXPECT_EQ(InsightsCopy::forecast(p, kToday), "Removed from your library. Its listening still counts in your totals.");
  EXPECT_EQ(InsightsCopy::forecastShort(std::nullopt, kToday), "");
  // The range words of every kind.
  EXPECT_EQ(rangeWords(TimeRangeKind::custom).previous, "the period before");
  EXPECT_EQ(rangeWords(TimeRangeKind::custom).tab, "Custom");
  EXPECT_EQ(rangeWords(TimeRangeKind::custom).label, "This period");
  EXPECT_EQ(rangeWords(TimeRangeKind::last12Months).label, "Last 12 months");
  // All time has no earlier period, in line with durationChange giving no text for that range even
  // when a previous value is passed.
  EXPECT_FALSE(rangeWords(TimeRangeKind::all).previous);
  EXPECT_EQ(rangeWords(TimeRangeKind::all).phrase, "all your listening");
}

TEST(DayBuckets, GrainsAndAPartialFirstWeek) {
  // Both limits are inclusive: 31 days still get a bar per day and 400 days a bar per week. One
  // day more moves to the next coarser grain.
  EXPECT_EQ(grainFor(7), SeriesGrain::day);
  EXPECT_EQ(grainFor(31), SeriesGrain::day);
  EXPECT_EQ(grainFor(32), SeriesGrain::week);
  EXPECT_EQ(grainFor(400), SeriesGrain::week);
  EXPECT_EQ(grainFor(401), SeriesGrain::month);
  // From Wednesday 5 June with weeks from Monday: 5 days, then a full week.
  std::vector<DailyPoint> points;
  // Twelve days, 5 to 16 June: 50 min on the first and 10 min on each of the others, so an average
  // over the wrong number of days would show.
  for (int i = 0; i < 12; ++i) points.push_back({LocalDate{2024, 6, 5}.addDays(i), i == 0 ? 50 * 60'000 : 10 * 60'000});
  const std::vector<DayBucket> weeks = bucketDays(points, SeriesGrain::week, 1);
  // Stops the test here if the count is wrong, because the checks below index both buckets.
  ASSERT_EQ(weeks.size(), 2u);
  // A partial week starts at its first day of data, not at the Monday before it, 3 June.
  EXPECT_EQ(weeks[0].start, (LocalDate{2024, 6, 5}));
  EXPECT_EQ(weeks[0].days, 5);
  // 50 plus four times 10 is 90 min, over the 5 days present: 18. Dividing by a full week would
  // give about 12.9 and understate the partial one.
  EXPECT_DOUBLE_EQ(weeks[0].minutesPerDay(), 18.0);
  EXPECT_EQ(weeks[1].days, 7);
  // Equal peaks keep the earlier bucket.
  std::vector<DayBucket> tie = {{{2024, 6, 1}, 1, 600'000}, {{2024, 6, 2}, 1, 600'000}};
  EXPECT_EQ(peakBucket(tie)->start, (LocalDate{2024, 6, 1}));
  // 20 min over 2 days average 10 min, and the tie names 1 June, the same day that peakBucket
  // picks.
  EXPECT_EQ(InsightsCopy::minutesPerDay(tie, SeriesGrain::day, 2, kToday),
            "10 min a day on average. Longest day: Sat 1 Jun, 10 min.");
  // A day of seconds: the sentence still starts with a capital.
  const std::vector<DayBucket> seconds = {{{2024, 6, 8}, 1, 20'000}};
  EXPECT_EQ(InsightsCopy::minutesPerDay(seconds, SeriesGrain::day, 30, kToday),
            "Under a minute a day on average. Longest day: Sat 8 Jun, under a minute.");
}

TEST(ChartScales, NiceTopsAndSpreadLabels) {
  struct Case {
    double max, minTop;
    std::optional<double> unit;
    std::vector<double> ticks;
  };
  // The top tick is the first step at or above the maximum: 45 goes to 60, while 300 stays at 300.
  // minTop keeps an all-zero chart from having no height. With a unit of 60 the steps are even
  // parts or multiples of an hour: 60 fits steps of 20, 61 moves to steps of 30 and a top of 90,
  // and 130 takes whole hours.
  const Case cases[] = {
      {45, 1, {}, {0, 20, 40, 60}},  {0, 1, {}, {0, 0.5, 1}},          {7, 3, {}, {0, 2.5, 5, 7.5}},
      {300, 1, {}, {0, 100, 200, 300}}, {60, 1, 60, {0, 20, 40, 60}}, {61, 1, 60, {0, 30, 60, 90}},
      {130, 1, 60, {0, 60, 120, 180}},
  };
  for (const Case& c : cases) {
    const NiceScale s = NiceScale::inUnits(c.max, c.minTop, c.unit);
    // The sizes must match before the loop, which reads s.ticks at each expected index.
    ASSERT_EQ(s.ticks.size(), c.ticks.size()) << c.max;
    for (size_t i = 0; i < c.ticks.size(); ++i) EXPECT_NEAR(s.ticks[i], c.ticks[i], 1e-9) << c.max;
    EXPECT_NEAR(s.top, c.ticks.back(), 1e-9);
  }
  // The first and last index are always labelled and the rest are rounded to whole positions: 29 /
  // 3 steps by 9.67, giving 0, 10, 19 and 29.
  EXPECT_EQ(spreadTicks(30, 4), (std::vector<int>{0, 10, 19, 29}));
  EXPECT_EQ(spreadTicks(7, 7), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(spreadTicks(0, 4).empty());
}

TEST(ChartColours, TheBrandRampAndHeatLevels) {
  // Leaves out alpha. The fallback checks below use a second helper that includes it.
  const auto hex = [](const QColor& c) { return c.name().toUpper(); };
  // On a light surface the ramp darkens with the level and ends at the accent itself.
  const BrandRamp light = ChartStyle::brandRamp(QColor("#6F3825"), QColor("#EFE9DE"), false);
  const char* lightRamp[] = {"#BEA086", "#AD836B", "#9B6851", "#864E3A", "#6F3825"};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(hex(light.ramp[i]), lightRamp[i]);
  EXPECT_EQ(hex(light.neutral), "#A49D95");
  EXPECT_EQ(hex(light.empty), "#E0D8CE");
  // On a dark surface the ramp lightens with the level, and the accent sits in the middle, at
  // index 2, with two lighter steps above it.
  const BrandRamp dark = ChartStyle::brandRamp(QColor("#C98A6A"), QColor("#252320"), true);
  const char* darkRamp[] = {"#724A38", "#9D6951", "#C98A6A", "#DCAC8B", "#ECCAAB"};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(hex(dark.ramp[i]), darkRamp[i]);
  EXPECT_EQ(hex(dark.neutral), "#6E6862");
  EXPECT_EQ(hex(dark.empty), "#33302C");
  // Negative input must give a real root; a plain power of 1/3 would give NaN.
  EXPECT_EQ(OkLch::cbrt(-8), -2);

  // rampAt takes a level from 0 to 5: 0 is the empty colour, level n is ramp[n - 1], fractions
  // blend the two neighbours, and values outside are clamped to the ends.
  ChartStyle style = ChartStyle::fallback(desktoptheme::VnPalette::light());
  EXPECT_EQ(style.rampAt(0), style.empty);
  EXPECT_EQ(style.rampAt(-1), style.empty);
  EXPECT_EQ(style.rampAt(7), style.ramp[4]);
  EXPECT_EQ(style.rampAt(5), style.ramp[4]);
  EXPECT_NEAR(style.rampAt(0.5).greenF(), (style.empty.greenF() + style.ramp[0].greenF()) / 2, 1e-3)
      << "halfway between the empty colour and the first";
  EXPECT_EQ(style.rampAt(1), style.ramp[0]);
  // Level 2.5 lies between level 2, ramp[1], and level 3, ramp[2], so the indexes are one lower
  // than the levels.
  EXPECT_NEAR(style.rampAt(2.5).redF(), (style.ramp[1].redF() + style.ramp[2].redF()) / 2, 1e-3);
  // The fallback: the palette's slots, and a ramp from the card surface to the accent.
  const auto name = [](const QColor& c) { return c.name(QColor::HexArgb).toUpper().toStdString(); };
  EXPECT_EQ(name(style.surface), "#FFEFE9DE");
  EXPECT_EQ(name(style.accent), "#FF6F3825");
  EXPECT_EQ(name(style.accentStrong), "#FF64210A");
  EXPECT_EQ(name(style.neutral), "#FF8E8B82");
  EXPECT_EQ(name(style.empty), "#FFE8E0D2");
  EXPECT_EQ(name(style.ink), "#FF141413");
  EXPECT_EQ(style.tooltipFill, style.ink);
  // The tolerance leaves room for alpha stored in 8 bits: 0.08 becomes 20/255, or 0.0784.
  EXPECT_NEAR(style.grid.alphaF(), 0.08, 0.003);
  EXPECT_NEAR(style.guide.alphaF(), 0.45, 0.003);
  EXPECT_EQ(name(style.ramp[4]), "#FF6F3825");
  // The fallback mixes each channel linearly, 25% of the way from surface to accent here and 42%
  // for the next step. With the same two colours brandRamp gives other steps: red starts at 207
  // here but at 190 there.
  EXPECT_NEAR(style.ramp[0].redF(), style.surface.redF() + (style.accent.redF() - style.surface.redF()) * 0.25, 1e-3);
  EXPECT_NEAR(style.ramp[1].greenF(), style.surface.greenF() + (style.accent.greenF() - style.surface.greenF()) * 0.42, 1e-3);
  EXPECT_EQ(style.axisLabel.size, 12);
  EXPECT_EQ(style.axisLabel.weight, 400);
  EXPECT_EQ(name(style.axisLabel.color), "#FF5F5D57");
  EXPECT_EQ(style.ruleLabel.weight, 500);
  EXPECT_EQ(style.tooltipTitle.size, 14);
  EXPECT_EQ(name(style.tooltipTitle.color), "#FFFAF9F5");
  EXPECT_EQ(style.tooltipBody.lineHeight, 1.3);
  EXPECT_NEAR(kChartMotion.staggerFraction(), 1.0 / 3, 1e-12);
  EXPECT_NEAR(kChartMotion.heatWindow(), 320.0 / 820, 1e-12);
  // Oklab corners: white is lightness 1 and no chroma; a blue (b below 0) lies past 180 degrees.
  const OkLch white = OkLch::of(Qt::white);
  EXPECT_NEAR(white.lightness, 1, 1e-6);
  EXPECT_NEAR(white.chroma, 0, 1e-4);
  // Hue is expected on a 0 to 360 scale. A raw arctangent would give a negative angle for this
  // blue.
  EXPECT_GT(OkLch::of(QColor(40, 60, 200)).hue, 180);
  // So much chroma at this lightness is outside what sRGB can show, so the conversion has to bring
  // each channel back into 0 to 1 and keep the colour opaque.
  const QColor outside = OkLch{0.9, 0.4, 150}.toColor();
  EXPECT_EQ(outside.alphaF(), 1);
  for (double c : {outside.redF(), outside.greenF(), outside.blueF()}) EXPECT_TRUE(c >= 0 && c <= 1);
  EXPECT_EQ(OkLch::cbrt(1), 1);
  EXPECT_EQ(OkLch::cbrt(0), 0);
  // The ends must be exact, so that an animation starts at nothing and settles on its final value.
  EXPECT_EQ(ChartMotion::curve(0), 0);
  EXPECT_EQ(ChartMotion::curve(1), 1);
  EXPECT_GT(ChartMotion::curve(0.5), 0.8) << "eases out: most of the way by half time";
}

}  // namespace
}  // namespace vn::insightsscreen

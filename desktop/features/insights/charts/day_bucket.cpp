// Daily series buckets.
#include "desktop/features/insights/charts/day_bucket.h"

#include <cmath>

namespace vn::insightsscreen {

namespace {

// Up to this many daily points a bar per day, up to the second a bar per week.
constexpr size_t kMostDays = 31;
constexpr size_t kMostWeeks = 400;
constexpr double kBucketMinuteMs = 60'000.0;

}  // namespace

// Rounds to the nearest millisecond: 200 ms over 3 days gives 67. A bucket without days gives 0
// instead of dividing by zero.
qint64 DayBucket::msPerDay() const { return days == 0 ? 0 : std::llround(static_cast<double>(listenedMs) / days); }
double DayBucket::minutesPerDay() const {
  return days == 0 ? 0.0 : static_cast<double>(listenedMs) / kBucketMinuteMs / static_cast<double>(days);
}

SeriesGrain grainFor(size_t points) {
  if (points <= kMostDays) return SeriesGrain::day;
  if (points <= kMostWeeks) return SeriesGrain::week;
  return SeriesGrain::month;
}

// Groups neighbouring points, so the points must come in date order: a period that returns after
// another one opens a second bucket.
std::vector<DayBucket> bucketDays(const std::vector<insights::DailyPoint>& points, SeriesGrain grain, int weekStart) {
  std::vector<DayBucket> out;
  std::optional<LocalDate> key;
  for (const insights::DailyPoint& p : points) {
    const LocalDate k = grain == SeriesGrain::month ? p.date.startOfMonth()
                        : grain == SeriesGrain::week ? p.date.startOfWeek(weekStart)
                                                     : p.date;
    if (!key || *key != k) {
      key = k;
      // The start is the first point's own date, not the key: a weekly series that begins on a
      // Wednesday has a first bucket starting that Wednesday.
      out.push_back(DayBucket{p.date});
    }
    DayBucket& b = out.back();
    // Counts points, so a month cut to 10 points is averaged over 10 days.
    ++b.days;
    b.listenedMs += p.listenedMs;
    b.readAlongMs += p.readAlongMs;
    b.wordsRead += p.wordsRead;
    b.estimatedWords += p.estimatedWords;
  }
  return out;
}

std::optional<size_t> peakIndex(const std::vector<DayBucket>& buckets) {
  std::optional<size_t> peak;
  for (size_t i = 0; i < buckets.size(); ++i) {
    if (buckets[i].listenedMs < 1) continue;
    // Compares averages, not totals: 60 minutes over 2 days beats 140 minutes over 7.
    if (!peak || buckets[i].minutesPerDay() > buckets[*peak].minutesPerDay()) peak = i;
  }
  return peak;
}

std::optional<DayBucket> peakBucket(const std::vector<DayBucket>& buckets) {
  const auto i = peakIndex(buckets);
  return i ? std::optional<DayBucket>(buckets[*i]) : std::nullopt;
}

}  // namespace vn::insightsscreen

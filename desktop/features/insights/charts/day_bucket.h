// One bar of a daily series: the days, weeks or months that the insights
// charts and key figures bucket a range's daily points into.
#pragma once

#include "shared/features/insights/insights_queries_period.h"

#include <optional>
#include <vector>

namespace vn::insightsscreen {

using insights::LocalDate;

enum class SeriesGrain { day, week, month };

struct DayBucket {
  LocalDate start;
  qint64 days = 0;
  qint64 listenedMs = 0;
  qint64 readAlongMs = 0;
  qint64 wordsRead = 0;
  qint64 estimatedWords = 0;
  qint64 msPerDay() const;
  double minutesPerDay() const;
  bool operator==(const DayBucket&) const = default;
};

// Up to 31 points a bar per day, up to 400 a bar per week, else per month.
SeriesGrain grainFor(size_t points);
std::vector<DayBucket> bucketDays(const std::vector<insights::DailyPoint>& points, SeriesGrain grain, int weekStart);
// The bucket with the most minutes a day among those with listening; ties keep the earlier.
std::optional<size_t> peakIndex(const std::vector<DayBucket>& buckets);
std::optional<DayBucket> peakBucket(const std::vector<DayBucket>& buckets);

}  // namespace vn::insightsscreen

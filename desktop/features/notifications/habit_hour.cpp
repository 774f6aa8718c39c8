// The habit hour's histogram and the reminder time it gives.
#include "desktop/features/notifications/habit_hour.h"

#include "shared/core/notifications/quiet_hours.h"

#include <algorithm>
#include <array>

namespace vn::notifications {

namespace {

// Counts session starts per local hour, apart for weekdays and weekends, and picks the peak.
// nextReminder infers anew for each day it tries, since the kind of day can change along the way.
// Hours run from 0 to 23, and a chosen hour must lie in that range because it goes straight into
// QTime.
constexpr int kHours = 24;
using Histogram = std::array<int, kHours>;

bool isWeekend(const QDate& day) { return day.dayOfWeek() >= Qt::Saturday; }

}  // namespace

int HabitHour::infer(const std::vector<QDateTime>& starts, bool weekend) {
  Histogram weekdays{};
  Histogram weekends{};
  for (const QDateTime& start : starts) {
    const QDateTime local = start.toLocalTime();
    (isWeekend(local.date()) ? weekends : weekdays)[static_cast<size_t>(local.time().hour())]++;
  }
  if (static_cast<int>(starts.size()) < kFewestStarts) return weekend ? kWeekendFallback : kWeekdayFallback;
  const Histogram& matching = weekend ? weekends : weekdays;
  int matchingCount = 0;
  for (int c : matching) matchingCount += c;
  Histogram counts = matching;
  if (matchingCount < kFewestOfDayType) {
    for (int i = 0; i < kHours; ++i) counts[static_cast<size_t>(i)] = weekdays[static_cast<size_t>(i)] + weekends[static_cast<size_t>(i)];
  }
  // Wraps round midnight: hour -1 reads 23 and hour 24 reads 0.
  auto count = [&counts](int i) { return counts[static_cast<size_t>((i + kHours) % kHours)]; };
  int best = 0;
  double bestScore = -1;
  for (int i = 0; i < kHours; ++i) {
    const double score = 2.0 * count(i) + count(i - 1) + count(i + 1) + 0.01 * count(i);
    // Strictly greater keeps the earlier hour on a tie: 3 starts at 20 and 3 at 21 both score 6 +
    // 3 + 0.03, so 20 wins.
    if (score > bestScore) {
      bestScore = score;
      best = i;
    }
  }
  return best;
}

QDateTime HabitHour::nextReminder(const QDate& day, std::optional<int> hour, int quietStart, int quietEnd,
                                  const std::vector<QDateTime>& starts) {
  const QDateTime midnight = day.startOfDay();
  for (int i = 0; i <= 7; ++i) {
    const QDate d = day.addDays(i);
    const int h = hour ? *hour : infer(starts, isWeekend(d));
    QDateTime t(d, QTime(h, 0));
    if (!hour) t = t.addSecs(-30 * 60);
    const int at = t.time().hour();
    if (isQuietHour(at, quietStart, quietEnd)) {
      // With quiet hours from 22 to 7, 6:00 moves to 7:00 and 23:00 moves back to 21:30 of the
      // same day.
      t = at < quietEnd ? QDateTime(d, QTime(quietEnd, 0)) : QDateTime(d, QTime(std::clamp(quietStart - 1, 0, 23), 30));
    }
    if (t > midnight) return t;
  }
  return midnight.addDays(1);
}

}  // namespace vn::notifications

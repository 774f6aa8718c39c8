// HabitHour: the hour the user usually starts listening, read from the starts
// of recent sessions, and the next reading-reminder time it gives (or the
// hour the user chose), moved out of the quiet hours.
#pragma once

#include <QDate>
#include <QDateTime>

#include <optional>
#include <vector>

namespace vn::notifications {

struct HabitHour {
  static constexpr int kWeekendFallback = 15;
  static constexpr int kWeekdayFallback = 18;
  static constexpr int kFewestStarts = 5;
  static constexpr int kFewestOfDayType = 4;

  // The first of the eight days from `day` (its local midnight) on whose
  // reminder time comes after that midnight: the chosen `hour`, or the
  // inferred hour less 30 minutes; a time in the quiet hours moves to their
  // end when it falls before it, otherwise to half past the hour before they
  // start. The next midnight when none does.
  static QDateTime nextReminder(const QDate& day, std::optional<int> hour, int quietStart, int quietEnd,
                                const std::vector<QDateTime>& starts);
  // The smoothed busiest local start hour of weekends or weekdays (both
  // together when that kind of day has fewer than 4 starts); 15 at weekends
  // and 18 on weekdays with fewer than 5 starts in all.
  static int infer(const std::vector<QDateTime>& starts, bool weekend);
};

}  // namespace vn::notifications

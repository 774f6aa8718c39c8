// The user's quiet hours: whole local hours in which nothing is pushed.
#pragma once

namespace vn::notifications {

inline constexpr int kDefaultQuietStart = 22;
inline constexpr int kDefaultQuietEnd = 8;

// Start ≤ hour < end, or across midnight when end < start; equal hours are
// never quiet.
constexpr bool isQuietHour(int hour, int quietStart, int quietEnd) {
  if (quietStart == quietEnd) return false;
  if (quietStart < quietEnd) return hour >= quietStart && hour < quietEnd;
  return hour >= quietStart || hour < quietEnd;
}

}  // namespace vn::notifications

// Sets the process's local time zone (TZ) for the life of the object and puts
// the previous one back afterwards. POSIX rule strings need no zone files:
// "CET-1CEST,M3.5.0,M10.5.0/3" is central Europe with its summer time.
// Header-only.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace vn::test {

// Central European time: summer time from the last Sunday of March, 02:00
// (clocks jump to 03:00) to the last Sunday of October, 03:00 (back to 02:00).
inline constexpr char kBerlinTz[] = "CET-1CEST,M3.5.0,M10.5.0/3";
// A zone without summer time, eleven hours ahead of UTC on every date.
inline constexpr char kPlus11Tz[] = "<+11>-11";

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz) : had_(qEnvironmentVariableIsSet("TZ")), previous_(qgetenv("TZ")) {
    qputenv("TZ", tz);
    tzset();
  }
  ~ScopedTimeZone() {
    if (had_) {
      qputenv("TZ", previous_);
    } else {
      qunsetenv("TZ");
    }
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  bool had_;
  QByteArray previous_;
};

}  // namespace vn::test

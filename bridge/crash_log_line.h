// Formatting of crash-guard log lines and dump names, safe inside signal handlers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vn::bridge {

struct LocalTime {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// Calendar time of a Unix time shifted by a UTC offset (no time-zone lookup).
LocalTime civilTime(int64_t unixSeconds, int64_t utcOffsetSeconds, int millisecond);

// Buffer size for one line; a line longer than kLogLineBuffer - 1 bytes is dropped.
inline constexpr size_t kLogLineBuffer = 1400;

// "YYYY-MM-DD hh:mm:ss.mmm pid=P tid=T KIND text\r\n". Returns the length, or 0
// when the line does not fit.
size_t formatLogLine(char* buffer, const LocalTime& time, unsigned long pid, unsigned long tid, const char* kind,
                     const char* text);

// "crash_YYYYMMDD_hhmmss_P.dmp" into buffer; false when it does not fit.
bool formatDumpName(char* buffer, size_t capacity, const LocalTime& time, unsigned long pid);

// The Windows exception code that names the same fault as a signal, so crash
// lines read alike on every platform (0 for signals without one).
uint32_t exceptionCodeForSignal(int signal, int signalCode);

}  // namespace vn::bridge

// Crash-guard line and dump-name formatting.
#include "bridge/crash_log_line.h"

#include <csignal>

#include "bridge/fixed_text.h"

namespace vn::bridge {

// Turns a crash's raw facts into text and numbers: a Unix time becomes calendar fields, those
// fields become either a log line or a dump name, and a signal becomes an exception code. The date
// is worked out with integer arithmetic alone, without asking the C library for a time zone, and
// the text goes through FixedText into the caller's buffer. A LocalTime from civilTime feeds both
// formatters, which report text that did not fit through their return values.
LocalTime civilTime(int64_t unixSeconds, int64_t utcOffsetSeconds, int millisecond) {
  constexpr int64_t kDay = 86400;
  const int64_t t = unixSeconds + utcOffsetSeconds;
  int64_t days = t / kDay;
  int64_t secs = t % kDay;
  // Division truncates toward zero, so times before 1970 need a borrow from the day. For t = -1,
  // days 0 and secs -1 become -1 and 86399, which is 1969-12-31 23:59:59.
  if (secs < 0) {
    secs += kDay;
    days -= 1;
  }
  // Days since 1970-01-01 to a proleptic Gregorian date, counting eras of 400 years from 0000-03-01.
  const int64_t z = days + 719468;
  // Subtracting 146096 first makes the division round down for negative z, which keeps dayOfEra
  // within 0 to 146096.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t dayOfEra = z - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Months count from March, so the leap day falls at the end of the year. For 1970-01-01, z =
  // 719468 gives era 4, dayOfEra 135080, yearOfEra 369 and dayOfYear 306. The month index is then
  // 10, which means January, and the year is 369 + 1600 + 1.
  const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  LocalTime out;
  out.day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  out.month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  out.year = static_cast<int>(yearOfEra + era * 400 + (out.month <= 2 ? 1 : 0));
  out.hour = static_cast<int>(secs / 3600);
  out.minute = static_cast<int>(secs / 60 % 60);
  out.second = static_cast<int>(secs % 60);
  out.millisecond = millisecond;
  return out;
}

size_t formatLogLine(char* buffer, const LocalTime& time, unsigned long pid, unsigned long tid, const char* kind,
                     const char* text) {
  FixedText line(buffer, kLogLineBuffer);
  line.putUnsigned(static_cast<uint64_t>(time.year), 4).putChar('-');
  line.putUnsigned(static_cast<uint64_t>(time.month), 2).putChar('-');
  line.putUnsigned(static_cast<uint64_t>(time.day), 2).putChar(' ');
  line.putUnsigned(static_cast<uint64_t>(time.hour), 2).putChar(':');
  line.putUnsigned(static_cast<uint64_t>(time.minute), 2).putChar(':');
  line.putUnsigned(static_cast<uint64_t>(time.second), 2).putChar('.');
  line.putUnsigned(static_cast<uint64_t>(time.millisecond), 3);
  line.put(" pid=").putUnsigned(pid).put(" tid=").putUnsigned(tid);
  line.putChar(' ').put(kind).putChar(' ').put(text).put("\r\n");
  // The truncation flag stays set once raised, so this one test covers every put above. The buffer
  // still holds the cut text then, and only the 0 tells the caller to drop it.
  return line.truncated() ? 0 : line.size();
}

bool formatDumpName(char* buffer, size_t capacity, const LocalTime& time, unsigned long pid) {
  FixedText name(buffer, capacity);
  name.put("crash_");
  name.putUnsigned(static_cast<uint64_t>(time.year), 4);
  name.putUnsigned(static_cast<uint64_t>(time.month), 2);
  name.putUnsigned(static_cast<uint64_t>(time.day), 2).putChar('_');
  name.putUnsigned(static_cast<uint64_t>(time.hour), 2);
  name.putUnsigned(static_cast<uint64_t>(time.minute), 2);
  name.putUnsigned(static_cast<uint64_t>(time.second), 2).putChar('_');
  name.putUnsigned(pid).put(".dmp");
  return !name.truncated();
}

uint32_t exceptionCodeForSignal(int signal, int signalCode) {
  constexpr uint32_t kAccessViolation = 0xC0000005;
  constexpr uint32_t kInPageError = 0xC0000006;
  constexpr uint32_t kIllegalInstruction = 0xC000001D;
  constexpr uint32_t kIntDivideByZero = 0xC0000094;
  constexpr uint32_t kIntOverflow = 0xC0000095;
  constexpr uint32_t kFltDivideByZero = 0xC000008E;
  constexpr uint32_t kFltInexactResult = 0xC000008F;
  constexpr uint32_t kFltInvalidOperation = 0xC0000090;
  constexpr uint32_t kFltOverflow = 0xC0000091;
  constexpr uint32_t kFltUnderflow = 0xC0000093;
  switch (signal) {
    case SIGSEGV:
      return kAccessViolation;
    case SIGBUS:
      return kInPageError;
    case SIGILL:
      return kIllegalInstruction;
    case SIGFPE:
      switch (signalCode) {
        case FPE_INTOVF:
          return kIntOverflow;
        case FPE_FLTDIV:
          return kFltDivideByZero;
        case FPE_FLTRES:
          return kFltInexactResult;
        case FPE_FLTOVF:
          return kFltOverflow;
        case FPE_FLTUND:
          return kFltUnderflow;
        case FPE_FLTINV:
          return kFltInvalidOperation;
        // FPE_INTDIV lands here, as does any other SIGFPE code without a case of its own.
        default:
          return kIntDivideByZero;
      }
    default:
      return 0;
  }
}

}  // namespace vn::bridge

// The calendar values of the insights figures: a local date without time or
// zone, the period a screen asks for, and that period resolved to inclusive
// dates with the period before it; and the first day of the week of a locale.
#pragma once

#include <QLocale>
#include <QString>

#include <compare>
#include <memory>
#include <optional>

namespace vn::insights {

struct LocalDate {
  int year = 1970;
  int month = 1;
  int day = 1;

  // The date-time's own calendar fields (local for a local one).
  static LocalDate fromDateTime(const class QDateTime& dateTime);
  // "YYYY-MM-DD"; each part a decimal integer ("2024-1-5" is 2024-01-05).
  // Throws std::invalid_argument "Not a YYYY-MM-DD date: <text>" unless
  // there are exactly three parts.
  static LocalDate parse(const QString& text);
  QString iso() const;
  // 00:00 UTC of the date in Unix seconds: the wall clock of its midnight as if it were UTC.
  qint64 wallSeconds() const;
  static LocalDate fromWallSeconds(qint64 seconds);
  int weekday() const;  // 1 Monday .. 7 Sunday
  LocalDate addDays(qint64 n) const;
  LocalDate addMonths(int n) const;
  LocalDate startOfWeek(int firstWeekday) const;
  LocalDate startOfMonth() const { return {year, month, 1}; }
  qint64 daysUntil(const LocalDate& other) const;

  bool operator==(const LocalDate&) const = default;
  auto operator<=>(const LocalDate&) const = default;
};

enum class TimeRangeKind { last7Days, last30Days, last12Months, all, custom };
QString toString(TimeRangeKind kind);  // "TimeRangeKind.<name>"

struct TimeRange {
  TimeRangeKind kind = TimeRangeKind::last7Days;
  std::optional<LocalDate> start;  // custom only
  std::optional<LocalDate> end;

  static TimeRange last7Days() { return {TimeRangeKind::last7Days, {}, {}}; }
  static TimeRange last30Days() { return {TimeRangeKind::last30Days, {}, {}}; }
  static TimeRange last12Months() { return {TimeRangeKind::last12Months, {}, {}}; }
  static TimeRange all() { return {TimeRangeKind::all, {}, {}}; }
  static TimeRange custom(LocalDate start, LocalDate end) { return {TimeRangeKind::custom, start, end}; }
  // "TimeRange.last7Days", "TimeRange.custom(a..b)"
  QString toString() const;
  bool operator==(const TimeRange&) const = default;
};

struct ResolvedRange {
  LocalDate start;  // inclusive, never after end
  LocalDate end;
  std::shared_ptr<const ResolvedRange> previous;  // the comparison period; none for all time

  QString toString() const;  // "start..end"
  bool operator==(const ResolvedRange& other) const;
};

// `firstDay` is read only for all time.
ResolvedRange resolve(const TimeRange& range, std::optional<LocalDate> firstDay, const LocalDate& today);

// The first day of the week, 1 Monday .. 7 Sunday.
struct WeekStart {
  static int forLocale(const QLocale& locale);
  static int forLocaleTag(const QString& tag);
  static int forRegion(const QString& region);
};

}  // namespace vn::insights

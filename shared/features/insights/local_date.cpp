// Local dates, ranges and week starts.
#include "shared/features/insights/local_date.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <set>
#include <stdexcept>

namespace vn::insights {

namespace {

// Holds for each day here because wall seconds are counted as if in UTC, where no clock change
// shortens or lengthens a day.
constexpr qint64 kDaySeconds = 86'400;

QDate toQDate(const LocalDate& d) { return QDate(d.year, d.month, d.day); }
LocalDate fromQDate(const QDate& d) { return {d.year(), d.month(), d.day()}; }

// `part` is the piece to convert; `text` is the whole input, used only in the error message. An
// empty part throws too.
int readInt(const QString& part, const QString& text) {
  bool ok = false;
  const int value = part.toInt(&ok);
  if (!ok) throw std::invalid_argument(("Invalid number in date: " + text).toStdString());
  return value;
}

// The last n days ending with today, and the n days before them.
ResolvedRange trailing(const LocalDate& today, int n) {
  // Both ends count, hence 1 - n. With n = 7 and today 10 May the range is 4 to 10 May and the one
  // before it 27 April to 3 May.
  const LocalDate start = today.addDays(1 - n);
  const LocalDate previousEnd = start.addDays(-1);
  auto previous = std::make_shared<ResolvedRange>(ResolvedRange{previousEnd.addDays(1 - n), previousEnd, nullptr});
  return {start, today, previous};
}

}  // namespace

LocalDate LocalDate::fromDateTime(const QDateTime& dateTime) { return fromQDate(dateTime.date()); }

// A leading minus sign makes a fourth, empty part, so negative years are refused. The numbers are
// stored as read, without being checked against the calendar.
LocalDate LocalDate::parse(const QString& text) {
  const QStringList parts = text.split(QLatin1Char('-'));
  if (parts.size() != 3) throw std::invalid_argument(("Not a YYYY-MM-DD date: " + text).toStdString());
  return {readInt(parts[0], text), readInt(parts[1], text), readInt(parts[2], text)};
}

// The zero padding makes text order equal date order for years 0 to 9999.
QString LocalDate::iso() const {
  return QStringLiteral("%1-%2-%3")
      .arg(year, 4, 10, QLatin1Char('0'))
      .arg(month, 2, 10, QLatin1Char('0'))
      .arg(day, 2, 10, QLatin1Char('0'));
}

qint64 LocalDate::wallSeconds() const {
  return QDate(1970, 1, 1).daysTo(toQDate(*this)) * kDaySeconds;
}

LocalDate LocalDate::fromWallSeconds(qint64 seconds) {
  qint64 days = seconds / kDaySeconds;
  // Division truncates toward zero, so times before 1970 need one day less: -1 gives 0 days with
  // remainder -1, and becomes 31 December 1969.
  if (seconds % kDaySeconds < 0) --days;
  return fromQDate(QDate(1970, 1, 1).addDays(days));
}

int LocalDate::weekday() const { return toQDate(*this).dayOfWeek(); }

LocalDate LocalDate::addDays(qint64 n) const { return fromWallSeconds(wallSeconds() + n * kDaySeconds); }

// Counts months from year 0, then clamps the day to the length of the target month. 2024-03-31
// minus one month gives m = 24289, so year 2024, mod 1, and 2024-02-29.
LocalDate LocalDate::addMonths(int n) const {
  const int m = year * 12 + (month - 1) + n;
  int y = m / 12;
  int mod = m % 12;
  // A negative month count leaves a negative remainder; borrowing a year turns m = -1 into
  // December of year -1.
  if (mod < 0) {
    mod += 12;
    --y;
  }
  const int daysInMonth = QDate(y, mod + 1, 1).daysInMonth();
  return {y, mod + 1, std::min(day, daysInMonth)};
}

LocalDate LocalDate::startOfWeek(int firstWeekday) const {
  // The second modulo keeps the result in 0 to 6. Wednesday (3) with weeks from Sunday (7) gives
  // -4, then 3 days back.
  const int back = ((weekday() - firstWeekday) % 7 + 7) % 7;
  return addDays(-back);
}

// Negative when `other` is earlier. The count leaves out the first day, so an inclusive length is
// this plus one.
qint64 LocalDate::daysUntil(const LocalDate& other) const {
  return (other.wallSeconds() - wallSeconds()) / kDaySeconds;
}

QString toString(TimeRangeKind kind) {
  // Indexed by the enum value, so the names must stay in the order of TimeRangeKind.
  static const char* const names[] = {"last7Days", "last30Days", "last12Months", "all", "custom"};
  return QStringLiteral("TimeRangeKind.") + QLatin1String(names[static_cast<int>(kind)]);
}

QString TimeRange::toString() const {
  if (kind == TimeRangeKind::custom) {
    return QStringLiteral("TimeRange.custom(%1..%2)")
        .arg(start ? start->iso() : QString(), end ? end->iso() : QString());
  }
  return QStringLiteral("TimeRange.") + insights::toString(kind).mid(QStringLiteral("TimeRangeKind.").size());
}

QString ResolvedRange::toString() const { return start.iso() + QStringLiteral("..") + end.iso(); }

// Compares the previous period by its dates, since resolve() allocates a new one on each call and
// the pointers would differ. The recursion ends because resolve() gives a previous period no
// predecessor.
bool ResolvedRange::operator==(const ResolvedRange& other) const {
  if (start != other.start || end != other.end) return false;
  if (!previous || !other.previous) return !previous && !other.previous;
  return *previous == *other.previous;
}

ResolvedRange resolve(const TimeRange& range, std::optional<LocalDate> firstDay, const LocalDate& today) {
  switch (range.kind) {
    case TimeRangeKind::last7Days:
      return trailing(today, 7);
    case TimeRangeKind::last30Days:
      return trailing(today, 30);
    case TimeRangeKind::last12Months: {
      // For 2024-03-15 this yields 2023-03-16 to 2024-03-15, preceded by 2022-03-16 to 2023-03-15.
      const LocalDate start = today.addMonths(-12).addDays(1);
      const LocalDate previousEnd = start.addDays(-1);
      auto previous = std::make_shared<ResolvedRange>(ResolvedRange{start.addMonths(-12), previousEnd, nullptr});
      return {start, today, previous};
    }
    case TimeRangeKind::all: {
      LocalDate start = firstDay.value_or(today);
      // A first day after today would put start behind end; the range shrinks to today instead.
      if (today < start) start = today;
      return {start, today, nullptr};
    }
    case TimeRangeKind::custom: {
      // Nothing makes one today; the given dates, ordered, with the same length before them.
      LocalDate start = range.start.value_or(today);
      // Without an end the range is the single start day, and without either date it is today.
      LocalDate end = range.end.value_or(start);
      if (end < start) std::swap(start, end);
      // For 10 to 14 May the length is 5, and the period before is 5 to 9 May.
      const qint64 length = start.daysUntil(end) + 1;
      const LocalDate previousEnd = start.addDays(-1);
      auto previous =
          std::make_shared<ResolvedRange>(ResolvedRange{previousEnd.addDays(1 - length), previousEnd, nullptr});
      return {start, end, previous};
    }
  }
  return {today, today, nullptr};
}

int WeekStart::forLocale(const QLocale& locale) {
  // "de_DE", "en_US": the language code, then the territory code when there is one.
  QString tag = QLocale::languageToCode(locale.language());
  const QString territory = QLocale::territoryToCode(locale.territory());
  if (!territory.isEmpty() && locale.territory() != QLocale::AnyTerritory) tag += QLatin1Char('_') + territory;
  return forLocaleTag(tag);
}

// Takes the region from the tag, or else the usual region of the language: "zh-Hant-TW" passes
// over "Hant" and uses TW, "en" alone uses US, and "de" has no default and ends at Monday.
int WeekStart::forLocaleTag(const QString& tag) {
  static const QHash<QString, QString> defaults = {
      {"en", "US"}, {"ja", "JP"}, {"ko", "KR"}, {"he", "IL"}, {"hi", "IN"}, {"th", "TH"}, {"ar", "EG"},
      {"pt", "BR"}, {"id", "ID"}, {"fa", "IR"}, {"ur", "PK"}, {"bn", "BD"}, {"zh", "CN"}};
  const QStringList parts = tag.split(QRegularExpression(QStringLiteral("[-_]")));
  const QString language = parts.value(0).toLower();
  QString region;
  for (qsizetype i = 1; i < parts.size(); ++i) {
    if (parts[i].size() == 2 && parts[i] == parts[i].toUpper()) {
      region = parts[i];
      break;
    }
  }
  if (region.isEmpty()) region = defaults.value(language);
  return forRegion(region);
}

// Monday is the answer for an empty region and for one in neither list, apart from MV with Friday.
int WeekStart::forRegion(const QString& region) {
  static const std::set<QString> sunday = {
      "AG", "AS", "BD", "BR", "BS", "BT", "BW", "BZ", "CA", "CO", "DM", "DO", "ET", "GT", "GU", "HK", "HN", "ID", "IL",
      "IN", "JM", "JP", "KE", "KH", "KR", "LA", "MH", "MM", "MO", "MT", "MX", "MZ", "NI", "NP", "PA", "PE", "PH", "PK",
      "PR", "PT", "PY", "SA", "SG", "SV", "TH", "TT", "TW", "UM", "US", "VE", "VI", "WS", "YE", "ZA", "ZW"};
  static const std::set<QString> saturday = {"AE", "AF", "BH", "DJ", "DZ", "EG", "IQ", "IR",
                                             "JO", "KW", "LY", "OM", "QA", "SD", "SY"};
  if (region.isEmpty()) return 1;
  const QString upper = region.toUpper();
  if (sunday.count(upper)) return 7;
  if (saturday.count(upper)) return 6;
  if (upper == QLatin1String("MV")) return 5;
  return 1;
}

}  // namespace vn::insights

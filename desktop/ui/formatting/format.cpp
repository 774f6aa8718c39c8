// The formatting functions the desktop screens share.
#include "desktop/ui/formatting/format.h"

#include <cmath>
#include <cstdlib>

namespace vn::formatting {
namespace {

constexpr qint64 kMicrosPerSecond = 1'000'000;
// A double, so that dividing by it keeps the fraction formatLength rounds.
constexpr double kMicrosPerMinute = 60'000'000.0;
constexpr qint64 kMiB = 1'048'576;
constexpr qint64 kGiB = 1'073'741'824;

// Pads but never cuts: 5 gives "05", 123 stays "123".
QString twoDigits(qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

}  // namespace

// The sign comes from the microseconds, not the whole seconds, so minus half a second shows
// "-0:00". Minus 3725.5 seconds gives 1, 2 and 5, shown as "-1:02:05".
QString formatClock(Duration d) {
  const qint64 us = d.count();
  const qint64 total = std::llabs(us) / kMicrosPerSecond;
  const qint64 h = total / 3600;
  const qint64 m = (total / 60) % 60;
  const qint64 s = total % 60;
  const QString sign = us < 0 ? QStringLiteral("-") : QString();
  if (h == 0) return sign + QString::number(m) + u':' + twoDigits(s);
  return sign + QString::number(h) + u':' + twoDigits(m) + u':' + twoDigits(s);
}

QString formatLength(Duration d) {
  const qint64 seconds = d.count() / kMicrosPerSecond;  // truncates toward zero
  // Negative durations also end here, so minus 90 seconds shows "-90s".
  if (seconds < 60) return QString::number(seconds) + u's';
  // Rounds before splitting off hours, so 3599 seconds become 60 minutes and show "1h", never
  // "60m".
  const qint64 minutes = std::llround(static_cast<double>(d.count()) / kMicrosPerMinute);
  const qint64 h = minutes / 60;
  const qint64 r = minutes % 60;
  if (h == 0) return QString::number(r) + u'm';
  if (r == 0) return QString::number(h) + u'h';
  return QString::number(h) + QStringLiteral("h ") + QString::number(r) + u'm';
}

QString formatRemaining(Duration d) { return formatLength(d) + QStringLiteral(" left"); }

QString formatPercent(double fraction) {
  const double v = fraction * 100;
  // Tested after multiplying, so a product that overflows to infinity is caught before llround.
  if (!std::isfinite(v)) return QStringLiteral("0%");
  return QString::number(std::llround(v)) + u'%';
}

QString formatSpeed(double rate) {
  const double hundredths = rate * 100;
  if (!std::isfinite(hundredths)) return QStringLiteral("1×");
  const qint64 n = std::llround(hundredths);  // ties away from zero
  // Splitting the absolute value keeps the sign out of both halves; it returns below. 125 gives
  // "1.25", 150 gives "1.50" and then "1.5", 200 gives "2.00" and then "2".
  QString text = QString::number(std::llabs(n) / 100) + u'.' + twoDigits(std::llabs(n) % 100);
  while (text.endsWith(u'0')) text.chop(1);
  if (text.endsWith(u'.')) text.chop(1);
  // A tiny negative rate that rounds to zero gets no sign.
  if (n < 0) text.prepend(u'-');
  return text + QChar(0x00D7);
}

QString formatBytes(qint64 bytes) {
  // The cast keeps the fraction that integer division would drop.
  if (bytes < kGiB) return QString::number(static_cast<double>(bytes) / kMiB, 'f', 1) + QStringLiteral(" MB");
  return QString::number(static_cast<double>(bytes) / kGiB, 'f', 2) + QStringLiteral(" GB");
}

// Reads the hour as given, without converting time zones.
QString greetingFor(const QDateTime& local) {
  const int hour = local.time().hour();
  if (hour >= 5 && hour <= 11) return QStringLiteral("Good morning");
  if (hour >= 12 && hour <= 16) return QStringLiteral("Good afternoon");
  if (hour >= 17 && hour <= 21) return QStringLiteral("Good evening");
  // Covers 22 to 4, and an invalid time, whose hour is -1.
  return QStringLiteral("Good night");
}

}  // namespace vn::formatting

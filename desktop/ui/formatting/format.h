// Fixed-English formatting of durations, fractions, speeds, sizes and the greeting.
#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>

namespace vn::formatting {

using Duration = std::chrono::microseconds;

// "m:ss" or "h:mm:ss" of the absolute value, "-" in front when negative; fractions dropped.
QString formatClock(Duration d);
// "45s", "2m", "1h", "2h 3m": seconds below a minute, otherwise rounded minutes.
QString formatLength(Duration d);
// formatLength followed by " left".
QString formatRemaining(Duration d);
// Whole per cent, halves away from zero, no clamping ("13%"). Not a number or
// infinite shows "0%".
QString formatPercent(double fraction);
// At most two decimals and "×" ("1.25×", "2×"). Not a number or infinite shows "1×".
QString formatSpeed(double rate);
// Binary megabytes with one decimal below 1 GiB ("1.5 MB"), else gigabytes with two ("1.00 GB").
QString formatBytes(qint64 bytes);
// "Good morning" 5-11, "Good afternoon" 12-16, "Good evening" 17-21, else "Good night".
QString greetingFor(const QDateTime& local);

}  // namespace vn::formatting

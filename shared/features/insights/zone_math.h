// Joining local calendar days and the database's UTC seconds: the offset of
// local time at an instant, the first instant of a local day across offset
// changes, and an SQL expression that turns a UTC-seconds column into local
// seconds over a span.
#pragma once

#include "shared/features/insights/local_date.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <memory>
#include <vector>

namespace vn::insights {

class InsightsTimeZone {
 public:
  virtual ~InsightsTimeZone() = default;
  // Seconds east of UTC in force at the instant (local = UTC + offset).
  virtual int offsetSecondsAt(qint64 utcSeconds) const = 0;
};

// The system's own local-time conversion.
class SystemTimeZone final : public InsightsTimeZone {
 public:
  int offsetSecondsAt(qint64 utcSeconds) const override;
  static std::shared_ptr<const InsightsTimeZone> instance();
};

struct OffsetSegment {
  qint64 fromSec = 0;  // the first instant with the offset
  int offsetSec = 0;
  bool operator==(const OffsetSegment&) const = default;
};

class ZoneMath {
 public:
  explicit ZoneMath(std::shared_ptr<const InsightsTimeZone> zone) : zone_(std::move(zone)) {}
  LocalDate localDateAt(qint64 utcSeconds) const;
  LocalDate localDate(const QDateTime& dateTime) const;
  // The first instant of the local day; where midnight repeats, the earlier,
  // where it is skipped, the first instant that exists.
  qint64 startOfDaySec(const LocalDate& date) const;
  qint64 endOfDaySecExclusive(const LocalDate& date) const { return startOfDaySec(date.addDays(1)); }
  // The offsets in force over [from, to], each from its first second.
  std::vector<OffsetSegment> segments(qint64 fromSec, qint64 toSec) const;
  // `column` plus the offset of its instant, for instants in [from, to]. The
  // offsets and boundaries come from the system as integers and are written
  // into the text; `column` must be a constant of the calling code.
  QString sqlLocalSeconds(const QString& column, qint64 fromSec, qint64 toSec) const;

 private:
  int offsetAt(qint64 s) const { return zone_->offsetSecondsAt(s); }
  std::shared_ptr<const InsightsTimeZone> zone_;
};

// When the figures of "today" move on: 2 s after the next local midnight of
// `now`, never less than 30 s ahead.
std::chrono::milliseconds untilNextLocalDay(const ZoneMath& zone, const QDateTime& now);

}  // namespace vn::insights

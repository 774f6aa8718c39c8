// Offsets, local day boundaries and the local-seconds SQL expression.
#include "shared/features/insights/zone_math.h"

#include <algorithm>
#include <ctime>

namespace vn::insights {

namespace {
// With real-world offsets between -12 and +14 hours, local midnight falls between 14 h before and
// 12 h after the day's wall seconds read as UTC. The probes at -38 h and +36 h therefore stay a
// full day outside that span on both sides.
constexpr qint64 kProbeBefore = 136'800;  // 38 hours
constexpr qint64 kProbeAfter = 129'600;   // 36 hours
constexpr qint64 kSegmentStep = 259'200;  // 3 days
}  // namespace

int SystemTimeZone::offsetSecondsAt(qint64 utcSeconds) const {
  const std::time_t t = static_cast<std::time_t>(utcSeconds);
  std::tm local{};
  localtime_r(&t, &local);
  // tm_gmtoff is seconds east of UTC and already includes daylight saving time.
  return static_cast<int>(local.tm_gmtoff);
}

std::shared_ptr<const InsightsTimeZone> SystemTimeZone::instance() {
  static const auto zone = std::make_shared<const SystemTimeZone>();
  return zone;
}

LocalDate ZoneMath::localDateAt(qint64 utcSeconds) const {
  return LocalDate::fromWallSeconds(utcSeconds + offsetAt(utcSeconds));
}

LocalDate ZoneMath::localDate(const QDateTime& dateTime) const {
  return localDateAt(dateTime.toMSecsSinceEpoch() / 1000);
}

// Tries the offset from either side of midnight and keeps a candidate only if that offset is in
// force at the resulting instant. Going from +3600 to 0 at 01:00, w - 3600 and w both hold and the
// earlier wins. Going from 0 to +3600 at 00:00, neither holds and t1 = w is the moment of the
// change.
qint64 ZoneMath::startOfDaySec(const LocalDate& date) const {
  const qint64 w = date.wallSeconds();
  const int o1 = offsetAt(w - kProbeBefore);
  const int o2 = offsetAt(w + kProbeAfter);
  if (o1 == o2) return w - o1;
  const qint64 t1 = w - o1;
  const qint64 t2 = w - o2;
  const bool t1Valid = offsetAt(t1) == o1;
  const bool t2Valid = offsetAt(t2) == o2;
  if (t1Valid && t2Valid) return std::min(t1, t2);
  if (t2Valid) return t2;
  return t1;
}

std::vector<OffsetSegment> ZoneMath::segments(qint64 fromSec, qint64 toSec) const {
  std::vector<OffsetSegment> out{{fromSec, offsetAt(fromSec)}};
  int b = out.front().offsetSec;
  for (qint64 h = fromSec; h < toSec;) {
    const qint64 p = std::min(h + kSegmentStep, toSec);
    const int e = offsetAt(p);
    if (e != b) {
      qint64 lo = p;
      qint64 hi = h;
      // Bisects to the exact second: hi, despite its name, is the earlier bound and keeps offset
      // b, while lo is the later one and has a different offset.
      while (lo - hi > 1) {
        const qint64 mid = hi + (lo - hi) / 2;
        if (offsetAt(mid) == b) {
          hi = mid;
        } else {
          lo = mid;
        }
      }
      const int at = offsetAt(lo);
      out.push_back({lo, at});
      if (e != at) out.push_back({p, e});
    }
    h = p;
    b = e;
  }
  return out;
}

// Segments {0, 3600} and {1000, 7200} give (c + CASE WHEN c < 1000 THEN 3600 ELSE 7200 END). The
// WHENs must stay in ascending order, as the first match wins.
QString ZoneMath::sqlLocalSeconds(const QString& column, qint64 fromSec, qint64 toSec) const {
  const std::vector<OffsetSegment> parts = segments(fromSec, toSec);
  if (parts.size() == 1) return QStringLiteral("(%1 + %2)").arg(column).arg(parts.front().offsetSec);
  QString sql = QStringLiteral("(") + column + QStringLiteral(" + CASE");
  for (size_t i = 1; i < parts.size(); ++i) {
    sql += QStringLiteral(" WHEN %1 < %2 THEN %3").arg(column).arg(parts[i].fromSec).arg(parts[i - 1].offsetSec);
  }
  sql += QStringLiteral(" ELSE %1 END)").arg(parts.back().offsetSec);
  return sql;
}

std::chrono::milliseconds untilNextLocalDay(const ZoneMath& zone, const QDateTime& now) {
  constexpr qint64 kAfterMidnightSec = 2;
  constexpr qint64 kShortestWaitSec = 30;
  // At 23:59:50 this gives 10 + 2 = 12 s, which the minimum below raises to 30.
  const qint64 s = zone.endOfDaySecExclusive(zone.localDate(now)) - now.toMSecsSinceEpoch() / 1000 + kAfterMidnightSec;
  return std::chrono::seconds(std::max(s, kShortestWaitSec));
}

}  // namespace vn::insights

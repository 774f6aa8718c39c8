// The day key.
#include "shared/core/db/date_str.h"

namespace vn::db {

// Makes a text key from the date part alone; an invalid date-time gives "0-00-00".
QString dateStr(const QDateTime& date) {
  const QDate day = date.date();
  return QStringLiteral("%1-%2-%3")
      .arg(day.year())
      .arg(day.month(), 2, 10, QLatin1Char('0'))
      .arg(day.day(), 2, 10, QLatin1Char('0'));
}

}  // namespace vn::db

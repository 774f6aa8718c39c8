// The day key of the daily tables: "YYYY-MM-DD" in the date-time's own zone.
#pragma once

#include <QDateTime>
#include <QString>

namespace vn::db {

// The year without leading zeros, then the month and the day as two digits
// each, joined by "-": 2024-03-07, 999-03-07.
QString dateStr(const QDateTime& date);

}  // namespace vn::db

// One value read by a statement, for the counts, sums and latest times the
// data access objects answer.
#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include "shared/core/db/connection/sql_value.h"

namespace vn::db {

class SqlExecutor;

// A stored integer, a real cut toward zero, or 0 for NULL and text.
qint64 integerOr0(const SqlValue& value);

// The first column of the first row; NULL when no row comes back.
QCoro::Task<SqlValue> selectValue(SqlExecutor& executor, QString sql, SqlArgs args = {});

// The first column of the first row as integerOr0 reads it; 0 when no row comes back.
QCoro::Task<qint64> selectInteger(SqlExecutor& executor, QString sql, SqlArgs args = {});

}  // namespace vn::db

// Single values from statements.
#include "shared/core/db/daos/scalar_select.h"

#include "shared/core/db/sql_executor.h"

namespace vn::db {

// Reads single values: selectValue takes the first cell of a result and selectInteger passes it
// through integerOr0, so a counting caller cannot tell a missing row from a stored 0.
qint64 integerOr0(const SqlValue& value) {
  if (const qint64* whole = std::get_if<qint64>(&value)) return *whole;
  if (const double* real = std::get_if<double>(&value)) return static_cast<qint64>(*real);
  return 0;
}

QCoro::Task<SqlValue> selectValue(SqlExecutor& executor, QString sql, SqlArgs args) {
  const auto rows = co_await executor.customSelect(std::move(sql), std::move(args));
  // Checked before front(), which is undefined on an empty container.
  if (rows.empty() || rows.front().values().empty()) co_return SqlValue{};
  co_return rows.front().values().front();
}

QCoro::Task<qint64> selectInteger(SqlExecutor& executor, QString sql, SqlArgs args) {
  co_return integerOr0(co_await selectValue(executor, std::move(sql), std::move(args)));
}

}  // namespace vn::db

// Whole numbers from statements.
#include "shared/core/db/daos/scalar_select.h"

#include "shared/core/db/sql_executor.h"

namespace vn::db {

qint64 integerOr0(const SqlValue& value) {
  if (const qint64* whole = std::get_if<qint64>(&value)) return *whole;
  if (const double* real = std::get_if<double>(&value)) return static_cast<qint64>(*real);
  return 0;
}

QCoro::Task<qint64> selectInteger(SqlExecutor& executor, QString sql, SqlArgs args) {
  const auto rows = co_await executor.customSelect(std::move(sql), std::move(args));
  if (rows.empty() || rows.front().values().empty()) co_return 0;
  co_return integerOr0(rows.front().values().front());
}

}  // namespace vn::db

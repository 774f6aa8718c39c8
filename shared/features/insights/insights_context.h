// What every insights query receives: the clock and today, local day
// boundaries, range resolution, the first day with activity, SQL reads with
// bound arguments and typed column readers, and the daily streak threshold.
#pragma once

#include "shared/core/db/connection/sql_value.h"
#include "shared/features/insights/local_date.h"
#include "shared/features/insights/zone_math.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vn::db {
class AppDatabase;
}

namespace vn::insights {

struct InsightsConfig {
  std::shared_ptr<const InsightsTimeZone> timeZone = SystemTimeZone::instance();
  int weekStart = 1;                      // 1 Monday .. 7 Sunday
  std::function<QDateTime()> clock;       // none: the system time
  // Where a book's stored cover is on disk: the library keeps it re-rootable
  // (a name in the books folder). None: the stored path as it is.
  std::function<std::optional<QString>(const std::optional<QString>&)> coverFile;
  QDateTime now() const { return clock ? clock() : QDateTime::currentDateTime(); }
  std::optional<QString> coverFileOf(const std::optional<QString>& stored) const {
    return coverFile ? coverFile(stored) : stored;
  }
};

// A value bound to one "?" of a query.
using SqlArg = std::variant<std::monostate, qint64, int, double, QString, QVariant>;

class InsightsContext {
 public:
  InsightsContext(std::shared_ptr<db::AppDatabase> db, InsightsConfig config);

  const InsightsConfig& config() const { return config_; }
  const ZoneMath& zone() const { return zone_; }
  db::AppDatabase& db() const { return *db_; }

  QDateTime now() const { return config_.now(); }
  qint64 nowSec() const { return now().toMSecsSinceEpoch() / 1000; }
  LocalDate today() const { return zone_.localDate(now()); }
  qint64 startSec(const LocalDate& date) const { return zone_.startOfDaySec(date); }
  qint64 endSec(const LocalDate& date) const { return zone_.endOfDaySecExclusive(date); }
  QString local(const QString& column, qint64 fromSec, qint64 toSec) const {
    return zone_.sqlLocalSeconds(column, fromSec, toSec);
  }

  QCoro::Task<ResolvedRange> resolve(TimeRange range) const;
  QCoro::Task<std::optional<LocalDate>> firstActivityDay() const;
  // Every argument is bound in order; a kind that SQL has no variable for
  // fails with "Unsupported SQL argument: <value>".
  QCoro::Task<std::vector<db::ResultRow>> select(QString sql, std::vector<SqlArg> args = {}) const;
  QCoro::Task<std::optional<db::ResultRow>> selectOne(QString sql, std::vector<SqlArg> args = {}) const;
  QCoro::Task<qint64> streakThresholdMs() const;

 private:
  std::shared_ptr<db::AppDatabase> db_;
  InsightsConfig config_;
  ZoneMath zone_;
};

// Column readers. A value of another kind than the reader expects throws
// std::invalid_argument.
qint64 intOf(const db::ResultRow& row, const QString& column);  // a real truncated; null or absent 0
double doubleOf(const db::ResultRow& row, const QString& column);  // null 0.0
std::optional<QString> stringOf(const db::ResultRow& row, const QString& column);
std::optional<QDateTime> dateTimeOf(const db::ResultRow& row, const QString& column);  // Unix seconds, local
std::optional<double> num(const std::optional<db::ResultRow>& row, const QString& column);

}  // namespace vn::insights

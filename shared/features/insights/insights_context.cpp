// The insights query context: reads, readers and the dates they need.
#include "shared/features/insights/insights_context.h"

#include "shared/core/analytics/streak_calculator.h"
#include "shared/core/db/app_database.h"

#include <stdexcept>

namespace vn::insights {

namespace {

// Carries the insights queries to the database and their results back: select converts the
// arguments and awaits the rows, selectOne keeps the first row, and the free readers take typed
// values out of it. The readers treat a missing column like a null, so a misspelt column name
// reads as empty and does not fail, while a value of the wrong kind throws. The date methods build
// on these reads and on the zone held by the context to find local days. A QVariant argument has
// no database form here and throws before the query is sent.
db::SqlValue bound(const SqlArg& arg) {
  if (std::holds_alternative<std::monostate>(arg)) return db::SqlValue();
  if (const qint64* i = std::get_if<qint64>(&arg)) return *i;
  if (const int* i = std::get_if<int>(&arg)) return qint64{*i};
  if (const double* d = std::get_if<double>(&arg)) return *d;
  if (const QString* s = std::get_if<QString>(&arg)) return *s;
  const QVariant& other = std::get<QVariant>(arg);
  throw std::invalid_argument(("Unsupported SQL argument: " + other.toString()).toStdString());
}

const db::SqlValue* valueOf(const db::ResultRow& row, const QString& column) { return row.find(column); }

[[noreturn]] void wrongKind(const QString& column, const char* wanted) {
  throw std::invalid_argument(("Column " + column + " is not " + QString::fromLatin1(wanted)).toStdString());
}

}  // namespace

// `zone_` is built from the member `config_`, because the parameter has been moved from by then.
// This relies on `config_` being declared before `zone_`.
InsightsContext::InsightsContext(std::shared_ptr<db::AppDatabase> db, InsightsConfig config)
    : db_(std::move(db)), config_(std::move(config)), zone_(config_.timeZone) {}

// Text and arguments are taken by value, so the coroutine owns them across its suspension and
// callers may pass temporaries.
QCoro::Task<std::vector<db::ResultRow>> InsightsContext::select(QString sql, std::vector<SqlArg> args) const {
  db::SqlArgs values;
  values.reserve(args.size());
  for (const SqlArg& arg : args) values.push_back(bound(arg));
  auto reading = db_->customSelect(std::move(sql), std::move(values));
  co_return co_await std::move(reading);
}

// Fetches the full result and drops all but the first row, so it suits aggregates and lookups by
// key rather than long lists.
QCoro::Task<std::optional<db::ResultRow>> InsightsContext::selectOne(QString sql, std::vector<SqlArg> args) const {
  auto reading = select(std::move(sql), std::move(args));
  std::vector<db::ResultRow> rows = co_await std::move(reading);
  if (rows.empty()) co_return std::nullopt;
  co_return std::move(rows.front());
}

QCoro::Task<std::optional<LocalDate>> InsightsContext::firstActivityDay() const {
  auto readingSessions =
      selectOne(QStringLiteral("SELECT MIN(started_at) AS t FROM listening_sessions WHERE total_played_ms > 0"));
  const std::optional<db::ResultRow> first = co_await std::move(readingSessions);
  auto readingWords = selectOne(QStringLiteral("SELECT MIN(date) AS d FROM daily_word_stats"));
  const std::optional<db::ResultRow> firstWords = co_await std::move(readingWords);
  std::optional<LocalDate> fromSessions;
  // MIN over no rows still returns one row, holding null. Without the null test, intOf would read
  // it as 0 and the first activity would land around 1 January 1970.
  if (first && valueOf(*first, QStringLiteral("t")) && !std::holds_alternative<std::monostate>(*valueOf(*first, QStringLiteral("t")))) {
    fromSessions = zone_.localDateAt(intOf(*first, QStringLiteral("t")));
  }
  std::optional<LocalDate> fromWords;
  if (firstWords) {
    if (const auto d = stringOf(*firstWords, QStringLiteral("d"))) fromWords = LocalDate::parse(*d);
  }
  // With both sources the earlier day wins; with one, that one is taken; with neither, the result
  // stays empty.
  if (fromSessions && fromWords) co_return std::min(*fromSessions, *fromWords);
  co_return fromSessions ? fromSessions : fromWords;
}

QCoro::Task<ResolvedRange> InsightsContext::resolve(TimeRange range) const {
  std::optional<LocalDate> first;
  // Only the `all` range depends on the first activity, so the other kinds resolve without
  // touching the database.
  if (range.kind == TimeRangeKind::all) {
    auto reading = firstActivityDay();
    first = co_await std::move(reading);
  }
  // The qualified name is needed, since inside the class plain `resolve` finds this method.
  co_return insights::resolve(range, first, today());
}

QCoro::Task<qint64> InsightsContext::streakThresholdMs() const {
  auto reading = selectOne(QStringLiteral("SELECT target_value AS v FROM user_goals WHERE type = 'words_daily'"));
  const std::optional<db::ResultRow> row = co_await std::move(reading);
  // A missing goal, a null and a target of zero or less all reach the calculator as "no goal".
  const double v = num(row, QStringLiteral("v")).value_or(0);
  co_return analytics::streakThresholdMs(v > 0 ? std::optional<double>(v) : std::nullopt);
}

// Truncation goes toward zero: 7.9 gives 7 and -7.9 gives -7. Where null must stay distinct from
// 0, callers test with num first.
qint64 intOf(const db::ResultRow& row, const QString& column) {
  const db::SqlValue* v = valueOf(row, column);
  if (!v || std::holds_alternative<std::monostate>(*v)) return 0;
  if (const qint64* i = std::get_if<qint64>(v)) return *i;
  if (const double* d = std::get_if<double>(v)) return static_cast<qint64>(*d);
  wrongKind(column, "a number");
}

double doubleOf(const db::ResultRow& row, const QString& column) {
  const db::SqlValue* v = valueOf(row, column);
  if (!v || std::holds_alternative<std::monostate>(*v)) return 0.0;
  if (const double* d = std::get_if<double>(v)) return *d;
  if (const qint64* i = std::get_if<qint64>(v)) return static_cast<double>(*i);
  wrongKind(column, "a number");
}

// Numbers are not turned into text; a numeric value in the column throws.
std::optional<QString> stringOf(const db::ResultRow& row, const QString& column) {
  const db::SqlValue* v = valueOf(row, column);
  if (!v || std::holds_alternative<std::monostate>(*v)) return std::nullopt;
  if (const QString* s = std::get_if<QString>(v)) return *s;
  wrongKind(column, "a text");
}

std::optional<QDateTime> dateTimeOf(const db::ResultRow& row, const QString& column) {
  const db::SqlValue* v = valueOf(row, column);
  // Null has to be sorted out before intOf, which would make it 0 and thus a real moment in 1970.
  if (!v || std::holds_alternative<std::monostate>(*v)) return std::nullopt;
  return QDateTime::fromMSecsSinceEpoch(intOf(row, column) * 1000);
}

// The way to tell "no value" from 0: a missing row, a missing column and a null all give an empty
// result, a stored 0 gives 0.
std::optional<double> num(const std::optional<db::ResultRow>& row, const QString& column) {
  if (!row) return std::nullopt;
  const db::SqlValue* v = valueOf(*row, column);
  if (!v || std::holds_alternative<std::monostate>(*v)) return std::nullopt;
  return doubleOf(*row, column);
}

}  // namespace vn::insights

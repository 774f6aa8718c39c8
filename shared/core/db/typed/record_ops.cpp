// Validation before a write and the error it raises.
#include "shared/core/db/typed/record_ops.h"

namespace vn::db {

namespace {

// Checks a column map against the column declarations before a write and turns the failures into
// an exception's message. validateColumns gathers the failures instead of stopping at the first,
// describe joins them with semicolons, and the exception keeps the result itself for callers that
// need the single fields.
QString describe(const VerificationResult& result) {
  QStringList parts;
  for (const FieldFailure& f : result.failures) {
    parts << f.field + QStringLiteral(": ") +
                 (f.failure == IntegrityFailure::notNullable ? QStringLiteral("not nullable")
                                                              : QStringLiteral("required but not present"));
  }
  return parts.join(QStringLiteral("; "));
}

}  // namespace

InvalidDataException::InvalidDataException(const QString& record, const VerificationResult& result)
    : std::invalid_argument(
          (QStringLiteral("Invalid data: ") + record + QStringLiteral(" - ") + describe(result)).toStdString()),
      result_(result) {}

VerificationResult validateColumns(const std::vector<ColumnInfo>& columns, const ColumnMap& values,
                                   bool isInserting) {
  VerificationResult result;
  for (const ColumnInfo& c : columns) {
    const ColumnValue* v = values.find(c.name);
    if (v) {
      const auto* plain = std::get_if<SqlValue>(v);
      // An SqlExpr is let through, since its value is known only once SQLite evaluates it.
      if (plain && isNull(*plain) && !c.nullable) result.failures.push_back({c.field, IntegrityFailure::notNullable});
      continue;
    }
    // On an update an absent column simply keeps its stored value, so only an insert reports it.
    if (isInserting && c.requiredOnInsert()) {
      result.failures.push_back({c.field, IntegrityFailure::requiredButNotPresent});
    }
  }
  return result;
}

}  // namespace vn::db

// Column declarations, column maps and the SQL spelling of names and literals.
#include "shared/core/db/typed/column.h"

#include <charconv>
#include <cmath>

namespace vn::db {

// Holds the column values of a write and spells identifiers, literals and reals as text. A
// ColumnMap is a vector searched from the start, so it keeps the order in which columns were first
// set; names stay unique because the constructor and later changes both go through set. quoted and
// sqlLiteral escape text by doubling the quote character, and formatReal serves SQL literals as
// well as the text form of records.
QString ColumnInfo::qualified() const { return quoted(tableName) + QLatin1Char('.') + quoted(name); }

ColumnMap::ColumnMap(std::initializer_list<std::pair<QString, ColumnValue>> entries) {
  for (const auto& [column, value] : entries) set(column, value);
}

// Setting a column again replaces its value in place: setting a, b, then a leaves a first, with
// the new value.
void ColumnMap::set(const QString& column, ColumnValue value) {
  for (auto& entry : entries_) {
    if (entry.first == column) {
      entry.second = std::move(value);
      return;
    }
  }
  entries_.emplace_back(column, std::move(value));
}

// The pointer leads into the vector, so a later set that adds a column can leave it dangling.
const ColumnValue* ColumnMap::find(const QString& column) const {
  for (const auto& entry : entries_) {
    if (entry.first == column) return &entry.second;
  }
  return nullptr;
}

bool ColumnMap::operator==(const ColumnMap& other) const {
  if (entries_.size() != other.entries_.size()) return false;
  // Equal sizes and unique names make this one-way search enough; order does not count.
  for (const auto& [column, value] : entries_) {
    const ColumnValue* theirs = other.find(column);
    if (!theirs) return false;
    const auto* mine = std::get_if<SqlValue>(&value);
    const auto* their = std::get_if<SqlValue>(theirs);
    // Only plain values can match: an SqlExpr on either side makes the maps differ.
    if (!mine || !their || *mine != *their) return false;
  }
  return true;
}

QString fieldNameOf(const QString& column) {
  QString field;
  bool upper = false;
  for (const QChar c : column) {
    if (c == QLatin1Char('_')) {
      upper = true;
      continue;
    }
    field += upper ? c.toUpper() : c;
    upper = false;
  }
  return field;
}

QString quoted(const QString& identifier) {
  QString inner = identifier;
  inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString formatReal(double d) {
  if (std::isnan(d)) return QStringLiteral("NaN");
  if (std::isinf(d)) return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  // Whole numbers below 1e21 are written out in full, 1500 as 1500.0; the rest take the shortest
  // form that reads back as the same double.
  if (d == std::trunc(d) && std::fabs(d) < 1e21) return QString::number(d, 'f', 0) + QStringLiteral(".0");
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
  // to_chars writes no terminator, so the length comes from result.ptr.
  return QString::fromLatin1(buffer, static_cast<int>(result.ptr - buffer));
}

QString sqlLiteral(const SqlValue& v) {
  struct Literal {
    QString operator()(std::monostate) const { return QStringLiteral("NULL"); }
    QString operator()(qint64 i) const { return QString::number(i); }
    QString operator()(double d) const { return formatReal(d); }
    QString operator()(const QString& s) const {
      QString inner = s;
      inner.replace(QLatin1Char('\''), QStringLiteral("''"));
      return QLatin1Char('\'') + inner + QLatin1Char('\'');
    }
    QString operator()(const QByteArray& b) const {
      return QStringLiteral("x'") + QString::fromLatin1(b.toHex()) + QLatin1Char('\'');
    }
  };
  return std::visit(Literal{}, v);
}

}  // namespace vn::db

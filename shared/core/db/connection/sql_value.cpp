// Helpers for the plain values that cross the database worker's boundary.
#include "shared/core/db/connection/sql_value.h"

#include <algorithm>

namespace vn::db {

QString describeSqlValue(const SqlValue& v) {
  struct Describe {
    QString operator()(std::monostate) const { return QStringLiteral("NULL"); }
    QString operator()(qint64 i) const { return QString::number(i); }
    // Seventeen significant digits tell any two doubles apart: 0.1 prints as 0.10000000000000001.
    QString operator()(double d) const { return QString::number(d, 'g', 17); }
    // Quotes inside the text are not doubled, so the result is for reading and not for building
    // SQL.
    QString operator()(const QString& s) const { return QLatin1Char('\'') + s + QLatin1Char('\''); }
    QString operator()(const QByteArray& b) const { return QStringLiteral("<blob %1 bytes>").arg(b.size()); }
  };
  return std::visit(Describe{}, v);
}

void addUpdate(TableUpdates& set, const TableUpdate& u) {
  // Entries are unique by table and kind: a hundred inserts into books leave one entry, at the
  // place of the first.
  if (std::find(set.begin(), set.end(), u) == set.end()) set.push_back(u);
}

ResultColumns::ResultColumns(QStringList names) : names_(std::move(names)) {
  for (int i = 0; i < names_.size(); ++i) index_.insert(names_[i], i);
}

ResultRow::ResultRow(std::shared_ptr<const ResultColumns> columns, std::vector<SqlValue> values)
    : columns_(std::move(columns)), values_(std::move(values)) {}

const SqlValue* ResultRow::find(const QString& name) const {
  const int i = columns_->indexOf(name);
  // The second test covers a row that holds fewer values than there are column names.
  if (i < 0 || i >= static_cast<int>(values_.size())) return nullptr;
  return &values_[static_cast<size_t>(i)];
}

// A missing column and a stored NULL look the same here; find tells them apart.
SqlValue ResultRow::value(const QString& name) const {
  const SqlValue* v = find(name);
  return v ? *v : SqlValue{};
}

}  // namespace vn::db

// Table objects: a table's SQL name, alias, columns and key, the statement
// that creates it, and the typed side that validates and maps its records.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "shared/core/db/typed/record_ops.h"

namespace vn::db {

class TableInfo {
 public:
  TableInfo(QString actualName, QString alias, std::vector<ColumnInfo> columns, QStringList primaryKey);
  virtual ~TableInfo() = default;

  const QString& actualTableName() const { return actualName_; }
  // The alias when the object was made for one, otherwise the SQL name.
  const QString& aliasedName() const { return alias_; }
  const std::vector<ColumnInfo>& columns() const { return columns_; }
  const QStringList& primaryKey() const { return primaryKey_; }
  const ColumnInfo* column(const QString& name) const;

  // CREATE TABLE IF NOT EXISTS with every column, default and constraint.
  QString createTableStatement() const;
  VerificationResult validateColumnMap(const ColumnMap& values, bool isInserting) const {
    return validateColumns(columns_, values, isInserting);
  }
  // A result row mapped to this table's row record, in its JSON form; for
  // code that handles every table alike.
  virtual Json mapToJson(const ResultRow& row) const = 0;

 private:
  QString actualName_;
  QString alias_;
  std::vector<ColumnInfo> columns_;
  QStringList primaryKey_;
};

// One table class per SQL table; `Schema` names its records and description.
template <class Schema>
class Table : public TableInfo {
 public:
  using Row = typename Schema::Row;
  using Companion = typename Schema::Companion;
  using Description = RecordDescription<Row, Companion>;

  Table() : Table(description().sqlName) {}

  static const Description& description() { return Schema::description(); }

  // The same table under another name, e.g. "excluded" in an upsert.
  Table createAlias(const QString& alias) const { return Table(alias); }

  template <class Record>
  VerificationResult validateIntegrity(const Record& record, bool isInserting) const {
    return validateColumnMap(record.toColumns(), isInserting);
  }

  // The record's column map, or an InvalidDataException naming each failure.
  template <class Record>
  ColumnMap checkedColumns(const Record& record, bool isInserting) const {
    ColumnMap values = record.toColumns();
    const VerificationResult result = validateColumnMap(values, isInserting);
    if (!result.isSuccess()) throw InvalidDataException(record.toString(), result);
    return values;
  }

  Row map(const ResultRow& row, const QString& tablePrefix = {}) const {
    return rowFromResult(description(), row, tablePrefix);
  }
  Json mapToJson(const ResultRow& row) const override { return map(row).toJson(); }

 private:
  explicit Table(const QString& alias)
      : TableInfo(description().sqlName, alias, columnsOf(alias), description().primaryKey) {}

  static std::vector<ColumnInfo> columnsOf(const QString& owner) {
    std::vector<ColumnInfo> columns;
    for (const auto& f : description().fields) {
      columns.push_back(f.column);
      columns.back().tableName = owner;
    }
    return columns;
  }
};

}  // namespace vn::db

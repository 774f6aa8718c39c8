// The operations every row and partial-row record shares, written once over
// the record description: column maps, JSON, text form, equality, hash,
// mapping a result row, and the checks made before a write.
#pragma once

#include <QString>
#include <stdexcept>

#include "shared/core/db/typed/record_description.h"

namespace vn::db {

// Walks the fields of a RecordDescription to convert whole rows and partial rows, so a column
// added to a description takes part without changes here. Rows go out through rowToColumns and
// rowToJson and come back through rowFromResult and rowFromJson, which rethrow a ConversionError
// as a RecordMappingError naming the record and the column. The companion templates call the
// companion function pointers untested, so they need a description that sets them. The failure
// types carry what validateColumns found into InvalidDataException.
enum class IntegrityFailure { notNullable, requiredButNotPresent };

struct FieldFailure {
  // The record field name, as in audioSourceId, not the SQL column name.
  QString field;
  IntegrityFailure failure;
  bool operator==(const FieldFailure&) const = default;
};

// The failures found by validation, in column order.
struct VerificationResult {
  std::vector<FieldFailure> failures;
  bool isSuccess() const { return failures.empty(); }
};

// A write refused before any SQL ran.
class InvalidDataException : public std::invalid_argument {
 public:
  InvalidDataException(const QString& record, const VerificationResult& result);
  const VerificationResult& result() const { return result_; }

 private:
  VerificationResult result_;
};

// A result row or JSON value that cannot become a record.
class RecordMappingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Validation over a column map: a null in a column that may not be NULL, and,
// when inserting, a required column left out.
VerificationResult validateColumns(const std::vector<ColumnInfo>& columns, const ColumnMap& values, bool isInserting);

template <class R, class C>
ColumnMap rowToColumns(const RecordDescription<R, C>& d, const R& row) {
  ColumnMap map;
  for (const auto& f : d.fields) {
    SqlValue v = f.get(row);
    // A null in a nullable column is left out, so an insert falls back to the column's default and
    // an update leaves the stored value alone. A null in a column that may not be NULL is kept, so
    // that validateColumns can report it.
    if (isNull(v) && f.column.nullable) continue;
    map.set(f.column.name, std::move(v));
  }
  return map;
}

template <class R, class C>
Json rowToJson(const RecordDescription<R, C>& d, const R& row) {
  Json json = Json::object();
  for (const auto& f : d.fields) json[f.column.field.toStdString()] = f.toJson(row);
  return json;
}

template <class R, class C>
R rowFromJson(const RecordDescription<R, C>& d, const Json& json) {
  if (!json.is_object()) throw RecordMappingError(d.rowName.toStdString() + ": expected a JSON object");
  R row{};
  for (const auto& f : d.fields) {
    const std::string key = f.column.field.toStdString();
    const auto it = json.find(key);
    // A missing member is treated as null: an empty optional for a nullable column, an error for
    // any other.
    const Json member = it == json.end() ? Json() : *it;
    if (member.is_null() && !f.column.nullable) {
      throw RecordMappingError(d.rowName.toStdString() + ": \"" + key + "\" is missing or null");
    }
    try {
      f.setFromJson(row, member);
    } catch (const ConversionError& e) {
      throw RecordMappingError(d.rowName.toStdString() + ": \"" + key + "\": " + e.what());
    }
  }
  return row;
}

// Reads each column under `prefix.column` when a prefix is given, else under its name.
template <class R, class C>
R rowFromResult(const RecordDescription<R, C>& d, const ResultRow& result, const QString& prefix = {}) {
  R row{};
  for (const auto& f : d.fields) {
    // With the prefix b, the column title is looked up as b.title, so the query must name its
    // result columns that way.
    const QString key = prefix.isEmpty() ? f.column.name : prefix + QLatin1Char('.') + f.column.name;
    const SqlValue* v = result.find(key);
    if ((!v || isNull(*v)) && !f.column.nullable) {
      throw RecordMappingError(QStringLiteral("%1: column \"%2\" is NULL or missing but may not be null")
                                   .arg(d.rowName, key)
                                   .toStdString());
    }
    try {
      // By now v can be missing only for a nullable column, and it is then read as null.
      f.set(row, v ? *v : SqlValue{});
    } catch (const ConversionError& e) {
      throw RecordMappingError(QStringLiteral("%1: column \"%2\": ").arg(d.rowName, key).toStdString() + e.what());
    }
  }
  return row;
}

// Gives, for instance, Book(id: 1, title: Emma). Text is neither quoted nor escaped, so the result
// is for reading, not for parsing.
template <class R, class C>
QString rowText(const RecordDescription<R, C>& d, const R& row) {
  QStringList parts;
  for (const auto& f : d.fields) parts << f.column.field + QStringLiteral(": ") + f.text(row);
  return d.rowName + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

template <class R, class C>
bool rowEquals(const RecordDescription<R, C>& d, const R& a, const R& b) {
  if (&a == &b) return true;
  for (const auto& f : d.fields) {
    if (!f.equal(a, b)) return false;
  }
  return true;
}

// Agrees with rowEquals by using the same codecs: rows with equal fields hash alike. The order of
// the fields affects the result.
template <class R, class C>
size_t rowHash(const RecordDescription<R, C>& d, const R& row) {
  size_t seed = 0;
  for (const auto& f : d.fields) seed = hashCombine(seed, f.hash(row));
  return seed;
}

template <class R, class C>
ColumnMap companionToColumns(const RecordDescription<R, C>& d, const C& companion) {
  ColumnMap map;
  for (const auto& f : d.fields) {
    // Only present values enter the map. Unlike in rowToColumns, a present null is kept, and it
    // sets the column to NULL.
    if (auto v = f.companionGet(companion)) map.set(f.column.name, std::move(*v));
  }
  return map;
}

template <class R, class C>
QString companionText(const RecordDescription<R, C>& d, const C& companion) {
  QStringList parts;
  for (const auto& f : d.fields) parts << f.column.field + QStringLiteral(": ") + f.companionText(companion);
  if (d.companionRowid) parts << QStringLiteral("rowid: ") + detail::valueText(*d.companionRowid(companion));
  return d.companionName + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// An absent value equals only another absent one, so absent and a present null differ.
template <class R, class C>
bool companionEquals(const RecordDescription<R, C>& d, const C& a, const C& b) {
  for (const auto& f : d.fields) {
    if (!f.companionEqual(a, b)) return false;
  }
  return true;
}

// An absent value contributes 0, while a present one is first combined with 1. A present null,
// whose own hash is 0, therefore contributes something other than an absent value.
template <class R, class C>
size_t companionHash(const RecordDescription<R, C>& d, const C& companion) {
  size_t seed = 0;
  for (const auto& f : d.fields) seed = hashCombine(seed, f.companionHash(companion));
  return seed;
}

}  // namespace vn::db

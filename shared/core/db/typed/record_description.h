// The one description of a table's columns that every generic operation on
// its records reads: each column's declaration and how to reach its field in
// the row record and in the partial-row record.
#pragma once

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <vector>

#include "shared/core/db/typed/codec.h"
#include "shared/core/db/typed/column.h"
#include "shared/core/db/typed/value.h"

namespace vn::db {

// Stands in for the partial-row record of a table that has none.
struct NoCompanion {};

template <class Row, class Companion>
struct FieldBinding {
  ColumnInfo column;
  SqlValue (*get)(const Row&);
  void (*set)(Row&, const SqlValue&);
  Json (*toJson)(const Row&);
  void (*setFromJson)(Row&, const Json&);
  QString (*text)(const Row&);
  bool (*equal)(const Row&, const Row&);
  size_t (*hash)(const Row&);
  // Partial-row side; null for tables without a partial-row record.
  std::optional<SqlValue> (*companionGet)(const Companion&) = nullptr;
  QString (*companionText)(const Companion&) = nullptr;
  bool (*companionEqual)(const Companion&, const Companion&) = nullptr;
  size_t (*companionHash)(const Companion&) = nullptr;
};

template <class Row, class Companion>
struct RecordDescription {
  QString sqlName;        // books
  QString rowName;        // Book
  QString companionName;  // BooksCompanion, empty when there is none
  QStringList primaryKey; // SQL column names in key order
  std::vector<FieldBinding<Row, Companion>> fields;
  // The trailing rowid of a partial row; null when the key is one integer column.
  const Value<qint64>* (*companionRowid)(const Companion&) = nullptr;
};

namespace detail {

template <class M>
struct MemberOf;
template <class C, class T>
struct MemberOf<T C::*> {
  using Class = C;
  using Type = T;
};

template <class T>
struct ValueOf;
template <class T>
struct ValueOf<Value<T>> {
  using Type = T;
};

// Fills the parts of a column declaration that follow from the field's type.
template <class FieldType>
ColumnInfo completeColumn(ColumnInfo c) {
  c.type = Codec<FieldType>::kType;
  c.nullable = IsOptional<FieldType>::value;
  c.field = fieldNameOf(c.name);
  if (c.type == SqlType::boolean) {
    c.constraint = QStringLiteral("CHECK (") + quoted(c.name) + QStringLiteral(" IN (0, 1))");
  }
  if (c.autoIncrement) c.constraint = QStringLiteral("PRIMARY KEY AUTOINCREMENT");
  return c;
}

template <auto Member>
FieldBinding<typename MemberOf<decltype(Member)>::Class, NoCompanion> rowBinding(const ColumnInfo& declared) {
  using Row = typename MemberOf<decltype(Member)>::Class;
  using T = typename MemberOf<decltype(Member)>::Type;
  using C = Codec<T>;
  FieldBinding<Row, NoCompanion> f;
  f.column = completeColumn<T>(declared);
  f.get = [](const Row& r) { return C::toSql(r.*Member); };
  f.set = [](Row& r, const SqlValue& v) { r.*Member = C::fromSql(v); };
  f.toJson = [](const Row& r) { return C::toJson(r.*Member); };
  f.setFromJson = [](Row& r, const Json& j) { r.*Member = C::fromJson(j); };
  f.text = [](const Row& r) { return C::text(r.*Member); };
  f.equal = [](const Row& a, const Row& b) { return C::equal(a.*Member, b.*Member); };
  f.hash = [](const Row& r) { return C::hash(r.*Member); };
  return f;
}

template <class T>
QString valueText(const Value<T>& v) {
  return v.present() ? QStringLiteral("Value(") + Codec<T>::text(v.value()) + QLatin1Char(')')
                     : QStringLiteral("Value.absent()");
}

}  // namespace detail

// A column of a table without a partial-row record.
template <auto RowMember>
auto field(ColumnInfo declared) {
  return detail::rowBinding<RowMember>(declared);
}

// A column of a table with a partial-row record: the row field and the
// partial-row field must have the same type.
template <auto RowMember, auto CompanionMember>
auto field(ColumnInfo declared) {
  using Row = typename detail::MemberOf<decltype(RowMember)>::Class;
  using Companion = typename detail::MemberOf<decltype(CompanionMember)>::Class;
  using T = typename detail::MemberOf<decltype(RowMember)>::Type;
  using V = typename detail::ValueOf<typename detail::MemberOf<decltype(CompanionMember)>::Type>::Type;
  static_assert(std::is_same_v<T, V>, "row and partial-row fields differ in type");
  const auto row = detail::rowBinding<RowMember>(declared);
  FieldBinding<Row, Companion> f{row.column, row.get,   row.set,  row.toJson,
                                 row.setFromJson, row.text, row.equal, row.hash};
  f.companionGet = [](const Companion& c) -> std::optional<SqlValue> {
    const Value<T>& v = c.*CompanionMember;
    if (!v.present()) return std::nullopt;
    return Codec<T>::toSql(v.value());
  };
  f.companionText = [](const Companion& c) { return detail::valueText(c.*CompanionMember); };
  f.companionEqual = [](const Companion& a, const Companion& b) {
    const Value<T>& x = a.*CompanionMember;
    const Value<T>& y = b.*CompanionMember;
    if (!x.present() || !y.present()) return x.present() == y.present();
    return Codec<T>::equal(x.value(), y.value());
  };
  f.companionHash = [](const Companion& c) {
    const Value<T>& v = c.*CompanionMember;
    return v.present() ? hashCombine(1, Codec<T>::hash(v.value())) : size_t{0};
  };
  return f;
}

// The parts of a column declaration that are not implied by the field type.
inline ColumnInfo column(const char* name, SqlDefault defaultValue = {}, QString constraint = {},
                         bool autoIncrement = false) {
  ColumnInfo c;
  c.name = QString::fromLatin1(name);
  c.defaultValue = std::move(defaultValue);
  c.constraint = std::move(constraint);
  c.autoIncrement = autoIncrement;
  return c;
}

}  // namespace vn::db

// How each C++ field type of a record is stored in SQLite, written to and read
// from JSON, shown in a record's text form, compared and hashed.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "shared/core/db/connection/sql_value.h"
#include "shared/core/db/typed/column.h"

namespace vn::db {

// Records keep their JSON members in column order.
using Json = nlohmann::ordered_json;

// A stored or JSON value that cannot become the field's type.
class ConversionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Combines hashes in field order.
inline size_t hashCombine(size_t seed, size_t h) { return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)); }

// Declared but not defined, so a field type without a specialization fails to compile. The record
// bindings call the static members by name, so a new type needs the full set: kType, both
// directions for SQL and JSON, text, equal and hash. Values that equal accepts must also hash
// alike, because rowEquals and rowHash are built from these two.
template <class T>
struct Codec;

template <>
struct Codec<QString> {
  static constexpr SqlType kType = SqlType::text;
  static SqlValue toSql(const QString& v) { return v; }
  static QString fromSql(const SqlValue& v);
  // Goes through UTF-8, as fromJson does on the way back, so non-ASCII text survives the round
  // trip.
  static Json toJson(const QString& v) { return v.toStdString(); }
  static QString fromJson(const Json& j);
  static QString text(const QString& v) { return v; }
  static bool equal(const QString& a, const QString& b) { return a == b; }
  static size_t hash(const QString& v) { return qHash(v); }
};

template <>
struct Codec<qint64> {
  static constexpr SqlType kType = SqlType::integer;
  static SqlValue toSql(qint64 v) { return v; }
  static qint64 fromSql(const SqlValue& v);
  static Json toJson(qint64 v) { return v; }
  static qint64 fromJson(const Json& j);
  static QString text(qint64 v) { return QString::number(v); }
  static bool equal(qint64 a, qint64 b) { return a == b; }
  static size_t hash(qint64 v) { return std::hash<qint64>{}(v); }
};

template <>
struct Codec<double> {
  static constexpr SqlType kType = SqlType::real;
  static SqlValue toSql(double v) { return v; }
  static double fromSql(const SqlValue& v);
  static Json toJson(double v) { return v; }
  static double fromJson(const Json& j);
  // Keeps a point on whole numbers, so 2.0 does not look like the integer 2.
  static QString text(double v) { return formatReal(v); }
  // NaN equals nothing, itself included; 0.0 equals -0.0, and std::hash gives those two the same
  // hash.
  static bool equal(double a, double b) { return a == b; }
  static size_t hash(double v) { return std::hash<double>{}(v); }
};

template <>
struct Codec<bool> {
  static constexpr SqlType kType = SqlType::boolean;
  // Written as 1 or 0, the two integers named by the CHECK that completeColumn puts on boolean
  // columns.
  static SqlValue toSql(bool v) { return qint64{v ? 1 : 0}; }
  static bool fromSql(const SqlValue& v);
  static Json toJson(bool v) { return v; }
  static bool fromJson(const Json& j);
  static QString text(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
  static bool equal(bool a, bool b) { return a == b; }
  static size_t hash(bool v) { return std::hash<bool>{}(v); }
};

// Stored as whole Unix seconds; read back as local time. Equal only when the
// instant and the local/UTC marking both match.
template <>
struct Codec<QDateTime> {
  static constexpr SqlType kType = SqlType::dateTime;
  // Drops the milliseconds that toJson keeps: an instant 1500 ms after the epoch is stored as 1
  // but written to JSON as 1500.
  static SqlValue toSql(const QDateTime& v) { return v.toSecsSinceEpoch(); }
  static QDateTime fromSql(const SqlValue& v);
  static Json toJson(const QDateTime& v) { return v.toMSecsSinceEpoch(); }
  static QDateTime fromJson(const Json& j);
  static QString text(const QDateTime& v);
  static bool equal(const QDateTime& a, const QDateTime& b) {
    // Only UTC against everything else is compared: a local and an offset date-time of one instant
    // are equal, a local and a UTC one are not.
    return a.toMSecsSinceEpoch() == b.toMSecsSinceEpoch() && (a.timeSpec() == Qt::UTC) == (b.timeSpec() == Qt::UTC);
  }
  // Leaves out the UTC marking: equal values still hash alike, and unequal ones may share a hash.
  static size_t hash(const QDateTime& v) { return std::hash<qint64>{}(v.toMSecsSinceEpoch()); }
};

template <>
struct Codec<QByteArray> {
  static constexpr SqlType kType = SqlType::blob;
  static SqlValue toSql(const QByteArray& v) { return v; }
  static QByteArray fromSql(const SqlValue& v);
  static Json toJson(const QByteArray& v);
  static QByteArray fromJson(const Json& j);
  static QString text(const QByteArray& v);
  static bool equal(const QByteArray& a, const QByteArray& b) { return a == b; }
  static size_t hash(const QByteArray& v) { return qHash(v); }
};

// A nullable column: NULL, JSON null and "null" stand for an empty optional.
template <class T>
struct Codec<std::optional<T>> {
  // The type is that of the wrapped value; completeColumn records nullability separately, through
  // IsOptional.
  static constexpr SqlType kType = Codec<T>::kType;
  static SqlValue toSql(const std::optional<T>& v) { return v ? Codec<T>::toSql(*v) : SqlValue{}; }
  static std::optional<T> fromSql(const SqlValue& v) {
    // Null is caught before the inner codec, which would throw on it.
    if (isNull(v)) return std::nullopt;
    return Codec<T>::fromSql(v);
  }
  static Json toJson(const std::optional<T>& v) { return v ? Codec<T>::toJson(*v) : Json(); }
  static std::optional<T> fromJson(const Json& j) {
    if (j.is_null()) return std::nullopt;
    return Codec<T>::fromJson(j);
  }
  static QString text(const std::optional<T>& v) { return v ? Codec<T>::text(*v) : QStringLiteral("null"); }
  static bool equal(const std::optional<T>& a, const std::optional<T>& b) {
    // Emptiness is settled first, since dereferencing an empty optional is undefined. Two empty
    // ones are equal, an empty and a filled one are not.
    if (!a || !b) return !a && !b;
    return Codec<T>::equal(*a, *b);
  }
  static size_t hash(const std::optional<T>& v) { return v ? Codec<T>::hash(*v) : 0; }
};

// False unless the type is a std::optional, which the specialization below matches.
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

}  // namespace vn::db

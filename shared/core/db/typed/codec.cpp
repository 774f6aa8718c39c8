// Conversions between stored values, JSON values and record fields.
#include "shared/core/db/typed/codec.h"

#include <cmath>

namespace vn::db {

namespace {

// Turns stored values and JSON back into field types, throwing a ConversionError that names what
// was expected and what was found. Stored values are read leniently: the fromSql methods try the
// variant's alternatives in turn and convert where they can. JSON is checked for its kind before
// get is called, so a wrong kind is reported in the same way. Both mismatch helpers never return,
// which lets a value-returning method end with a call to one.
[[noreturn]] void mismatch(const char* expected, const SqlValue& v) {
  throw ConversionError(QStringLiteral("expected %1, found %2")
                            .arg(QLatin1String(expected), describeSqlValue(v))
                            .toStdString());
}

[[noreturn]] void jsonMismatch(const char* expected, const Json& j) {
  throw ConversionError(std::string("expected ") + expected + ", found " + j.type_name() + " " + j.dump());
}

// An integral stored value, also when SQLite handed it back as a whole real.
std::optional<qint64> integral(const SqlValue& v) {
  if (const auto* i = std::get_if<qint64>(&v)) return *i;
  if (const auto* d = std::get_if<double>(&v)) {
    // The finite test is needed because infinity equals its own truncation and would reach the
    // cast; NaN fails the comparison. 3.0 gives 3, 3.5 gives nothing.
    if (std::isfinite(*d) && *d == std::trunc(*d)) return static_cast<qint64>(*d);
  }
  return std::nullopt;
}

}  // namespace

QString Codec<QString>::fromSql(const SqlValue& v) {
  if (const auto* s = std::get_if<QString>(&v)) return *s;
  if (const auto* i = std::get_if<qint64>(&v)) return QString::number(*i);
  if (const auto* d = std::get_if<double>(&v)) return formatReal(*d);
  mismatch("text", v);
}

QString Codec<QString>::fromJson(const Json& j) {
  if (!j.is_string()) jsonMismatch("a string", j);
  return QString::fromStdString(j.get<std::string>());
}

qint64 Codec<qint64>::fromSql(const SqlValue& v) {
  if (auto i = integral(v)) return *i;
  if (const auto* s = std::get_if<QString>(&v)) {
    // toLongLong returns 0 on failure, so only ok tells unparsable text from a stored "0".
    bool ok = false;
    const qint64 parsed = s->toLongLong(&ok);
    if (ok) return parsed;
  }
  mismatch("an integer", v);
}

qint64 Codec<qint64>::fromJson(const Json& j) {
  // Stricter than fromSql: a JSON 3.0 is held as a float and refused, though a stored 3.0 reads as
  // 3.
  if (!j.is_number_integer()) jsonMismatch("an integer", j);
  return j.get<qint64>();
}

double Codec<double>::fromSql(const SqlValue& v) {
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* i = std::get_if<qint64>(&v)) return static_cast<double>(*i);
  mismatch("a real", v);
}

double Codec<double>::fromJson(const Json& j) {
  if (!j.is_number()) jsonMismatch("a number", j);
  return j.get<double>();
}

bool Codec<bool>::fromSql(const SqlValue& v) {
  // Null is refused first because the final return would turn it into true.
  if (isNull(v)) mismatch("a boolean", v);
  if (const auto* i = std::get_if<qint64>(&v)) return *i != 0;
  if (const auto* d = std::get_if<double>(&v)) return *d != 0.0;
  return true;
}

bool Codec<bool>::fromJson(const Json& j) {
  if (!j.is_boolean()) jsonMismatch("true or false", j);
  return j.get<bool>();
}

QDateTime Codec<QDateTime>::fromSql(const SqlValue& v) {
  if (auto seconds = integral(v)) return QDateTime::fromSecsSinceEpoch(*seconds, Qt::LocalTime);
  mismatch("Unix seconds", v);
}

QDateTime Codec<QDateTime>::fromJson(const Json& j) {
  // JSON counts milliseconds where storage counts seconds: 1500 is 1.5 seconds after the epoch
  // here, but 25 minutes in fromSql.
  if (j.is_number_integer()) return QDateTime::fromMSecsSinceEpoch(j.get<qint64>(), Qt::LocalTime);
  // Other kinds are dumped to text, so a JSON null becomes the word null, does not parse and meets
  // the same error.
  const std::string text = j.is_string() ? j.get<std::string>() : j.dump();
  QDateTime parsed = QDateTime::fromString(QString::fromStdString(text), Qt::ISODateWithMs);
  if (!parsed.isValid()) jsonMismatch("Unix milliseconds or an ISO-8601 date-time", j);
  // A date-time with an offset names an instant: keep it as UTC, local otherwise.
  if (parsed.timeSpec() == Qt::OffsetFromUTC) parsed = parsed.toUTC();
  return parsed;
}

QString Codec<QDateTime>::text(const QDateTime& v) {
  return v.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

Json Codec<QByteArray>::toJson(const QByteArray& v) {
  Json bytes = Json::array();
  // char may be signed: without the step through unsigned char, byte 0xFF could be written as -1
  // instead of 255.
  for (const char c : v) bytes.push_back(static_cast<int>(static_cast<unsigned char>(c)));
  return bytes;
}

QByteArray Codec<QByteArray>::fromSql(const SqlValue& v) {
  if (const auto* b = std::get_if<QByteArray>(&v)) return *b;
  if (const auto* s = std::get_if<QString>(&v)) return s->toUtf8();
  mismatch("a blob", v);
}

QByteArray Codec<QByteArray>::fromJson(const Json& j) {
  if (!j.is_array()) jsonMismatch("an array of bytes", j);
  QByteArray bytes;
  for (const auto& element : j) {
    // Passes the element, not the array, so that the message shows the offending entry.
    if (!element.is_number_integer()) jsonMismatch("a byte value", element);
    bytes.append(static_cast<char>(element.get<int>()));
  }
  return bytes;
}

QString Codec<QByteArray>::text(const QByteArray& v) {
  QStringList parts;
  for (const char c : v) parts << QString::number(static_cast<unsigned char>(c));
  return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

}  // namespace vn::db

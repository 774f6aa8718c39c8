// The field readers' checks and messages.
#include "shared/core/sync/wire_fields.h"

#include "shared/core/sync/wire_patterns.h"

#include <cmath>

namespace vn::sync {

namespace {

// Looks up a key in a decoded JSON object, checks the kind of value found, and returns it as a Qt
// or plain type or reports a refusal. The quiet lookups give none on a mismatch, while the
// required and optional readers hand a FieldRefusal to a FieldErrors, whose raise throws and never
// returns. Readers without a factory argument use the shared one from wireFieldErrors. The wire
// id, digest and chapterScope readers add a pattern check and throw FormatError themselves.
QString keyText(const char* key) { return QLatin1String(key); }

// The value must already be known to be a string, since get_ref throws the JSON library's own type
// error for other kinds.
QString text(const WireJson& value) { return QString::fromStdString(value.get_ref<const std::string&>()); }

}  // namespace

// The pointer refers into the object and lasts only as long as that member does. For a value that
// is not an object the library's find gives end, so the result is null as well.
const WireJson* findKey(const WireJson& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

bool isJsonInteger(const WireJson& value) {
  // Parsed non-negative integers are stored as unsigned, and is_number_integer is true for those
  // too, so this case must come first to refuse what a qint64 cannot hold: 9223372036854775807
  // passes, 9223372036854775808 does not.
  if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= std::uint64_t(INT64_MAX);
  return value.is_number_integer();
}

qint64 jsonInteger(const WireJson& value) {
  if (value.is_number_unsigned()) return static_cast<qint64>(value.get<std::uint64_t>());
  return value.get<qint64>();
}

std::optional<qint64> integralJsonNumber(const WireJson& value) {
  if (isJsonInteger(value)) return jsonInteger(value);
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // 2^63 is the first double beyond the 64-bit range.
    if (!std::isfinite(d) || std::trunc(d) != d || d >= 9223372036854775808.0 || d < -9223372036854775808.0) {
      return std::nullopt;
    }
    // Only whole values from -2^63 up to, but not including, 2^63 arrive here, so the cast is
    // defined: 5.0 gives 5, while 5.5, infinity and NaN have already given none.
    return static_cast<qint64>(d);
  }
  return std::nullopt;
}

std::optional<QString> textIn(const WireJson& object, const char* key) {
  const WireJson* value = findKey(object, key);
  if (!value || !value->is_string()) return std::nullopt;
  return text(*value);
}

std::optional<qint64> integerIn(const WireJson& object, const char* key) {
  const WireJson* value = findKey(object, key);
  if (!value || !isJsonInteger(*value)) return std::nullopt;
  return jsonInteger(*value);
}

std::optional<qint64> integralNumberIn(const WireJson& object, const char* key) {
  const WireJson* value = findKey(object, key);
  return value ? integralJsonNumber(*value) : std::nullopt;
}

QString wireMessage(const FieldRefusal& refusal) {
  const QString key = keyText(refusal.key);
  switch (refusal.check) {
    case FieldCheck::missingOrNotText: return QStringLiteral("Missing or non-string \"%1\"").arg(key);
    case FieldCheck::notText: return QStringLiteral("Non-string \"%1\"").arg(key);
    case FieldCheck::missingOrNotInteger: return QStringLiteral("Missing or non-integer \"%1\"").arg(key);
    case FieldCheck::notInteger: return QStringLiteral("Non-integer \"%1\"").arg(key);
    case FieldCheck::missingOrNotObject: return QStringLiteral("Missing or non-object \"%1\"").arg(key);
    case FieldCheck::notObject: return QStringLiteral("Non-object \"%1\"").arg(key);
  }
  // Reached only for a value outside the enum, since each enumerator returns above.
  return key;
}

void FieldErrors::raise(const FieldRefusal& refusal) const {
  // Runs the lambda set up in the FieldErrors constructor, which casts make_ back to its real type
  // and throws what that callable returns, so the exception type is the factory's choice.
  raise_(make_, refusal);
  // Only reached when the factory's callable returned instead of giving an exception.
  throw FormatError(wireMessage(refusal));
}

const FieldErrors& wireFieldErrors() {
  // FieldErrors keeps just the address of its callable, so the lambda is static too and is built
  // before the errors object that points at it.
  static const auto make = [](const FieldRefusal& refusal) { return FormatError(wireMessage(refusal)); };
  static const FieldErrors errors(make);
  return errors;
}

QString requiredText(const WireJson& object, const char* key, const FieldErrors& errors) {
  const WireJson* value = findKey(object, key);
  if (!value || !value->is_string()) errors.raise({FieldCheck::missingOrNotText, key});
  return text(*value);
}

std::optional<QString> optionalText(const WireJson& object, const char* key, const FieldErrors& errors) {
  const WireJson* value = findKey(object, key);
  if (!value || value->is_null()) return std::nullopt;
  if (!value->is_string()) errors.raise({FieldCheck::notText, key});
  return text(*value);
}

qint64 requiredInteger(const WireJson& object, const char* key, const FieldErrors& errors) {
  // Absent, null, wrong kind and out of range all come back as none here, so they share one
  // message.
  const std::optional<qint64> value = integerIn(object, key);
  if (!value) errors.raise({FieldCheck::missingOrNotInteger, key});
  return *value;
}

std::optional<qint64> optionalInteger(const WireJson& object, const char* key, const FieldErrors& errors) {
  const WireJson* value = findKey(object, key);
  if (!value || value->is_null()) return std::nullopt;
  if (!isJsonInteger(*value)) errors.raise({FieldCheck::notInteger, key});
  return jsonInteger(*value);
}

const WireJson& requiredObject(const WireJson& object, const char* key, const FieldErrors& errors) {
  const WireJson* value = findKey(object, key);
  if (!value || !value->is_object()) errors.raise({FieldCheck::missingOrNotObject, key});
  return *value;
}

QString requiredText(const WireJson& object, const char* key) { return requiredText(object, key, wireFieldErrors()); }

std::optional<QString> optionalText(const WireJson& object, const char* key) {
  return optionalText(object, key, wireFieldErrors());
}

qint64 requiredInteger(const WireJson& object, const char* key) {
  return requiredInteger(object, key, wireFieldErrors());
}

QString requiredWireId(const WireJson& object, const char* key) {
  const QString id = requiredText(object, key);
  if (!isValidWireId(id)) throw FormatError(QStringLiteral("\"%1\" is not a wire id").arg(keyText(key)), id);
  return id;
}

std::optional<QString> optionalWireId(const WireJson& object, const char* key) {
  const WireJson* value = findKey(object, key);
  if (!value || value->is_null()) return std::nullopt;
  // A present value goes through the required reader, so a number is refused as "Missing or
  // non-string", not as "Non-string".
  return requiredWireId(object, key);
}

QString requiredSha256(const WireJson& object) {
  const QString digest = requiredText(object, "sha256");
  if (!isSha256Hex(digest)) throw FormatError(QStringLiteral("\"sha256\" is not 64 lowercase hex"), digest);
  return digest;
}

const WireJson& requiredObject(const WireJson& object, const char* key) {
  return requiredObject(object, key, wireFieldErrors());
}

const WireJson* optionalObject(const WireJson& object, const char* key) {
  const WireJson* value = findKey(object, key);
  if (!value || value->is_null()) return nullptr;
  if (!value->is_object()) wireFieldErrors().raise({FieldCheck::notObject, key});
  return value;
}

std::optional<QStringList> chapterScope(const WireJson& object) {
  const WireJson* value = findKey(object, "chapterScope");
  if (!value || value->is_null()) return std::nullopt;
  // One exception serves both refusals, so a wrong kind and a single bad element read the same. An
  // empty array passes and gives an empty list, which differs from none.
  const FormatError refused(QStringLiteral("Non-wire-id-list \"chapterScope\""));
  if (!value->is_array()) throw refused;
  QStringList ids;
  for (const WireJson& element : *value) {
    if (!element.is_string() || !isValidWireId(element.get_ref<const std::string&>())) throw refused;
    ids.append(text(element));
  }
  return ids;
}

WireJson textOrNull(const std::optional<QString>& value) {
  return value ? WireJson(value->toStdString()) : WireJson(nullptr);
}

QString sourceText(const WireJson& value) {
  if (value.is_string()) return text(value);
  return QString::fromStdString(value.dump());
}

}  // namespace vn::sync

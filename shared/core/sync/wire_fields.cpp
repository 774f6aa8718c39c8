// The field readers' checks and messages.
#include "shared/core/sync/wire_fields.h"

#include "shared/core/sync/wire_patterns.h"

namespace vn::sync {

namespace {

QString keyText(const char* key) { return QLatin1String(key); }

QString text(const WireJson& value) { return QString::fromStdString(value.get_ref<const std::string&>()); }

}  // namespace

const WireJson* findKey(const WireJson& object, const char* key) {
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

bool isJsonInteger(const WireJson& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= std::uint64_t(INT64_MAX);
  return value.is_number_integer();
}

qint64 jsonInteger(const WireJson& value) {
  if (value.is_number_unsigned()) return static_cast<qint64>(value.get<std::uint64_t>());
  return value.get<qint64>();
}

QString requiredText(const WireJson& object, const char* key) {
  const WireJson* value = findKey(object, key);
  if (!value || !value->is_string()) throw FormatError(QStringLiteral("Missing or non-string \"%1\"").arg(keyText(key)));
  return text(*value);
}

std::optional<QString> optionalText(const WireJson& object, const char* key) {
  const WireJson* value = findKey(object, key);
  if (!value || value->is_null()) return std::nullopt;
  if (!value->is_string()) throw FormatError(QStringLiteral("Non-string \"%1\"").arg(keyText(key)));
  return text(*value);
}

qint64 requiredInteger(const WireJson& object, const char* key) {
  const WireJson* value = findKey(object, key);
  if (!value || !isJsonInteger(*value)) {
    throw FormatError(QStringLiteral("Missing or non-integer \"%1\"").arg(keyText(key)));
  }
  return jsonInteger(*value);
}

QString requiredWireId(const WireJson& object, const char* key) {
  const QString id = requiredText(object, key);
  if (!isValidWireId(id)) throw FormatError(QStringLiteral("\"%1\" is not a wire id").arg(keyText(key)), id);
  return id;
}

std::optional<QString> optionalWireId(const WireJson& object, const char* key) {
  const WireJson* value = findKey(object, key);
  if (!value || value->is_null()) return std::nullopt;
  return requiredWireId(object, key);
}

QString requiredSha256(const WireJson& object) {
  const QString digest = requiredText(object, "sha256");
  if (!isSha256Hex(digest)) throw FormatError(QStringLiteral("\"sha256\" is not 64 lowercase hex"), digest);
  return digest;
}

const WireJson& requiredObject(const WireJson& object, const char* key) {
  const WireJson* value = findKey(object, key);
  if (!value || !value->is_object()) throw FormatError(QStringLiteral("Missing or non-object \"%1\"").arg(keyText(key)));
  return *value;
}

const WireJson* optionalObject(const WireJson& object, const char* key) {
  const WireJson* value = findKey(object, key);
  if (!value || value->is_null()) return nullptr;
  if (!value->is_object()) throw FormatError(QStringLiteral("Non-object \"%1\"").arg(keyText(key)));
  return value;
}

std::optional<QStringList> chapterScope(const WireJson& object) {
  const WireJson* value = findKey(object, "chapterScope");
  if (!value || value->is_null()) return std::nullopt;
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

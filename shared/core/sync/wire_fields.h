// The field readers of the shared records: each takes one key of a decoded
// JSON object, checks it, and fails with the exact format error the phone
// app expects, naming the key.
#pragma once

#include "shared/core/sync/wire_errors.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace vn::sync {

using WireJson = nlohmann::ordered_json;

// A number written without fraction or exponent that fits 64 signed bits
// (5 is one, 5.0 is not).
bool isJsonInteger(const WireJson& value);
qint64 jsonInteger(const WireJson& value);  // only for isJsonInteger values

// The member named `key`, or null when the object has none.
const WireJson* findKey(const WireJson& object, const char* key);

QString requiredText(const WireJson& object, const char* key);
std::optional<QString> optionalText(const WireJson& object, const char* key);
qint64 requiredInteger(const WireJson& object, const char* key);
QString requiredWireId(const WireJson& object, const char* key);
std::optional<QString> optionalWireId(const WireJson& object, const char* key);
// The key "sha256", as 64 lowercase hex digits.
QString requiredSha256(const WireJson& object);
const WireJson& requiredObject(const WireJson& object, const char* key);
const WireJson* optionalObject(const WireJson& object, const char* key);
// The key "chapterScope": absent or null gives none, else a list of wire ids.
std::optional<QStringList> chapterScope(const WireJson& object);

// An array of objects, each read by `read` in order; the reader's own
// format errors pass through.
template <class Read>
auto listOfObjects(const WireJson& object, const char* key, Read read) {
  using Item = decltype(read(std::declval<const WireJson&>()));
  const auto it = object.find(key);
  if (it == object.end() || !it->is_array()) {
    throw FormatError(QStringLiteral("Missing or non-list \"%1\"").arg(QLatin1String(key)));
  }
  std::vector<Item> items;
  items.reserve(it->size());
  for (const WireJson& element : *it) {
    if (!element.is_object()) throw FormatError(QStringLiteral("Non-object in \"%1\"").arg(QLatin1String(key)));
    items.push_back(read(element));
  }
  return items;
}

// The writers' side: a text, or null for none.
WireJson textOrNull(const std::optional<QString>& text);

// A decoded value's text form, as a format error's source carries it: a
// string as itself, anything else as its compact JSON.
QString sourceText(const WireJson& value);

}  // namespace vn::sync

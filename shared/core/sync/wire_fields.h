// The field readers of the shared records: each takes one key of a decoded
// JSON object, checks it, and fails with the exact format error the phone
// app expects, naming the key.
#pragma once

#include "shared/core/sync/wire_errors.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <type_traits>
#include <vector>

namespace vn::sync {

using WireJson = nlohmann::ordered_json;

// Two integer rules, each kept for the files that rely on it:
// - the records' rule: a number written without fraction or exponent that
//   fits 64 signed bits (5 is one, 5.0 and 2^63 are not). Every record that
//   is stored or crosses the wire (the phone link, its stored files, bundle
//   manifests, the e-book artifacts) is read this way, and the phone app
//   checks the same.
bool isJsonInteger(const WireJson& value);
qint64 jsonInteger(const WireJson& value);  // only for isJsonInteger values
// - the word times' rule: also a finite number without a fraction part, as
//   that integer (5.0 is 5). Transcript word lists take their times this
//   way, since the tools that write them may store whole numbers as doubles.
std::optional<qint64> integralJsonNumber(const WireJson& value);

// The member named `key`, or null when the object has none.
const WireJson* findKey(const WireJson& object, const char* key);

// Lookups that never throw: the member as a text, or as an integer by the
// records' rule; none when it is absent, null or of another kind.
std::optional<QString> textIn(const WireJson& object, const char* key);
std::optional<qint64> integerIn(const WireJson& object, const char* key);
// The same by the word times' rule.
std::optional<qint64> integralNumberIn(const WireJson& object, const char* key);

// What a field reader refused: the check that failed and the key.
enum class FieldCheck {
  missingOrNotText,
  notText,
  missingOrNotInteger,
  notInteger,
  missingOrNotObject,
  notObject,
};
struct FieldRefusal {
  FieldCheck check;
  const char* key;
};

// The records' own message for a refusal, e.g. "Missing or non-string \"name\"".
QString wireMessage(const FieldRefusal& refusal);

// An error factory: gives the exception a reader throws for a refusal, so
// each kind of record words its own errors while the checks stay shared.
// Made from any callable taking a FieldRefusal and returning an exception;
// it refers to that callable, so it lives only for the call it is passed to.
class FieldErrors {
 public:
  template <class Make>
    requires(!std::is_same_v<std::remove_cvref_t<Make>, FieldErrors>)
  FieldErrors(const Make& make)  // NOLINT(google-explicit-constructor): a lambda converts
      : make_(&make), raise_([](const void* made, const FieldRefusal& refusal) {
          throw (*static_cast<const Make*>(made))(refusal);
        }) {}

  [[noreturn]] void raise(const FieldRefusal& refusal) const;

 private:
  const void* make_;
  void (*raise_)(const void*, const FieldRefusal&);
};

// The records' errors: a FormatError with wireMessage.
const FieldErrors& wireFieldErrors();

// The field readers; absent and null read alike. The forms without an error
// factory fail with the records' own messages.
QString requiredText(const WireJson& object, const char* key, const FieldErrors& errors);
std::optional<QString> optionalText(const WireJson& object, const char* key, const FieldErrors& errors);
qint64 requiredInteger(const WireJson& object, const char* key, const FieldErrors& errors);
std::optional<qint64> optionalInteger(const WireJson& object, const char* key, const FieldErrors& errors);
const WireJson& requiredObject(const WireJson& object, const char* key, const FieldErrors& errors);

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

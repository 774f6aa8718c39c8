// The one reader for JSON from outside the process (files on disk, bundles,
// phone and server bodies, other programs' output): nlohmann-json behind a
// size cap and a nesting-depth cap, checked before anything is parsed, so a
// huge or deeply nested input is refused quickly instead of exhausting memory
// or the stack of whoever walks the tree later.
#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace vn::cappedjson {

struct JsonCaps {
  static constexpr qint64 kDefaultMaxBytes = 8 * 1024 * 1024;
  static constexpr int kDefaultMaxDepth = 64;
  qint64 maxBytes = kDefaultMaxBytes;
  int maxDepth = kDefaultMaxDepth;  // arrays and objects inside one another
};

enum class JsonReadError { tooLarge, tooDeep, malformed, unreadable };

template <class Json>
struct BasicJsonReadResult {
  Json value;  // null unless ok()
  std::optional<JsonReadError> error;
  QString message;  // English; names the cap that was hit

  bool ok() const { return !error.has_value(); }
};
using JsonReadResult = BasicJsonReadResult<nlohmann::json>;
// Objects keep their members in the order of the text.
using OrderedJsonReadResult = BasicJsonReadResult<nlohmann::ordered_json>;

JsonReadResult readCappedJson(std::string_view text, const JsonCaps& caps = {});
OrderedJsonReadResult readCappedOrderedJson(std::string_view text, const JsonCaps& caps = {});
inline OrderedJsonReadResult readCappedOrderedJson(const QByteArray& bytes, const JsonCaps& caps = {}) {
  return readCappedOrderedJson(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), caps);
}
inline JsonReadResult readCappedJson(const QByteArray& bytes, const JsonCaps& caps = {}) {
  return readCappedJson(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), caps);
}

// Reads a file, never more than the size cap (plus one byte to see it is
// over). A file that cannot be opened is `unreadable`.
JsonReadResult readCappedJsonFile(const QString& path, const JsonCaps& caps = {});

}  // namespace vn::cappedjson

// The canonical writer: one recursive pass into one buffer.
#include "shared/core/sync/canonical_json.h"

#include "shared/core/storage/file_digest.h"
#include "shared/core/util/text/utf8.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace vn::sync {

namespace {

// The first UTF-16 unit of a code point, and the second (0 when none).
std::pair<char16_t, char16_t> utf16Units(char32_t cp) {
  if (cp < 0x10000) return {char16_t(cp), 0};
  // Above 0xFFFF the code point becomes a surrogate pair: U+1F600 leaves v = 0xF600, whose upper
  // bits give 0xD83D and lower ten bits 0xDE00.
  const char32_t v = cp - 0x10000;
  return {char16_t(0xD800 + (v >> 10)), char16_t(0xDC00 + (v & 0x3FF))};
}

void requireUtf8(std::string_view text) {
  if (!text::isValidUtf8(text)) {
    throw CanonicalJsonError("canonical JSON: a text is not valid UTF-8 (or holds a lone surrogate)");
  }
}

// Works byte by byte, which is sound because bytes of multi-byte characters are 0x80 or above and
// match no case; they are copied unescaped.
void writeString(std::string& out, std::string_view text) {
  requireUtf8(text);
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (byte) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case 0x08: out += "\\b"; break;
      case 0x09: out += "\\t"; break;
      case 0x0A: out += "\\n"; break;
      case 0x0C: out += "\\f"; break;
      case 0x0D: out += "\\r"; break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 0xF]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

template <class Json>
void write(std::string& out, const Json& value, bool sorted);

template <class Json>
void writeObject(std::string& out, const Json& value, bool sorted) {
  // Iterators are sorted instead of members, so no values are copied. Keys are checked before
  // sorting because utf16Less relies on valid UTF-8.
  std::vector<typename Json::const_iterator> members;
  members.reserve(value.size());
  for (auto it = value.cbegin(); it != value.cend(); ++it) {
    requireUtf8(it.key());
    members.push_back(it);
  }
  // Needed for nlohmann::json too: its map orders keys by bytes, which differs from UTF-16 order
  // for characters above U+FFFF.
  if (sorted) {
    std::sort(members.begin(), members.end(),
              [](const auto& a, const auto& b) { return utf16Less(a.key(), b.key()); });
  }
  out.push_back('{');
  bool first = true;
  for (const auto& it : members) {
    if (!first) out.push_back(',');
    first = false;
    writeString(out, it.key());
    out.push_back(':');
    write(out, it.value(), sorted);
  }
  out.push_back('}');
}

template <class Json>
void write(std::string& out, const Json& value, bool sorted) {
  switch (value.type()) {
    case nlohmann::json::value_t::object: writeObject(out, value, sorted); return;
    case nlohmann::json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const Json& item : value) {
        if (!first) out.push_back(',');
        first = false;
        write(out, item, sorted);
      }
      out.push_back(']');
      return;
    }
    case nlohmann::json::value_t::string: writeString(out, value.template get_ref<const std::string&>()); return;
    case nlohmann::json::value_t::boolean: out += value.template get<bool>() ? "true" : "false"; return;
    case nlohmann::json::value_t::number_integer: out += std::to_string(value.template get<std::int64_t>()); return;
    // Kept apart from the signed case so that values above the int64 maximum print correctly.
    case nlohmann::json::value_t::number_unsigned: out += std::to_string(value.template get<std::uint64_t>()); return;
    // A double keeps its point, so 2.0 gives "2.0" while the integer 2 gives "2", and the two hash
    // differently.
    case nlohmann::json::value_t::number_float: out += canonicalDouble(value.template get<double>()); return;
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded: out += "null"; return;
    case nlohmann::json::value_t::binary: throw CanonicalJsonError("canonical JSON: binary values have no text");
  }
}

template <class Json>
std::string writeText(const Json& value, bool sorted) {
  std::string out;
  write(out, value, sorted);
  return out;
}

}  // namespace

// Compares code points and turns to UTF-16 units at the first difference. U+10000 sorts before
// U+FF5E, as its first unit 0xD800 is smaller, though byte order says the opposite.
bool utf16Less(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const auto ca = text::decodeUtf8At(a, i);
    const auto cb = text::decodeUtf8At(b, j);
    if (!ca || !cb) return a.substr(i) < b.substr(j);  // unreachable for checked keys
    if (ca->value != cb->value) {
      const auto ua = utf16Units(ca->value);
      const auto ub = utf16Units(cb->value);
      return ua.first != ub.first ? ua.first < ub.first : ua.second < ub.second;
    }
    i += std::size_t(ca->length);
    j += std::size_t(cb->length);
  }
  // A key that is a prefix of the other sorts first; equal keys give false, which std::sort
  // requires.
  return i == a.size() && j < b.size();
}

std::string canonicalDouble(double value) {
  if (!std::isfinite(value)) throw CanonicalJsonError("canonical JSON: NaN and infinities cannot be written");
  // Zero is settled here because -0.0 compares equal to 0, so its sign has to be asked for.
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  // The shortest round-trip digits, from the scientific form "d.ddde±x".
  char buffer[64];
  // Without a precision, to_chars gives the fewest digits that read back as the same value, and it
  // ignores the locale.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view sci(buffer, std::size_t(result.ptr - buffer));
  const bool negative = sci.front() == '-';
  const std::size_t e = sci.find('e');
  std::string digits;
  for (const char c : sci.substr(negative ? 1 : 0, e - (negative ? 1 : 0))) {
    if (c != '.') digits.push_back(c);
  }
  // Digits and exponent are now separate: 1.5e-07 gives "15" and -7. They are put together again
  // below in the canonical form.
  const int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  const double magnitude = std::fabs(value);
  // Very large and very small values keep an exponent, rebuilt without padding: "1.5e-07" becomes
  // "1.5e-7". A lone digit gets no point, as in "1e+21".
  if (magnitude >= 1e21 || magnitude < 1e-6) {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += exponent < 0 ? "e-" : "e+";
    out += std::to_string(std::abs(exponent));
    return out;
  }
  const int pointAt = exponent + 1;  // digits before the point
  // For 0.00123 the digits are "123" and pointAt is -2, so two zeros follow "0.".
  if (pointAt <= 0) {
    out += "0." + std::string(std::size_t(-pointAt), '0') + digits;
  } else if (std::size_t(pointAt) >= digits.size()) {
    out += digits + std::string(std::size_t(pointAt) - digits.size(), '0') + ".0";
  } else {
    // For 12.5 the digits are "125" and pointAt is 2, so the point falls inside them.
    out += digits.substr(0, std::size_t(pointAt)) + "." + digits.substr(std::size_t(pointAt));
  }
  return out;
}

std::string canonicalJson(const nlohmann::json& value) { return writeText(value, true); }
std::string canonicalJson(const nlohmann::ordered_json& value) { return writeText(value, true); }
std::string compactJson(const nlohmann::ordered_json& value) { return writeText(value, false); }

QString canonicalSha256(const nlohmann::json& value) { return storage::sha256Hex(canonicalJson(value)); }
QString canonicalSha256(const nlohmann::ordered_json& value) { return storage::sha256Hex(canonicalJson(value)); }

}  // namespace vn::sync

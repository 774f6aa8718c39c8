// Canonical JSON: the one exact text of a JSON value that this app and the
// phone app both hash, so equal content always gives equal bytes. Keys are
// sorted by UTF-16 code units, nothing is spaced, integers and doubles keep
// their own forms, and the text is the same on every platform and locale.
#pragma once

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <stdexcept>
#include <string>

namespace vn::sync {

// A value that has no canonical text: a NaN or infinite double, or a text
// (key or value) that is not strict UTF-8, which includes a lone surrogate.
class CanonicalJsonError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The canonical text as UTF-8. Throws CanonicalJsonError and returns no
// partial text.
std::string canonicalJson(const nlohmann::json& value);
std::string canonicalJson(const nlohmann::ordered_json& value);

// The same forms with the members in their own order: what a wire body or a
// rewritten file is written as, for readers that do not canonicalise.
std::string compactJson(const nlohmann::ordered_json& value);

// sha256Hex of the canonical text: the digest of a record.
QString canonicalSha256(const nlohmann::json& value);
QString canonicalSha256(const nlohmann::ordered_json& value);

// The shortest text that reads back as `value`, in the canonical number form
// (2.0, -0.0, 0.000001, 1.5e-7, 1e+21). Throws CanonicalJsonError for NaN
// and the infinities.
std::string canonicalDouble(double value);

// Whether key `a` sorts before key `b` by UTF-16 code units (both strict
// UTF-8).
bool utf16Less(std::string_view a, std::string_view b);

}  // namespace vn::sync

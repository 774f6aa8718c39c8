// The program's identity as its version information states it.
#pragma once

#include <string_view>

namespace vn::platform {

inline constexpr char kProductName[] = "varnolet";
// The app version every text and record names; the build number follows it
// only in the file version and its text form.
inline constexpr char kAppVersion[] = "1.0.1";
// File and product version, and the text form of the product version.
inline constexpr char kVersion[] = "1.0.1.3";
inline constexpr char kVersionText[] = "1.0.1+3";

namespace detail {
constexpr bool extendsAppVersion(std::string_view text, char separator) {
  const std::string_view app(kAppVersion);
  return text.size() > app.size() + 1 && text.substr(0, app.size()) == app && text[app.size()] == separator;
}
}  // namespace detail

// A new version changes all three together.
static_assert(detail::extendsAppVersion(kVersion, '.') && detail::extendsAppVersion(kVersionText, '+'));

}  // namespace vn::platform

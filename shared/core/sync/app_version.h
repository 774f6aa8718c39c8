// App versions as the bundle manifest, the update check and the phone link
// compare them, and the name and version this app writes into what it makes.
#pragma once

#include "shared/core/platform/version.h"

#include <QString>

#include <optional>

namespace vn::sync {

// The producing app's name and its version as records carry them (the build
// suffix of the program's own version text is left out).
inline constexpr char kDesktopAppName[] = "varnolet-desktop";
inline constexpr const char* kDesktopAppVersion = platform::kAppVersion;
// The desktop's platform text in bundles and in the phone link's descriptor.
// Phones and other desktops know "windows" as the desktop's one value, so it
// stays whichever system the program runs on.
inline constexpr char kDesktopWirePlatform[] = "windows";

struct AppVersion {
  qint64 major = 0;
  qint64 minor = 0;
  qint64 patch = 0;

  bool operator==(const AppVersion&) const = default;

  // "^(\d+)\.(\d+)\.(\d+)$" with ASCII digits and each number within 64
  // bits; none otherwise (a build suffix included).
  static std::optional<AppVersion> tryParse(const QString& text);
  QString toString() const;
};

std::size_t qHash(const AppVersion& version, std::size_t seed = 0);

// -1, 0 or 1 by major, minor, then patch. Each text is one to four digits per
// number with an optional "+build" suffix that takes no part; any other text
// throws FormatError("not a major.minor.patch version", the text).
int compareAppVersions(const QString& a, const QString& b);

}  // namespace vn::sync

// The release manifest the update server publishes for the Windows build:
// one release's version, installer address, digest and size, validated before
// anything is downloaded from it.
#pragma once

#include "shared/core/sync/app_version.h"

#include <QString>
#include <QUrl>

#include <stdexcept>

namespace vn::updates {

// Why a manifest was refused; what() is "ManifestError: " and the message.
class ManifestError : public std::runtime_error {
 public:
  explicit ManifestError(const QString& message);
  const QString& message() const { return message_; }

 private:
  QString message_;
};

struct UpdateManifest {
  static constexpr int kMaxChars = 65536;

  sync::AppVersion version;
  QUrl url;        // https, on the update host, no port, no user information
  QString sha256;  // 64 lower-case hex digits
  qint64 size = 0;  // bytes, above 0

  bool operator==(const UpdateManifest&) const = default;

  // Reads the "windows" entry of `text`; the installer's address must be on
  // `host`. Throws ManifestError naming the first rule broken.
  static UpdateManifest parse(const QString& text, const QString& host);
};

// Whether `release` is a later version than `running` (major, minor, patch).
bool isNewer(const sync::AppVersion& release, const sync::AppVersion& running);

}  // namespace vn::updates

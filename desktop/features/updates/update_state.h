// The states of updating the app, one type each; the controller publishes
// exactly one at a time.
#pragma once

#include "desktop/features/updates/update_manifest.h"

#include <algorithm>
#include <optional>
#include <variant>

namespace vn::updates {

struct UpdateIdle {
  bool operator==(const UpdateIdle&) const = default;
};
struct UpdateChecking {
  bool operator==(const UpdateChecking&) const = default;
};
struct UpdateUpToDate {
  bool operator==(const UpdateUpToDate&) const = default;
};
// A newer release, not downloaded yet.
struct UpdateReady {
  UpdateManifest manifest;
  bool operator==(const UpdateReady&) const = default;
};
struct UpdateDownloading {
  UpdateManifest manifest;
  qint64 received = 0;
  qint64 total = 0;
  // Whole percent, 0 while the total is unknown, within 0..100.
  int percent() const {
    if (total <= 0) return 0;
    return static_cast<int>(std::clamp<qint64>(received * 100 / total, 0, 100));
  }
  bool operator==(const UpdateDownloading&) const = default;
};
// On disk and verified against the manifest's size and digest.
struct UpdateDownloaded {
  UpdateManifest manifest;
  QString file;
  bool operator==(const UpdateDownloaded&) const = default;
};
struct UpdateInstalling {
  UpdateManifest manifest;
  bool operator==(const UpdateInstalling&) const = default;
};

enum class UpdateErrorKind { unreachable, badDownload, installerFailed };

struct UpdateError {
  UpdateErrorKind kind = UpdateErrorKind::unreachable;
  std::optional<UpdateManifest> manifest;  // none when the check failed
  bool operator==(const UpdateError&) const = default;
};

using UpdateState = std::variant<UpdateIdle, UpdateChecking, UpdateUpToDate, UpdateReady, UpdateDownloading,
                                 UpdateDownloaded, UpdateInstalling, UpdateError>;

}  // namespace vn::updates

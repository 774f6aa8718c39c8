// The About pane's version row: the running version for this platform.
#pragma once

#include <QString>
#include <QWidget>

#include "shared/core/platform/platform_caps.h"

namespace vn::services {
class Registry;
}

namespace vn::updates {

// The running version, as the releases number it.
inline constexpr char kRunningVersion[] = "1.0.1";

// "1.0.1 for Windows"; "1.0.1 for Mac" on macOS.
QString versionText(const QString& version, platform::VnPlatform platform);

class AboutVersionRow final : public QWidget {
 public:
  static constexpr int kLabelWidth = 140;
  explicit AboutVersionRow(services::Registry& registry, QWidget* parent = nullptr);
};

}  // namespace vn::updates

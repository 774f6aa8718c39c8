// The build's platform identity and capability record.
#include "shared/core/platform/platform_caps.h"

namespace vn::platform {

// Fixes this build's identity and capabilities and supplies the words that depend on the platform.
// The capability record is a constant, while the platform is read through a provider, which code
// holding only a view reaches through its enclosing scope. The word functions take the platform as
// an argument and never look it up themselves.
const PlatformCaps& PlatformCaps::forPlatform() {
  // Built once, on the first call, then shared by reference; flags not set here keep their false
  // defaults.
  static const PlatformCaps caps = [] {
    PlatformCaps c;
    c.desktop = true;
    c.localTranscription = true;
    return c;
  }();
  return caps;
}

const services::Provider<VnPlatform> vnPlatformProvider{
    "vnPlatformProvider", [](services::Ref&) { return VnPlatform::linuxDesktop; }};

VnPlatform vnPlatformOf(const QObject* element) {
  services::Registry* registry = services::ProviderScope::find(element);
  if (!registry) return VnPlatform::linuxDesktop;
  return registry->read(vnPlatformProvider);
}

QString VnWords::computer(VnPlatform platform) {
  return platform == VnPlatform::macos ? QStringLiteral("Mac") : QStringLiteral("PC");
}

QString VnWords::systemName(VnPlatform platform) {
  switch (platform) {
    case VnPlatform::windows: return QStringLiteral("Windows");
    case VnPlatform::macos: return QStringLiteral("macOS");
    case VnPlatform::linuxDesktop: break;
  }
  return QStringLiteral("Linux");
}

QString VnWords::thisComputer(VnPlatform platform) { return QStringLiteral("this ") + computer(platform); }

QString VnWords::yourComputer(VnPlatform platform) { return QStringLiteral("your ") + computer(platform); }

QString VnWords::theBin(VnPlatform platform) {
  return platform == VnPlatform::windows ? QStringLiteral("the Recycle Bin") : QStringLiteral("the Trash");
}

}  // namespace vn::platform

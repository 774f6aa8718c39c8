// The build's platform identity and capability record.
#include "shared/core/platform/platform_caps.h"

namespace vn::platform {

const PlatformCaps& PlatformCaps::forPlatform() {
  static const PlatformCaps caps = [] {
    PlatformCaps c;
    c.desktop = true;
    c.localTranscription = true;
    return c;
  }();
  return caps;
}

const services::Provider<VnPlatform> vnPlatformProvider{
    "vnPlatformProvider", [](services::Ref&) { return VnPlatform::windows; }};

VnPlatform vnPlatformOf(const QObject* element) {
  services::Registry* registry = services::ProviderScope::find(element);
  if (!registry) return VnPlatform::windows;
  return registry->read(vnPlatformProvider);
}

namespace {
QString computerWord(VnPlatform platform) {
  return platform == VnPlatform::macos ? QStringLiteral("Mac") : QStringLiteral("PC");
}
}  // namespace

QString VnWords::thisComputer(VnPlatform platform) {
  return QStringLiteral("this ") + computerWord(platform);
}

QString VnWords::yourComputer(VnPlatform platform) {
  return QStringLiteral("your ") + computerWord(platform);
}

QString VnWords::theBin(VnPlatform platform) {
  return platform == VnPlatform::macos ? QStringLiteral("the Trash") : QStringLiteral("the Recycle Bin");
}

}  // namespace vn::platform

// The desktop notifier's provider.
#include "desktop/platform/notifications/desktop_notifier.h"

namespace vn::notifications {

const services::Provider<std::shared_ptr<DesktopNotifier>> desktopNotifierProvider{
    "desktopNotifierProvider",
    [](services::Ref&) -> std::shared_ptr<DesktopNotifier> { return std::make_shared<SilentNotifier>(); }};

}  // namespace vn::notifications

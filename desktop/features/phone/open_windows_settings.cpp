// The Windows settings opener's cell.
#include "desktop/features/phone/open_windows_settings.h"

#include "desktop/platform/windows_settings.h"

namespace vn::phonescreen {

// Hands the platform's opener out through the registry as a callable value, so its users depend on
// the cell alone.
const services::Provider<OpenWindowsSettings> openWindowsSettingsProvider{
    "openWindowsSettingsProvider", [](services::Ref&) -> OpenWindowsSettings { return desktopplatform::openWindowsSettings; }};

}  // namespace vn::phonescreen

// The settings openers' cells.
#include "desktop/features/phone/parts/open_windows_settings.h"

#include "desktop/platform/windows_settings.h"

namespace vn::phonescreen {

// Binds both settings openers to the desktop platform's functions, for callers that read them from
// the registry. Neither cell keeps state of its own.
const services::Provider<OpenWindowsSettings> openWindowsSettingsProvider{
    "openWindowsSettingsProvider", [](services::Ref&) -> OpenWindowsSettings { return desktopplatform::openWindowsSettings; }};

const services::Provider<SystemSettingsOpener> systemSettingsOpenerProvider{
    "systemSettingsOpenerProvider", [](services::Ref&) {
      // available looks for the page's program anew at each call; open is handed the page, not
      // that result.
      return SystemSettingsOpener{
          [](desktopplatform::SettingsPage page) { return desktopplatform::findSettingsProgram(page).has_value(); },
          [](desktopplatform::SettingsPage page) { desktopplatform::openSettingsPage(page); }};
    }};

}  // namespace vn::phonescreen

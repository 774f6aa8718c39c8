// The tray's providers: the tray platform for this platform, the run status
// built from the running work, the tray service and the macOS menu-bar
// player bridge.
#pragma once

#include "desktop/app/tray/menu_bar_player.h"
#include "desktop/app/tray/run_status.h"
#include "desktop/app/tray/tray_service.h"
#include "host/embedding/messenger.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/services/registry.h"

#include <memory>

namespace vn::runtime {

// A platform without a tray by default.
extern const services::Provider<std::shared_ptr<tray::TrayPlatform>> trayPlatformProvider;
// Windows: a new tray icon platform; macOS: the menu-bar player over `messenger`.
std::shared_ptr<tray::TrayPlatform> trayPlatformFor(platform::VnPlatform platform,
                                                    std::shared_ptr<embedding::Messenger> messenger);
// trayPlatformFor the platform identity and the host's messenger.
std::shared_ptr<tray::TrayPlatform> realTrayPlatform(services::Ref& ref);

// Recomputed from playback, the active transcription, the phone jobs, the
// store downloads and the import batch.
extern const services::Provider<tray::RunStatus> runStatusProvider;
// The quit prompt's lines from the run status, in both service sets.
services::Override quitItemsOverride();

// The started tray service over the tray platform; follows the run status.
extern const services::Provider<std::shared_ptr<tray::TrayService>> trayServiceProvider;

// The started bridge when the tray platform is the menu-bar player; else none.
extern const services::Provider<std::shared_ptr<tray::MenuBarPlayerBridge>> menuBarPlayerProvider;

}  // namespace vn::runtime

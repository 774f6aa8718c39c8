// The openers of settings pages the phone help uses: Windows settings pages
// by their text, and this desktop's own settings programs by page. Neither
// fails.
#pragma once

#include "desktop/platform/system_settings.h"
#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace vn::phonescreen {

using OpenWindowsSettings = std::function<QCoro::Task<void>(QString page)>;

extern const services::Provider<OpenWindowsSettings> openWindowsSettingsProvider;

// Whether this desktop has a program for a page, and opening it.
struct SystemSettingsOpener {
  std::function<bool(desktopplatform::SettingsPage)> available;
  std::function<void(desktopplatform::SettingsPage)> open;
};

extern const services::Provider<SystemSettingsOpener> systemSettingsOpenerProvider;

}  // namespace vn::phonescreen

// The system's light or dark setting for the app's "system" theme: on
// Windows the apps' light-theme setting; here the desktop's colour scheme
// from the settings portal, followed live.
#pragma once

#include "shared/core/services/registry.h"
#include "shared/theme/brightness.h"

#include <QDBusConnection>

#include <memory>

namespace vn::portal {
class SystemColorScheme;
}

namespace vn::desktopplatform {

// The brightness now; `changed` fires when the desktop switches.
class SystemBrightness final : public services::Notifier<theme::Brightness> {
 public:
  // Reads the scheme once (briefly blocking) and follows it on `bus`. While
  // the portal cannot be read, `fallback` stands.
  SystemBrightness(QDBusConnection bus, theme::Brightness fallback);
  ~SystemBrightness() override;

 private:
  std::unique_ptr<portal::SystemColorScheme> scheme_;
};

// What Qt's own palette suggests, for a desktop without the portal.
theme::Brightness qtPaletteBrightness();

// Kept for the process, over the user's session bus.
extern const services::NotifierProvider<SystemBrightness> systemBrightnessProvider;

}  // namespace vn::desktopplatform

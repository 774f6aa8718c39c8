// The system brightness through the settings portal's colour scheme.
#include "desktop/platform/system_brightness.h"

#include "shared/core/portal/system_color_scheme.h"

#include <QGuiApplication>
#include <QPalette>

namespace vn::desktopplatform {

namespace {

// Keeps the app's brightness in step with the desktop's colour scheme. The state starts as the
// fallback, is replaced at once if the first portal read yields a scheme, and is set again on each
// scheme the portal reports later. The provider passes the brightness of Qt's palette as the
// fallback.
constexpr int kMidLightness = 128;

theme::Brightness brightnessOf(portal::ColorScheme scheme) {
  return scheme == portal::ColorScheme::dark ? theme::Brightness::dark : theme::Brightness::light;
}

}  // namespace

SystemBrightness::SystemBrightness(QDBusConnection bus, theme::Brightness fallback)
    : Notifier(fallback), scheme_(std::make_unique<portal::SystemColorScheme>(std::move(bus))) {
  if (const auto now = scheme_->read()) setState(brightnessOf(*now));
  scheme_->follow([this](portal::ColorScheme scheme) { setState(brightnessOf(scheme)); });
}

// Defined here because the header only forward-declares SystemColorScheme, and unique_ptr needs
// the complete type to delete it.
SystemBrightness::~SystemBrightness() = default;

theme::Brightness qtPaletteBrightness() {
  const QColor window = QGuiApplication::palette().color(QPalette::Window);
  // Lightness runs from 0 to 255, so 127 gives dark and 128 gives light.
  return window.lightness() < kMidLightness ? theme::Brightness::dark : theme::Brightness::light;
}

const services::NotifierProvider<SystemBrightness> systemBrightnessProvider{
    "systemBrightnessProvider", [](services::Ref&) {
      return std::make_shared<SystemBrightness>(QDBusConnection::sessionBus(), qtPaletteBrightness());
    }};

}  // namespace vn::desktopplatform

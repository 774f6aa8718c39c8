// The two shared colour sets and shared-view themes.
#include "shared/theme/vn_colors.h"

#include <stdexcept>

#include "shared/core/services/ambient.h"
#include "shared/theme/color_lerp.h"

namespace vn::theme {
namespace {
// Builds the light and dark colour sets and the themes that carry them, and hands a theme's
// colours to views through the ambient lookup. Values are written as 0xAARRGGBB, and `fromRgba`
// keeps the alpha byte, which the plain `QColor(QRgb)` constructor would drop.
QColor argb(QRgb v) { return QColor::fromRgba(v); }
constexpr QRgb kSeed = 0xFF7B61FF;
}  // namespace

const VnColors& VnColors::light() {
  // Filled by position in the order `VnColors` declares its fields; all are `QColor`, so a swapped
  // pair would still compile.
  static const VnColors c{argb(0xFFF7F4EE), argb(0xFF858585), argb(0xFFF2F2F7), argb(0xFF858585), argb(0xFF2F2F2F),
                          argb(0xFF090A0A)};
  return c;
}

const VnColors& VnColors::dark() {
  // The hairline is white at alpha 0x14, 20 of 255, so it tints whatever lies beneath it.
  static const VnColors c{argb(0xFF202022), argb(0xFF9A9A9A), argb(0x14FFFFFF), argb(0xFF9A9A9A), argb(0xFFF2F2F2),
                          argb(0xFFF2F2F2)};
  return c;
}

VnColors VnColors::lerp(const VnColors* other, double t) const {
  if (other == nullptr) return *this;
  // Same positional order as the struct: a new field needs its own entry here, or it comes out as
  // an invalid colour.
  return {lerpColor(surfaceAlt, other->surfaceAlt, t), lerpColor(textSoft, other->textSoft, t),
          lerpColor(hairline, other->hairline, t), lerpColor(tabInactive, other->tabInactive, t),
          lerpColor(tabActive, other->tabActive, t), lerpColor(textPrimary, other->textPrimary, t)};
}

AppTheme AppTheme::light() {
  AppTheme t;
  t.brightness = Brightness::light;
  t.seedColor = argb(kSeed);
  t.canvas = argb(0xFFFBF8F2);
  t.bottomSheet = argb(0xFFFFFFFF);
  t.appBarBackground = argb(0xFFFBF8F2);
  t.appBarForeground = argb(0xFF090A0A);
  t.darkStatusBarIcons = true;
  t.colors = VnColors::light();
  return t;
}

AppTheme AppTheme::dark() {
  AppTheme t;
  t.brightness = Brightness::dark;
  t.seedColor = argb(kSeed);
  t.canvas = argb(0xFF0E0E0E);
  t.bottomSheet = argb(0xFF161618);
  t.appBarBackground = argb(0xFF0E0E0E);
  t.appBarForeground = argb(0xFFF2F2F2);
  t.darkStatusBarIcons = false;
  VnTextStyle display;
  display.size = 36;
  display.weight = 800;
  display.lineHeight = 1.15;
  t.displayLarge = display;
  // Weight isn't set, so the body keeps the style's default of 400, and the family list stays
  // empty.
  VnTextStyle body;
  body.size = 22;
  body.lineHeight = 1.5;
  t.bodyLarge = body;
  t.colors = VnColors::dark();
  return t;
}

void provideAppTheme(QObject* scope, AppTheme theme) { services::provideAmbient(scope, std::move(theme)); }

const VnColors& VnColorsX::vn(const QObject* context) {
  const AppTheme* t = services::lookupAmbient<AppTheme>(context);
  // Unlike `ScreenUnits::of`, there is no fallback: `provideAppTheme` must have run above the view
  // first.
  if (t == nullptr) throw std::logic_error("The shared-view theme carries no VnColors");
  return t->colors;
}

}  // namespace vn::theme

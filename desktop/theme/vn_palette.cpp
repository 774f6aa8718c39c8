// The light and dark palettes and their interpolation.
#include "desktop/theme/vn_palette.h"

#include <cmath>

#include "shared/theme/color_lerp.h"

namespace vn::desktoptheme {
namespace {

using theme::Brightness;
using theme::lerpColor;

using Slots = std::array<QRgb, VnPalette::kColorCount>;

// Builds the light and dark palettes from tables of colour values, and turns palettes into arrays
// and back so that blending can run slot by slot. A colour is known by its position: both tables,
// colors() and fromColors() must keep one order, or colours land in the wrong fields.
VnPalette build(Brightness b, const Slots& v) {
  std::array<QColor, VnPalette::kColorCount> c;
  // fromRgba keeps the alpha in the top byte; fromRgb would make the tints and scrims opaque.
  for (int i = 0; i < VnPalette::kColorCount; ++i) c[i] = QColor::fromRgba(v[i]);
  return VnPalette::fromColors(b, c);
}

// A table with too few values still compiles, and its last slots become fully transparent black.
constexpr Slots kLight = {
    0xFFFAF9F5, 0xFFF5F0E8, 0xFFEFE9DE, 0xFFE8E0D2, 0xFFFAF9F5,              // canvas .. popover
    0xFF141413, 0xFF252523, 0xFF3D3D3A, 0xFF6C6A64, 0xFF5F5D57, 0xFF8E8B82,  // text
    0xFFE6DFD8, 0xFFEBE6DF,                                                  // border, divider
    0xFF6F3825, 0xFF64210A, 0xFFE6DFD8, 0xFFFFFFFF, 0x1A6F3825,              // accent
    0x73141413, 0xFFA33F35, 0xFF5DB872, 0xFFD4A017,                          // scrim .. warning
    0xFF181715, 0xFF252320, 0xFFFAF9F5, 0xFFA09D96, 0xFFC98A6A, 0xFF181715, 0x1AFAF9F5, 0x1F141413};

// Some slots share a value here: 0xFFA09D96 fills 8, 9 and 25. A lookup by colour cannot tell them
// apart, and paletteSlotOf answers 8.
constexpr Slots kDark = {
    0xFF181715, 0xFF1F1E1B, 0xFF252320, 0xFF302E2A, 0xFF2B2926,
    0xFFFAF9F5, 0xFFE8E5DE, 0xFFCFCBC3, 0xFFA09D96, 0xFFA09D96, 0xFF8A877F,
    0x1AFAF9F5, 0x0FFAF9F5,
    0xFFC98A6A, 0xFFB06A4A, 0xFF302E2A, 0xFF181715, 0x26C98A6A,
    0x99000000, 0xFFE3957F, 0xFF5DB872, 0xFFD4A017,
    0xFF252320, 0xFF252320, 0xFFFAF9F5, 0xFFA09D96, 0xFFC98A6A, 0xFF181715, 0x1AFAF9F5, 0x80000000};

}  // namespace

// Built on the first call and kept for the process, so the reference stays valid.
const VnPalette& VnPalette::light() {
  static const VnPalette p = build(Brightness::light, kLight);
  return p;
}

const VnPalette& VnPalette::dark() {
  static const VnPalette p = build(Brightness::dark, kDark);
  return p;
}

// The slot numbers in vn_follow.cpp index this array, for example 5 to 10 for the texts and 22 to
// 29 for the dock. Moving a colour means changing those lists too.
std::array<QColor, VnPalette::kColorCount> VnPalette::colors() const {
  return {canvas,      surface,       hoverFill,      pressedFill, popover,       textPrimary,
          textEmphasis, textSecondary, textTertiary,  textMuted,   textDisabled,  border,
          divider,     accent,        accentPressed,  accentDisabled, onAccent,   accentTint,
          scrim,       danger,        success,        warning,     dockSurface,   dockHover,
          dockText,    dockTextMuted, dockAccent,     onDockAccent, dockBorder,   dockShadow};
}

VnPalette VnPalette::fromColors(Brightness b, const std::array<QColor, kColorCount>& c) {
  VnPalette p;
  p.brightness = b;
  QColor* out[kColorCount] = {&p.canvas,      &p.surface,       &p.hoverFill,     &p.pressedFill,
                              &p.popover,     &p.textPrimary,   &p.textEmphasis,  &p.textSecondary,
                              &p.textTertiary, &p.textMuted,    &p.textDisabled,  &p.border,
                              &p.divider,     &p.accent,        &p.accentPressed, &p.accentDisabled,
                              &p.onAccent,    &p.accentTint,    &p.scrim,         &p.danger,
                              &p.success,     &p.warning,       &p.dockSurface,   &p.dockHover,
                              &p.dockText,    &p.dockTextMuted, &p.dockAccent,    &p.onDockAccent,
                              &p.dockBorder,  &p.dockShadow};
  for (int i = 0; i < kColorCount; ++i) *out[i] = c[i];
  return p;
}

VnPalette VnPalette::lerp(const VnPalette* other, double t) const {
  if (other == nullptr) return *this;
  const auto a = colors();
  const auto b = other->colors();
  std::array<QColor, kColorCount> mixed;
  for (int i = 0; i < kColorCount; ++i) mixed[i] = lerpColor(a[i], b[i], t);
  // A comparison with NaN is false, so NaN needs its own test to take the other brightness.
  const bool takeOther = std::isnan(t) || t >= 0.5;
  return fromColors(takeOther ? other->brightness : brightness, mixed);
}

}  // namespace vn::desktoptheme

// The desktop palette: a brightness and 30 named colours, light and dark.
#pragma once

#include <QColor>

#include <array>

#include "shared/theme/brightness.h"

namespace vn::desktoptheme {

struct VnPalette {
  static constexpr int kColorCount = 30;

  theme::Brightness brightness = theme::Brightness::light;
  QColor canvas, surface, hoverFill, pressedFill, popover;
  QColor textPrimary, textEmphasis, textSecondary, textTertiary, textMuted, textDisabled;
  QColor border, divider;
  QColor accent, accentPressed, accentDisabled, onAccent, accentTint;
  QColor scrim, danger, success, warning;
  // The now-playing dock stays a dark strip in both themes.
  QColor dockSurface, dockHover, dockText, dockTextMuted, dockAccent, onDockAccent, dockBorder, dockShadow;

  bool operator==(const VnPalette&) const = default;

  static const VnPalette& light();
  static const VnPalette& dark();

  // The 30 colours in slot order (canvas first, dockShadow last).
  std::array<QColor, kColorCount> colors() const;
  static VnPalette fromColors(theme::Brightness b, const std::array<QColor, kColorCount>& c);

  // Towards `other` by t, channel by channel; the brightness flips at t >= 0.5
  // (or a t that is not a number). `other` none leaves this palette unchanged.
  VnPalette lerp(const VnPalette* other, double t) const;
};

}  // namespace vn::desktoptheme

// The control kit's theme built from a palette: the colours, type, focus border,
// tooltips and control styles that the kit's own widgets wear.
#pragma once

#include <QColor>
#include <QMarginsF>
#include <QPalette>
#include <QStringView>

#include <chrono>
#include <optional>

#include "desktop/theme/vn_palette.h"
#include "desktop/theme/vn_type.h"

namespace vn::desktoptheme {

// Interaction state of one control.
struct VnStates {
  bool disabled = false;
  bool hovered = false;
  bool pressed = false;
  bool focused = false;
};

// Seven shades of the accent, keyed "darkest" .. "lightest".
struct AccentSwatch {
  QColor darkest, darker, dark, normal, light, lighter, lightest;
  bool operator==(const AccentSwatch&) const = default;
  // The shade for a key; `normal` for an unknown key.
  QColor shade(QStringView key) const;
};

// The kit's resource colours; the four text fills come from the palette, the rest
// are the kit's standard values for the brightness.
struct KitResources {
  QColor textFillPrimary, textFillSecondary, textFillTertiary, textFillDisabled;
  QColor controlFillDefault, controlFillSecondary, controlFillDisabled;
  QColor controlStrokeDefault, controlStrongFillDefault;
  QColor subtleFillSecondary, subtleFillTertiary;
  bool operator==(const KitResources&) const = default;
  static KitResources standard(theme::Brightness b);
};

struct FocusBorderStyle {
  qreal radius = 8;
  qreal outerWidth = 2;
  QColor outerColor;
  qreal innerWidth = 1;
  QColor innerColor;
  bool glow = false;
};

struct TooltipStyle {
  QMarginsF padding{10, 6, 10, 6};
  QColor background;
  qreal radius = 8;
  std::chrono::milliseconds wait{500};
  theme::VnTextStyle text;
};

struct ButtonStyle {
  QColor background(const VnStates& s) const;
  QColor foreground(const VnStates& s) const;
  qreal radius = 8;
  qreal borderWidth = 1;
  QColor borderColor;
  // Colours the state rules pick from.
  QColor canvas, pressedFill, hoverFill, textPrimary, textDisabled;
};

struct RadioStyle {
  QColor fill(bool checked, const VnStates& s) const;
  QColor ring(bool checked, const VnStates& s) const;
  qreal ringWidth(bool checked, const VnStates& s) const;
  QColor canvas, pressedFill, hoverFill, accent, accentPressed, accentDisabled, border, textDisabled;
};

struct SliderStyle {
  QColor thumb, activeTrack, inactiveTrack;
};

struct VnTheme {
  theme::Brightness brightness = theme::Brightness::light;
  AccentSwatch accent;
  QColor scaffoldBackground, backdrop, cardColor, menuColor, selectionColor;
  VnKitTypography typography;
  KitResources resources;
  std::optional<VnPalette> palette;  // the theme extension that VnContext::vn reads
  FocusBorderStyle focusBorder;
  TooltipStyle tooltip;
  ButtonStyle button;
  RadioStyle radio;
  SliderStyle slider;
  std::chrono::milliseconds animationDuration{200};

  // The same colours for stock Qt widgets (text fields, scroll bars, menus).
  QPalette toQPalette() const;
};

VnTheme buildVnTheme(const VnPalette& palette);

}  // namespace vn::desktoptheme

// buildVnTheme: the kit theme of a palette, and the state rules of its controls.
#include "desktop/theme/vn_theme.h"

namespace vn::desktoptheme {
namespace {

using theme::Brightness;

// Turns a palette into the full kit theme, and that theme into a QPalette for stock Qt widgets.
// Colours are copied when the theme is built, so a changed palette needs a new theme. The button
// and radio styles hold such copies and pick among them by control state at paint time.
QColor argb(QRgb v) { return QColor::fromRgba(v); }
}  // namespace

// Any key not listed, "normal" included, gives the normal shade.
QColor AccentSwatch::shade(QStringView key) const {
  if (key == u"darkest") return darkest;
  if (key == u"darker") return darker;
  if (key == u"dark") return dark;
  if (key == u"light") return light;
  if (key == u"lighter") return lighter;
  if (key == u"lightest") return lightest;
  return normal;
}

// Text fills are translucent black on light and white on dark; on light, primary has alpha 0xE4,
// 228 of 255. buildVnTheme replaces the four text fills with palette colours, while the control
// and subtle fills stay as set here.
KitResources KitResources::standard(Brightness b) {
  KitResources r;
  if (b == Brightness::light) {
    r.textFillPrimary = argb(0xE4000000);
    r.textFillSecondary = argb(0x9E000000);
    r.textFillTertiary = argb(0x72000000);
    r.textFillDisabled = argb(0x5C000000);
    r.controlFillDefault = argb(0xB3FFFFFF);
    r.controlFillSecondary = argb(0x80F9F9F9);
    r.controlFillDisabled = argb(0x4DF9F9F9);
    r.controlStrokeDefault = argb(0x0F000000);
    r.controlStrongFillDefault = argb(0x72000000);
    r.subtleFillSecondary = argb(0x09000000);
    r.subtleFillTertiary = argb(0x06000000);
  } else {
    r.textFillPrimary = argb(0xFFFFFFFF);
    r.textFillSecondary = argb(0xC5FFFFFF);
    r.textFillTertiary = argb(0x87FFFFFF);
    r.textFillDisabled = argb(0x5DFFFFFF);
    r.controlFillDefault = argb(0x0FFFFFFF);
    r.controlFillSecondary = argb(0x15FFFFFF);
    r.controlFillDisabled = argb(0x0BFFFFFF);
    r.controlStrokeDefault = argb(0x12FFFFFF);
    r.controlStrongFillDefault = argb(0x8BFFFFFF);
    r.subtleFillSecondary = argb(0x0FFFFFFF);
    r.subtleFillTertiary = argb(0x0AFFFFFF);
  }
  return r;
}

// The order is the priority: disabled beats everything, and pressed comes before hovered because a
// control under a held mouse button is usually both.
QColor ButtonStyle::background(const VnStates& s) const {
  if (s.disabled) return canvas;
  if (s.pressed) return pressedFill;
  if (s.hovered) return hoverFill;
  return canvas;
}

QColor ButtonStyle::foreground(const VnStates& s) const { return s.disabled ? textDisabled : textPrimary; }

QColor RadioStyle::fill(bool checked, const VnStates& s) const {
  if (checked) return canvas;
  if (s.pressed) return pressedFill;
  if (s.hovered) return hoverFill;
  return canvas;
}

// Hovering changes the ring only when the radio is checked; unchecked, only disabling does.
QColor RadioStyle::ring(bool checked, const VnStates& s) const {
  if (checked) {
    if (s.disabled) return accentDisabled;
    if (s.hovered || s.pressed) return accentPressed;
    return accent;
  }
  return s.disabled ? border : textDisabled;
}

// A checked radio shows as a thick ring around a canvas centre. The ring is 5 wide, thins to 4 on
// hover, which enlarges the centre, and returns to 5 when pressed. Unchecked it is 1, or 4.5 while
// pressed.
qreal RadioStyle::ringWidth(bool checked, const VnStates& s) const {
  if (checked) return s.hovered && !s.pressed ? 4 : 5;
  return s.pressed ? 4.5 : 1;
}

VnTheme buildVnTheme(const VnPalette& p) {
  VnTheme t;
  t.brightness = p.brightness;
  t.accent = {p.accentPressed, p.accentPressed, p.accent, p.accent, p.accent, p.accent, p.hoverFill};
  t.scaffoldBackground = p.canvas;
  t.backdrop = p.canvas;
  t.cardColor = p.surface;
  t.menuColor = p.popover;
  t.selectionColor = p.accentTint;
  t.typography = VnType::fluent(p);
  // The standard set must come first, since it would overwrite the palette's text colours assigned
  // below.
  t.resources = KitResources::standard(p.brightness);
  t.resources.textFillPrimary = p.textPrimary;
  t.resources.textFillSecondary = p.textSecondary;
  t.resources.textFillTertiary = p.textTertiary;
  t.resources.textFillDisabled = p.textDisabled;
  t.palette = p;
  t.focusBorder.outerColor = p.accent;
  t.focusBorder.innerColor = p.canvas;
  // Tooltips are inverted: the text colour is the background and the canvas colour the text.
  t.tooltip.background = p.textPrimary;
  t.tooltip.text = VnType(p).meta().withColor(p.canvas);
  t.button.borderColor = p.border;
  t.button.canvas = p.canvas;
  t.button.pressedFill = p.pressedFill;
  t.button.hoverFill = p.hoverFill;
  t.button.textPrimary = p.textPrimary;
  t.button.textDisabled = p.textDisabled;
  // Values go in by position and all are colours, so a swapped pair would compile unnoticed.
  t.radio = {p.canvas, p.pressedFill, p.hoverFill, p.accent, p.accentPressed, p.accentDisabled, p.border, p.textDisabled};
  t.slider = {p.accent, p.accent, p.border};
  return t;
}

QPalette VnTheme::toQPalette() const {
  // A theme without a palette borrows the light one, though the window, tooltip base and highlight
  // colours still come from the theme's own fields.
  const VnPalette& p = palette ? *palette : VnPalette::light();
  QPalette q;
  q.setColor(QPalette::Window, scaffoldBackground);
  q.setColor(QPalette::WindowText, p.textPrimary);
  q.setColor(QPalette::Base, p.canvas);
  q.setColor(QPalette::AlternateBase, p.surface);
  q.setColor(QPalette::Text, p.textPrimary);
  q.setColor(QPalette::PlaceholderText, p.textTertiary);
  q.setColor(QPalette::Button, p.canvas);
  q.setColor(QPalette::ButtonText, p.textPrimary);
  q.setColor(QPalette::ToolTipBase, tooltip.background);
  q.setColor(QPalette::ToolTipText, p.canvas);
  q.setColor(QPalette::Highlight, selectionColor);
  q.setColor(QPalette::HighlightedText, p.textPrimary);
  q.setColor(QPalette::Link, p.accent);
  q.setColor(QPalette::Mid, p.border);
  q.setColor(QPalette::Midlight, p.divider);
  q.setColor(QPalette::BrightText, p.danger);
  // setColor without a group writes all groups, so the disabled texts must be set after the calls
  // above or they would be overwritten.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    q.setColor(QPalette::Disabled, role, p.textDisabled);
  return q;
}

}  // namespace vn::desktoptheme

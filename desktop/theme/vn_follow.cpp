// Following the theme where a view stands.
#include "desktop/theme/vn_follow.h"

#include <QPainter>
#include <QVariant>
#include <QWidget>

#include "desktop/theme/vn_context.h"

namespace vn::desktoptheme {

namespace {

constexpr char kDockStrip[] = "vnDockStrip";
constexpr char kOwnColours[] = "vnOwnColours";

bool markedUp(const QWidget* widget, const char* mark) {
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    if (w->property(mark).toBool()) return true;
  }
  return false;
}

}  // namespace

QColor followTheme(const VnPalette& now, const QColor& color, bool onDock) {
  // Slots by their place in colors(): the text colours, the accent's, the
  // three states', and the dock's (the same strip in both themes).
  constexpr int kText[] = {5, 6, 7, 8, 9, 10};
  constexpr int kMapped[] = {5, 6, 7, 8, 9, 10, 13, 14, 15, 16, 17, 19, 20, 21};
  constexpr int kDock[] = {22, 23, 24, 25, 26, 27, 28, 29};
  const auto mine = now.colors();
  for (int i : kText) {
    if (mine[i] == color) return color;
  }
  const auto theirs = (now.brightness == theme::Brightness::dark ? VnPalette::light() : VnPalette::dark()).colors();
  if (!onDock) {
    // The dark theme's light texts are the dock's texts in the light theme.
    for (int i : kText) {
      if (theirs[i] == color) return mine[i];
    }
  }
  for (int i : kDock) {
    if (mine[i] == color) return color;
  }
  for (int i : kMapped) {
    if (theirs[i] == color) return mine[i];
  }
  return color;
}

int paletteSlotOf(const VnPalette& palette, const QColor& color) {
  const auto colors = palette.colors();
  for (int i : {5, 6, 7, 8, 9, 10, 22, 23, 24, 25, 26, 27, 28, 29}) {
    if (colors[i] == color) return i;
  }
  for (int i = 0; i < VnPalette::kColorCount; ++i) {
    if (colors[i] == color) return i;
  }
  return -1;
}

void markDockStrip(QWidget* widget, bool on) { widget->setProperty(kDockStrip, on); }

bool onDockStrip(const QWidget* widget) { return markedUp(widget, kDockStrip); }

void markOwnColours(QWidget* widget, bool on) { widget->setProperty(kOwnColours, on); }

bool keepsOwnColours(const QWidget* widget) { return markedUp(widget, kOwnColours); }

QColor themedColor(const QPainter& p, const QColor& color) {
  const auto* widget = dynamic_cast<const QWidget*>(p.device());
  if (!widget || keepsOwnColours(widget)) return color;
  return followTheme(VnContext::vn(widget), color, onDockStrip(widget));
}

}  // namespace vn::desktoptheme

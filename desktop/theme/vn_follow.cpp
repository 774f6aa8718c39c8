// Following the theme where a view stands.
#include "desktop/theme/vn_follow.h"

#include <QPainter>
#include <QWidget>

#include "desktop/theme/vn_context.h"

namespace vn::desktoptheme {

QColor followTheme(const VnPalette& now, const QColor& color) {
  // Slots by their place in colors(): the text colours, the accent's, the
  // three states', and the dock's (the same strip in both themes).
  constexpr int kText[] = {5, 6, 7, 8, 9, 10};
  constexpr int kMapped[] = {5, 6, 7, 8, 9, 10, 13, 14, 15, 16, 17, 19, 20, 21};
  constexpr int kDock[] = {22, 23, 24, 25, 26, 27, 28, 29};
  const auto mine = now.colors();
  for (int i : kText) {
    if (mine[i] == color) return color;
  }
  for (int i : kDock) {
    if (mine[i] == color) return color;
  }
  const auto theirs = (now.brightness == theme::Brightness::dark ? VnPalette::light() : VnPalette::dark()).colors();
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

QColor themedColor(const QPainter& p, const QColor& color) {
  const auto* widget = dynamic_cast<const QWidget*>(p.device());
  return widget ? followTheme(VnContext::vn(widget), color) : color;
}

}  // namespace vn::desktoptheme

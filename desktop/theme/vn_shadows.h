// The shadow under the now-playing dock.
#pragma once

#include <QColor>
#include <QPointF>

#include <vector>

#include "desktop/theme/vn_palette.h"

namespace vn::desktoptheme {

// Describes a shadow as plain values and derives the dock's from a palette: the colour follows the
// theme, while the offset of 12 downwards and the blur of 32 are fixed.
struct VnShadow {
  QColor color;
  QPointF offset;
  qreal blurRadius = 0;
  qreal spreadRadius = 0;
  bool operator==(const VnShadow&) const = default;
};

struct VnShadows {
  static constexpr QPointF kDockOffset{0, 12};
  static constexpr qreal kDockBlur = 32;

  static std::vector<VnShadow> dock(const VnPalette& p) { return {VnShadow{p.dockShadow, kDockOffset, kDockBlur, 0}}; }
};

}  // namespace vn::desktoptheme

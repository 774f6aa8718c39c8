// The colours, text styles and timings every insights chart paints with, the
// heat colours of a level, and a heat ramp derived from a brand colour in the
// OKLCH space.
#pragma once

#include "desktop/theme/vn_palette.h"
#include "shared/theme/text_style.h"

#include <QColor>

#include <array>
#include <chrono>

class QWidget;

namespace vn::insightsscreen {

struct ChartMotion {
  using ms = std::chrono::milliseconds;
  ms spark{640}, grow{560}, stagger{280}, heat{820}, heatCell{320}, ring{820}, countUp{900}, morph{460};
  // Ease-out cubic: the Bézier with control points (0.215, 0.61) and (0.355, 1.0).
  static double curve(double t);
};
inline constexpr ChartMotion kChartMotion{};

struct OkLch {
  double lightness = 0, chroma = 0, hue = 0;
  static OkLch of(const QColor& color);
  QColor toColor() const;
  static double cbrt(double x);
};

struct BrandRamp {
  QColor empty, neutral;
  std::array<QColor, 5> ramp;
};

struct ChartStyle {
  QColor surface, accent, accentStrong, neutral;
  std::array<QColor, 5> ramp;
  QColor empty, grid, guide, ink, tooltipFill;
  theme::VnTextStyle axisLabel, ruleLabel, tooltipTitle, tooltipBody;
  ChartMotion motion;

  // The heat colour of a level 0..5; levels between whole ones blend.
  QColor rampAt(double level) const;
  static ChartStyle fallback(const desktoptheme::VnPalette& palette);
  static BrandRamp brandRamp(const QColor& brand, const QColor& surface, bool dark);
  // The style for charts drawn on `surface`.
  static ChartStyle on(const desktoptheme::VnPalette& palette, const QColor& surface);
};

// The card surface of the insights screens.
QColor cardSurface(const desktoptheme::VnPalette& palette);
// The style in force for `widget`: the one set on it or an ancestor with
// `setChartStyle`, else the fallback of its palette.
ChartStyle chartStyleOf(const QWidget* widget);
void setChartStyleSurface(QWidget* widget, const QColor& surface);

}  // namespace vn::insightsscreen

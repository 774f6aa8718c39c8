// The colours, text styles and timings every insights chart paints with, the
// heat colours of a level, a heat ramp derived from a brand colour in the
// OKLCH space, and the theme that hands one style down to the charts below it.
#pragma once

#include "desktop/theme/vn_palette.h"
#include "shared/theme/text_style.h"

#include <QColor>

#include <array>
#include <chrono>
#include <memory>

class QWidget;

namespace vn::insightsscreen {

// One constant set of chart timings; every chart animation eases with `curve`.
struct ChartMotion {
  using ms = std::chrono::milliseconds;
  ms spark{640};     // the sparkline's reveal
  ms grow{560};      // one bar's growth; the meter's reveal
  ms stagger{280};   // the spread of bar starts
  ms heat{820};      // the heatmap's reveal
  ms heatCell{320};  // one heat cell's appearance
  ms ring{820};      // the ring's reveal
  ms countUp{900};   // numbers counting up to their value
  ms morph{460};     // values moving to new data
  // Bar and range-bar reveals: one bar's growth plus the spread of starts.
  constexpr ms barReveal() const { return grow + stagger; }
  // The share of a bar reveal over which bar starts are spread (1/3).
  constexpr double staggerFraction() const { return double(stagger.count()) / double(barReveal().count()); }
  // The share of the heat reveal one cell takes to come in (320/820).
  constexpr double heatWindow() const { return double(heatCell.count()) / double(heat.count()); }
  // Ease-out cubic: the Bézier with control points (0.215, 0.61) and (0.355, 1.0).
  static double curve(double t);
};
inline constexpr ChartMotion kChartMotion{};

// A colour in OKLCH: lightness 0..1, chroma, hue in degrees.
struct OkLch {
  double lightness = 0, chroma = 0, hue = 0;
  // Of an sRGB colour (alpha ignored); the hue is in 0 (inclusive) to 360 (exclusive).
  static OkLch of(const QColor& color);
  // The opaque sRGB colour, each channel clamped to 0..1; any hue angle.
  QColor toColor() const;
  // The real cube root keeping the sign; exactly 1 for 1.
  static double cbrt(double x);
};

struct BrandRamp {
  QColor empty, neutral;
  std::array<QColor, 5> ramp;
};

// A style is handed around by pointer: two styles are the same only when they
// are the same object, so a chart theme replaced by an equal copy still counts
// as a new style.
struct ChartStyle {
  QColor surface;       // the card the chart sits on: the end dot's halo, the rule chip
  QColor accent;        // the main series
  QColor accentStrong;  // the hovered bar or range bar
  QColor neutral;       // the secondary series
  std::array<QColor, 5> ramp;  // heat levels 1 to 5, weakest first
  QColor empty;         // heat level 0, the ring's and the meter's track
  QColor grid;          // gridlines, baselines, percentage lines
  QColor guide;         // the hover guide, rule lines, the reference line
  QColor ink;           // the outline of the hovered heat cell
  QColor tooltipFill;
  theme::VnTextStyle axisLabel, ruleLabel, tooltipTitle, tooltipBody;
  ChartMotion motion;

  // The heat colour of a level 0..5; levels between whole ones blend.
  QColor rampAt(double level) const;
  // The style of the palette's theme, for charts outside any chart theme.
  static ChartStyle fallback(const desktoptheme::VnPalette& palette);
  static BrandRamp brandRamp(const QColor& brand, const QColor& surface, bool dark);
};

using ChartStyleRef = std::shared_ptr<const ChartStyle>;

// The card surface of the insights screens.
QColor cardSurface(const desktoptheme::VnPalette& palette);
// Component-wise, alpha included, from `a` towards `b` by t.
QColor lerpColor(const QColor& a, const QColor& b, double t);

// Hands one style to every chart below a widget.
class ChartTheme {
 public:
  // Puts `style` on `scope`. Returns whether it is a different object than the
  // one already there; only then are the charts below told to repaint.
  static bool provide(QWidget* scope, ChartStyleRef style);
  // The style of the nearest theme above `context`, else the fallback of its palette.
  static ChartStyleRef of(const QWidget* context);
};

}  // namespace vn::insightsscreen

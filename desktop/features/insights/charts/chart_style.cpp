// Chart colours and timings.
#include "desktop/features/insights/charts/chart_style.h"

#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_type.h"

#include "shared/core/services/ambient.h"

#include <QWidget>

#include <cmath>
#include <numbers>

namespace vn::insightsscreen {

using desktoptheme::VnPalette;

namespace {

// What a chart theme puts on its scope.
struct ProvidedChartStyle {
  ChartStyleRef style;
};

// The fallback ramp runs from the card surface to the accent at these steps.
constexpr double kFallbackRampSteps[5] = {0.25, 0.42, 0.6, 0.8, 1.0};
constexpr double kGridAlpha = 0.08;
constexpr double kGuideAlpha = 0.45;

QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(static_cast<float>(alpha));
  return c;
}

// The sRGB transfer curve and, below, its inverse: the OKLCH matrices work on linear light, not on
// stored channel values.
double toLinear(double x) { return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4); }
// Colours outside sRGB can arrive negative; they take the straight branch, since `pow` would turn
// them into NaN.
double fromLinear(double x) { return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055; }

theme::VnTextStyle ui(int weight, qreal size, qreal lineHeight, const QColor& color) {
  theme::VnTextStyle s;
  s.families = desktoptheme::VnType::uiFamilies();
  s.weight = weight;
  s.size = size;
  s.lineHeight = lineHeight;
  s.color = color;
  return s;
}

double cubicBezier(double x1, double y1, double x2, double y2, double t) {
  // Solve x(u) = t by bisection (x grows with u), then read y(u).
  const auto coord = [](double p1, double p2, double u) {
    return 3 * p1 * u * (1 - u) * (1 - u) + 3 * p2 * u * u * (1 - u) + u * u * u;
  };
  double lo = 0, hi = 1, u = t;
  // For `ChartMotion::curve` at t = 0.5, u = 0.5 gives x of about 0.339, too low, so u becomes
  // 0.75; that gives about 0.602, too high, so u becomes 0.625. It settles near 0.665, where y is
  // about 0.875. Thirty halvings bound the work if the tolerance is not met sooner.
  for (int i = 0; i < 30; ++i) {
    const double x = coord(x1, x2, u) - t;
    if (std::fabs(x) < 1e-7) break;
    if (x > 0) hi = u;
    else lo = u;
    u = (lo + hi) / 2;
  }
  return coord(y1, y2, u);
}

}  // namespace

// `t` is not clamped here; callers keep it within 0 to 1.
QColor lerpColor(const QColor& a, const QColor& b, double t) {
  const auto mixc = [t](double x, double y) { return x + (y - x) * t; };
  QColor c;
  c.setRgbF(static_cast<float>(mixc(a.redF(), b.redF())), static_cast<float>(mixc(a.greenF(), b.greenF())),
            static_cast<float>(mixc(a.blueF(), b.blueF())), static_cast<float>(mixc(a.alphaF(), b.alphaF())));
  return c;
}

double ChartMotion::curve(double t) {
  // The ends are answered exactly, so a finished animation reads 1 and not a near value from the
  // bisection.
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  return cubicBezier(0.215, 0.61, 0.355, 1.0, t);
}

double OkLch::cbrt(double x) {
  if (x == 1.0) return 1.0;
  // `pow` of a negative base with a fractional exponent is NaN, so the sign is taken out and put
  // back: -8 gives -2.
  return x < 0 ? -std::pow(-x, 1.0 / 3.0) : std::pow(x, 1.0 / 3.0);
}

// Goes from linear RGB through three cone-like responses and their cube roots to lightness and two
// colour axes, then to polar form. White gives 1 for l, m and s, hence a lightness of about 1 and
// a chroma of about 0. For greys the hue is little more than rounding noise.
OkLch OkLch::of(const QColor& color) {
  const double r = toLinear(color.redF()), g = toLinear(color.greenF()), b = toLinear(color.blueF());
  const double l = cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  const double L = 0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s;
  const double A = 1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s;
  const double B = 0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s;
  double hue = std::atan2(B, A) * 180.0 / std::numbers::pi;
  // `atan2` answers from -180 to 180 degrees, so -30 becomes 330.
  if (hue < 0) hue += 360;
  return {L, std::sqrt(A * A + B * B), hue};
}

QColor OkLch::toColor() const {
  const double h = hue * std::numbers::pi / 180.0;
  const double a = chroma * std::cos(h), b = chroma * std::sin(h);
  const double l_ = lightness + 0.3963377774 * a + 0.2158037573 * b;
  const double m_ = lightness - 0.1055613458 * a - 0.0638541728 * b;
  const double s_ = lightness - 0.0894841775 * a - 1.2914855480 * b;
  // Cubing undoes the cube roots taken in `of`.
  const double l = l_ * l_ * l_, m = m_ * m_ * m_, s = s_ * s_ * s_;
  const double r = 4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s;
  const double g = -1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s;
  const double bl = -0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s;
  // Each channel is clipped on its own, so a colour far outside sRGB can come back with a shifted
  // hue.
  const auto channel = [](double x) { return static_cast<float>(std::clamp(fromLinear(x), 0.0, 1.0)); };
  QColor c;
  c.setRgbF(channel(r), channel(g), channel(bl), 1.0f);
  return c;
}

QColor ChartStyle::rampAt(double level) const {
  const int n = static_cast<int>(ramp.size());
  // Written as a negation so that NaN also gives the empty colour.
  if (!(level > 0)) return empty;
  if (level >= n) return ramp.back();
  const int i = static_cast<int>(std::floor(level));
  // Level 2.5 blends halfway from `ramp[1]` (level 2) to `ramp[2]` (level 3); level 0.5 blends
  // from `empty` to `ramp[0]`.
  const QColor lower = i == 0 ? empty : ramp[static_cast<size_t>(i - 1)];
  return lerpColor(lower, ramp[static_cast<size_t>(i)], level - i);
}

QColor cardSurface(const VnPalette& palette) { return palette.hoverFill; }

ChartStyle ChartStyle::fallback(const VnPalette& p) {
  ChartStyle s;
  s.surface = cardSurface(p);
  s.accent = p.accent;
  s.accentStrong = p.accentPressed;
  s.neutral = p.textDisabled;
  for (size_t i = 0; i < s.ramp.size(); ++i) s.ramp[i] = lerpColor(s.surface, p.accent, kFallbackRampSteps[i]);
  s.empty = p.pressedFill;
  s.grid = withAlpha(p.textPrimary, kGridAlpha);
  s.guide = withAlpha(p.textPrimary, kGuideAlpha);
  s.ink = p.textPrimary;
  // The tooltip inverts the page: the text colour fills it and the canvas colour writes on it.
  s.tooltipFill = p.textPrimary;
  s.axisLabel = ui(400, 12, 1.4, p.textMuted);
  s.ruleLabel = ui(500, 12, 1.4, p.textPrimary);
  s.tooltipTitle = ui(500, 14, 1.3, p.canvas);
  s.tooltipBody = ui(400, 12, 1.3, p.canvas);
  return s;
}

BrandRamp ChartStyle::brandRamp(const QColor& brand, const QColor& surface, bool dark) {
  const double H = OkLch::of(brand).hue, S = OkLch::of(surface).lightness;
  const auto c = [](double l, double ch, double h) { return OkLch{l, ch, h}.toColor(); };
  BrandRamp r;
  if (dark) {
    // On dark surfaces the brand itself is level 3, and stronger levels get lighter. The steps
    // stay in order only while the brand's lightness lies between 0.57 and 0.78.
    r.ramp = {c(0.45, 0.062, H - 3.7), c(0.57, 0.076, H - 1.7), brand, c(0.78, 0.072, H + 8.3), c(0.86, 0.056, H + 16.3)};
    r.neutral = c(0.52, 0.012, H + 22);
    r.empty = c(S + 0.055, 0.008, H + 27);
  } else {
    // On light surfaces the brand is level 5, the darkest as long as its lightness is below 0.485.
    // Hues past 360 need no wrapping, because `toColor` only takes their sine and cosine.
    r.ramp = {c(0.725, 0.05, H + 22.4), c(0.645, 0.062, H + 12.4), c(0.565, 0.074, H + 5.4), c(0.485, 0.082, H + 1.4), brand};
    r.neutral = c(0.70, 0.014, H + 30);
    // Follows the surface: a lightness of 0.97 gives 0.92.
    r.empty = c(S - 0.05, 0.016, H + 35);
  }
  return r;
}

bool ChartTheme::provide(QWidget* scope, ChartStyleRef style) {
  if (auto* cell = services::detail::directCell<ProvidedChartStyle>(scope); cell && cell->value.style == style) return false;
  services::provideAmbient(scope, ProvidedChartStyle{std::move(style)});
  // Charts read the style when they paint.
  scope->update();
  for (QWidget* w : scope->findChildren<QWidget*>()) w->update();
  return true;
}

ChartStyleRef ChartTheme::of(const QWidget* context) {
  if (const ProvidedChartStyle* provided = services::lookupAmbient<ProvidedChartStyle>(context)) return provided->style;
  // Builds a new object on each call, so two fallbacks differ by identity even when their colours
  // are equal.
  return std::make_shared<const ChartStyle>(ChartStyle::fallback(desktoptheme::VnContext::vn(context)));
}

}  // namespace vn::insightsscreen

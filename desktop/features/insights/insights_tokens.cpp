// Insights text and chart styles.
#include "desktop/features/insights/insights_tokens.h"

#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_type.h"

#include <optional>

namespace vn::insightsscreen {

namespace {

// Turns the palette of a context into finished text styles and chart styles. of() takes the
// palette, and the text methods pass its colours through styled(), which picks the heading or
// interface font families and fills in the rest. chart() goes through chartOn() with the card
// surface. The palette is held by value, so an object made before a theme change keeps giving the
// old colours; call of() again for the new ones.
constexpr double kLightGridAlpha = 0.08;
constexpr double kDarkGridAlpha = 0.09;
constexpr double kTokenGuideAlpha = 0.45;

// A line height or letter spacing that is not given stays unset in the style, which is not the
// same as 0.
theme::VnTextStyle styled(bool heading, int weight, qreal size, std::optional<qreal> lineHeight, const QColor& color,
                          std::optional<qreal> letterSpacing = std::nullopt) {
  theme::VnTextStyle s;
  s.families = heading ? desktoptheme::VnType::headingFamilies() : desktoptheme::VnType::uiFamilies();
  s.weight = weight;
  s.size = size;
  s.lineHeight = lineHeight;
  s.color = color;
  s.letterSpacing = letterSpacing;
  return s;
}

QColor alpha(QColor c, double a) {
  // Replaces the colour's own alpha instead of multiplying it: a half-clear colour given 0.08
  // comes out at 0.08, not 0.04.
  c.setAlphaF(static_cast<float>(a));
  return c;
}

}  // namespace

InsightsTokens InsightsTokens::of(const QObject* context) { return {desktoptheme::VnContext::vn(context)}; }

theme::VnTextStyle InsightsTokens::pageTitle() const { return styled(true, 400, 34, 1.15, palette.textPrimary, -1.1); }
theme::VnTextStyle InsightsTokens::summary() const { return styled(true, 400, 22, 1.3, palette.textSecondary, -0.2); }
theme::VnTextStyle InsightsTokens::cardTitle() const { return styled(false, 500, 16, 1.4, palette.textPrimary); }
theme::VnTextStyle InsightsTokens::note() const { return styled(false, 500, 13, std::nullopt, palette.textTertiary); }
theme::VnTextStyle InsightsTokens::takeaway() const { return styled(false, 400, 14, 1.55, palette.textSecondary); }
theme::VnTextStyle InsightsTokens::lead() const { return styled(false, 400, 16, 1.55, palette.textSecondary); }

theme::VnTextStyle InsightsTokens::rowNumber() const {
  theme::VnTextStyle s = styled(false, 400, 14, 1.55, palette.textSecondary);
  // Digits of equal width keep numbers in neighbouring rows lined up.
  s.tabularFigures = true;
  return s;
}

theme::VnTextStyle InsightsTokens::detailTitle() const { return styled(true, 400, 26, 1.2, palette.textPrimary, -0.4); }
theme::VnTextStyle InsightsTokens::kpiLabel() const { return styled(false, 500, 13, std::nullopt, palette.textSecondary); }
theme::VnTextStyle InsightsTokens::rowMeta() const { return styled(false, 400, 12, std::nullopt, palette.textTertiary); }
theme::VnTextStyle InsightsTokens::quote() const { return styled(false, 400, 14, 1.55, palette.textSecondary); }
theme::VnTextStyle InsightsTokens::tab() const { return styled(false, 500, 14, 1.2, palette.textSecondary); }
theme::VnTextStyle InsightsTokens::chip() const { return styled(false, 500, 13, std::nullopt, palette.textSecondary); }

QColor InsightsTokens::card() const { return cardSurface(palette); }

ChartStyleRef InsightsTokens::chart() const { return chartOn(cardSurface(palette)); }

ChartStyleRef InsightsTokens::chartOn(const QColor& surface) const {
  const bool dark = palette.brightness == theme::Brightness::dark;
  // The examples put the accent in as the brand and the card surface as the surface.
  const BrandRamp r = ChartStyle::brandRamp(palette.accent, cardSurface(palette), dark);
  // The fallback supplies whatever is not set below, so a field added to ChartStyle keeps its
  // fallback value here until it gets a line of its own.
  ChartStyle s = ChartStyle::fallback(palette);
  s.surface = surface;
  // The dark theme takes both accents one step earlier in the ramp than the light one: steps 2 and
  // 3 instead of 3 and 4. The ramp therefore needs at least five steps.
  s.accent = dark ? r.ramp[2] : r.ramp[3];
  s.accentStrong = dark ? r.ramp[3] : r.ramp[4];
  s.neutral = r.neutral;
  s.ramp = r.ramp;
  s.empty = r.empty;
  s.grid = alpha(palette.textPrimary, dark ? kDarkGridAlpha : kLightGridAlpha);
  s.guide = alpha(palette.textPrimary, kTokenGuideAlpha);
  s.ink = palette.textPrimary;
  s.tooltipFill = palette.textPrimary;
  return std::make_shared<const ChartStyle>(std::move(s));
}

}  // namespace vn::insightsscreen

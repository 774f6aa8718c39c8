// The getters of the type scale and the kit's type ramp.
#include "desktop/theme/vn_type.h"

#include "desktop/theme/vn_context.h"

namespace vn::desktoptheme {
namespace {

using theme::VnTextStyle;

// Builds every style by value from a palette. One helper fills in UI text, one fills in headings,
// and the getters of the scale are short calls to them with their own numbers. The kit ramp goes
// through a third helper that converts its line heights and then uses the UI one. Only the family
// lists are kept between calls, so a style holds the palette's colours as they were when it was
// made.
constexpr qreal kDefaultLineHeight = 1.4;

VnTextStyle ui(int weight, const QColor& color, qreal size, qreal lineHeight = kDefaultLineHeight) {
  VnTextStyle s;
  s.families = VnType::uiFamilies();
  s.weight = weight;
  s.color = color;
  s.size = size;
  s.lineHeight = lineHeight;
  return s;
}

// Headings share weight 400; their letter spacing tightens as they grow, from -0.2 at size 22 to
// -1.1 at 34.
VnTextStyle heading(const QColor& color, qreal size, qreal lineHeight, qreal letterSpacing) {
  VnTextStyle s;
  s.families = VnType::headingFamilies();
  s.weight = 400;
  s.color = color;
  s.size = size;
  s.lineHeight = lineHeight;
  s.letterSpacing = letterSpacing;
  return s;
}

// The kit ramp gives line heights in pixels; styles carry them as multiples.
VnTextStyle ramp(qreal size, int weight, qreal lineHeightPx, const QColor& color) {
  // 92 px on size 68 becomes about 1.35, and 20 px on size 14 about 1.43. The size is the divisor,
  // so it must not be zero.
  return ui(weight, color, size, lineHeightPx / size);
}

}  // namespace

const QStringList& VnType::uiFamilies() {
  static const QStringList f{QStringLiteral("Inter"), QStringLiteral("Segoe UI Variable Text"),
                             QStringLiteral("Segoe UI"), QStringLiteral("Segoe UI Symbol")};
  return f;
}

const QStringList& VnType::headingFamilies() {
  static const QStringList f{QStringLiteral("Tienne"), QStringLiteral("Caladea")};
  return f;
}

const QStringList& VnType::companionFamilies() {
  // Drops the first UI family and keeps the rest as fallbacks, so this relies on "Inter" staying
  // at the head of that list.
  static const QStringList f = QStringList{QStringLiteral("Newsreader")} + uiFamilies().mid(1);
  return f;
}

VnTextStyle VnType::display() const { return heading(palette_.textPrimary, 34, 1.15, -1.1); }
VnTextStyle VnType::bookTitle() const { return heading(palette_.textPrimary, 30, 1.15, -0.5); }
VnTextStyle VnType::h1() const { return heading(palette_.textPrimary, 26, 1.2, -0.4); }
VnTextStyle VnType::modalTitle() const { return heading(palette_.textPrimary, 22, 1.3, -0.2); }
VnTextStyle VnType::paneTitle() const { return modalTitle(); }
VnTextStyle VnType::bodyLarge() const { return ui(400, palette_.textSecondary, 16, 1.55); }
VnTextStyle VnType::bodyLargeStrong() const { return ui(500, palette_.textPrimary, 16); }
VnTextStyle VnType::body() const { return ui(400, palette_.textSecondary, 14, 1.55); }
VnTextStyle VnType::bodyStrong() const { return ui(500, palette_.textPrimary, 14, 1.55); }
VnTextStyle VnType::label() const { return ui(500, palette_.textPrimary, 14, 1.3); }
VnTextStyle VnType::button() const { return ui(500, palette_.textPrimary, 14, 1.2); }
VnTextStyle VnType::nav() const { return ui(500, palette_.textSecondary, 14, 1.2); }
VnTextStyle VnType::helper() const { return ui(400, palette_.textMuted, 13); }
VnTextStyle VnType::caption() const { return ui(500, palette_.textMuted, 13); }
VnTextStyle VnType::captionStrong() const { return ui(500, palette_.textSecondary, 13); }
VnTextStyle VnType::meta() const { return ui(400, palette_.textMuted, 12); }

VnTextStyle VnType::tabular() const {
  VnTextStyle s = ui(400, palette_.textMuted, 12);
  // Digits of equal width keep columns and changing numbers from shifting sideways.
  s.tabularFigures = true;
  return s;
}

VnKitTypography VnType::fluent(const VnPalette& p) {
  // Filled by position: the order must match the fields of VnKitTypography, from display to
  // caption. All eight have the same type, so a swap would still compile.
  return {ramp(68, 600, 92, p.textPrimary),   ramp(40, 600, 52, p.textPrimary),
          ramp(28, 600, 36, p.textPrimary),   ramp(20, 600, 28, p.textPrimary),
          ramp(18, 400, 24, p.textSecondary), ramp(14, 600, 20, p.textPrimary),
          ramp(14, 400, 20, p.textSecondary), ramp(12, 300, 16, p.textTertiary)};
}

VnTextStyle companionVoice(const VnPalette& palette) {
  VnTextStyle s;
  s.families = VnType::companionFamilies();
  s.italic = true;
  s.weight = 400;
  s.size = 16;
  s.lineHeight = 1.4;
  s.color = palette.textTertiary;
  return s;
}

VnTextStyle companionVoice(const QObject* context) { return companionVoice(VnContext::vn(context)); }

}  // namespace vn::desktoptheme

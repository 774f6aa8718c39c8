// Resolving the reader's type style.
#include "desktop/features/reading/typeset/reader_typography.h"

#include "shared/theme/font_preview.h"

#include <QHashFunctions>

#include <algorithm>
#include <cmath>

namespace vn::reader {

using prefs::AccessibilityProfile;

namespace {

// Turns the layout, reading profile, theme and text settings into one finished style.
// ReaderTypography::resolve settles the family and a whole-number body size first, then derives
// the heading size, line height, indent and paragraph gap from that size, so a change to the size
// moves all of them. readerLineHeightFactor supplies the line height as a multiple of the size.
// Nothing is kept between calls.
constexpr double kPagedBaseSize = 18;
constexpr double kScrollBaseSize = 20;
constexpr double kStageBaseSize = 30;
constexpr double kVisionSizeFactor = 1.3;
constexpr double kDyslexiaLetterSpacing = 0.04;  // of the size
constexpr int kRegularWeight = 400;
constexpr int kCaslonBodyAxis = 430;
constexpr int kBoldWeight = 700;
constexpr double kStageHeadingFactor = 0.8;
constexpr double kHeadingFactor = 1.12;
constexpr double kPagedIndent = 1.5;  // of the size
constexpr double kScrollGap = 0.6;    // of the line height
constexpr double kStageGap = 0.9;
constexpr double kDefaultSpacing = 1.5;
const QString kDefaultFamily = QStringLiteral("Inter");

double baseSizeOf(ReaderLayout layout) {
  switch (layout) {
    case ReaderLayout::twoPages:
    case ReaderLayout::onePage: return kPagedBaseSize;
    case ReaderLayout::scroll: return kScrollBaseSize;
    case ReaderLayout::stage: return kStageBaseSize;
  }
  return kPagedBaseSize;
}

// The user spacing at which a profile's base factor applies unchanged; readerLineHeightFactor
// scales by the distance from it.
double profileDefaultSpacing(AccessibilityProfile profile) {
  switch (profile) {
    case AccessibilityProfile::readingComprehension: return 1.5;
    case AccessibilityProfile::dyslexia: return 1.6;
    case AccessibilityProfile::vision: return 1.25;
  }
  return 1.5;
}

bool paged(ReaderLayout layout) { return layout == ReaderLayout::twoPages || layout == ReaderLayout::onePage; }

}  // namespace

QFont ReaderFontStyle::font() const {
  QFont f = text.font();
  // Set both ways, so a feature list without "kern" turns kerning off instead of leaving the
  // font's default.
  f.setKerning(features.contains(QStringLiteral("kern")));
  return f;
}

std::size_t qHash(const ReaderTypeStyle& s, std::size_t seed) {
  const auto fontHash = [](const ReaderFontStyle& f, std::size_t h) {
    // An absent spacing hashes as -1. It may collide with a real -1, which is harmless because
    // equality still tells the two apart.
    h = qHashMulti(h, f.text.families, f.text.size, f.text.weight, f.text.italic, f.text.letterSpacing.value_or(-1),
                   f.text.lineHeight.value_or(-1), f.text.tabularFigures, f.features, f.wghtAxis);
    return h;
  };
  // The body's hash seeds the heading's, so swapping the two styles changes the result.
  std::size_t h = fontHash(s.bodyStyle, seed);
  h = fontHash(s.headingStyle, h);
  return qHashMulti(h, s.lineHeight, s.indent, s.justify, s.hyphenate, s.paragraphGap);
}

// The stage layout keeps the starting base and floor whatever the profile. Half of the spacing's
// distance from the profile default scales the base: dyslexia at 2.0 gives 1.65 * (1 + 0.5 * 0.4)
// = 1.98, while at 1.0 the product 1.155 is raised to the floor of 1.5.
double readerLineHeightFactor(ReaderLayout layout, AccessibilityProfile profile, bool caslon, double s) {
  double base = 1.45;
  double floor = 1.2;
  if (layout != ReaderLayout::stage) {
    switch (profile) {
      case AccessibilityProfile::dyslexia:
        base = 1.65;
        floor = 1.5;
        break;
      case AccessibilityProfile::vision:
        base = 1.5;
        floor = 1.5;
        break;
      case AccessibilityProfile::readingComprehension:
        base = caslon ? 1.3 : 1.5;
        floor = 1.1;
        break;
    }
  }
  const double spacing = std::isfinite(s) ? std::clamp(s, 1.0, 2.0) : kDefaultSpacing;
  const double d = profileDefaultSpacing(profile);
  if (spacing == d) return base;
  return std::max(floor, base * (1 + 0.5 * (spacing - d)));
}

ReaderTypography ReaderTypography::resolve(const prefs::LyricsAppearance& appearance, ReaderLayout layout,
                                           AccessibilityProfile profile, ReaderTheme theme, bool fontChosen,
                                           double lineSpacing, double scale) {
  // Family, weight axis, features and line-height factor all follow this one flag, so they switch
  // together.
  const bool caslon = theme == ReaderTheme::truePaper && !fontChosen &&
                      profile == AccessibilityProfile::readingComprehension;
  const QString family = caslon ? kCaslonFamily
                                : theme::transcriptFontFamily(appearance.font).value_or(kDefaultFamily);
  const double sizeRatio =
      double(prefs::pixelSizeOf(appearance.size)) / double(prefs::pixelSizeOf(prefs::TranscriptFontSize::normal));
  const double vision = profile == AccessibilityProfile::vision ? kVisionSizeFactor : 1.0;
  // Rounded before anything is derived from it. One page at normal size and scale 1 under the
  // vision profile gives 18 * 1.3 = 23.4, so 23.
  const double size = std::round(baseSizeOf(layout) * scale * sizeRatio * vision);

  ReaderFontStyle body;
  // A family missing from this machine falls back to Inter.
  body.text.families = family == kDefaultFamily ? QStringList{family} : QStringList{family, kDefaultFamily};
  body.text.size = size;
  body.text.weight = kRegularWeight;
  body.wghtAxis = caslon ? kCaslonBodyAxis : kRegularWeight;
  if (profile == AccessibilityProfile::dyslexia) body.text.letterSpacing = kDyslexiaLetterSpacing * size;
  body.features = caslon ? QStringList{QStringLiteral("kern"), QStringLiteral("liga"), QStringLiteral("onum")}
                         : QStringList{QStringLiteral("kern")};

  // Starts as a copy, so the heading keeps the families, the features and any dyslexia letter
  // spacing, which stays a share of the body size.
  ReaderFontStyle heading = body;
  // On the stage the heading is smaller than the body: 30 gives 24. Elsewhere it is larger: 18
  // gives 20.
  heading.text.size = std::round((layout == ReaderLayout::stage ? kStageHeadingFactor : kHeadingFactor) * size);
  heading.text.italic = true;
  heading.text.weight = kBoldWeight;
  heading.wghtAxis = kBoldWeight;

  ReaderTypeStyle style;
  style.bodyStyle = body;
  style.headingStyle = heading;
  style.lineHeight = std::round(readerLineHeightFactor(layout, profile, caslon, lineSpacing) * size);
  // Pages mark a new paragraph by its indent and the other layouts by a gap. Outside pages the
  // indent, justification and hyphenation keep their defaults of zero and false.
  if (paged(layout)) {
    style.indent = std::round(kPagedIndent * size);
    style.justify = profile != AccessibilityProfile::dyslexia;
    style.hyphenate = profile == AccessibilityProfile::readingComprehension;
    style.paragraphGap = 0;
  } else {
    style.paragraphGap = (layout == ReaderLayout::stage ? kStageGap : kScrollGap) * style.lineHeight;
  }
  return ReaderTypography{style, size};
}

}  // namespace vn::reader

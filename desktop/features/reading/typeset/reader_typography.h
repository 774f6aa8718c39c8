// The resolved typography of the reader's text: family, size, weight,
// spacing, line height, indent, justification, hyphenation and paragraph gap
// for a layout, reading profile, theme and the user's text settings.
#pragma once

#include "desktop/features/reading/typeset/reader_layout.h"
#include "desktop/features/reading/typeset/reader_theme.h"
#include "shared/core/prefs/reading_preferences.h"
#include "shared/theme/text_style.h"

#include <QFont>
#include <QStringList>

#include <cstddef>

namespace vn::reader {

// The family true paper sets the reading-comprehension text in when no font is chosen.
inline const QString kCaslonFamily = QStringLiteral("LibreCaslonText");

// A text style with the OpenType features and the "wght" axis the reader
// asks for. Qt 6.4 selects neither, so font() applies kerning through
// setKerning and the weight through the nearest static face; the values stay
// here so equal styles stay equal.
struct ReaderFontStyle {
  theme::VnTextStyle text;
  QStringList features;  // e.g. "kern", "liga", "onum"
  int wghtAxis = 400;

  bool operator==(const ReaderFontStyle&) const = default;
  double fontSize() const { return text.size > 0 ? text.size : 16; }
  QFont font() const;
};

struct ReaderTypeStyle {
  ReaderFontStyle bodyStyle;
  double lineHeight = 0;
  ReaderFontStyle headingStyle;
  double indent = 0;
  bool justify = false;
  bool hyphenate = false;
  double paragraphGap = 0;

  bool operator==(const ReaderTypeStyle&) const = default;
  // A copy with only the line height replaced.
  ReaderTypeStyle copyWith(double newLineHeight) const {
    ReaderTypeStyle s = *this;
    s.lineHeight = newLineHeight;
    return s;
  }
};
std::size_t qHash(const ReaderTypeStyle& style, std::size_t seed = 0);

// The line-height factor of a layout and profile under the user's line
// spacing (clamped to [1, 2]; not a finite number counts as 1.5).
double readerLineHeightFactor(ReaderLayout layout, prefs::AccessibilityProfile profile, bool caslon,
                              double lineSpacing);

struct ReaderTypography {
  ReaderTypeStyle style;
  double fontSize = 0;

  bool operator==(const ReaderTypography&) const = default;

  // `fontChosen`: the user chose a reading font for the profile; `scale` is 1
  // except in the stage layout, where the page passes its window-height scale.
  static ReaderTypography resolve(const prefs::LyricsAppearance& appearance, ReaderLayout layout,
                                  prefs::AccessibilityProfile profile, ReaderTheme theme, bool fontChosen,
                                  double lineSpacing, double scale);
};

}  // namespace vn::reader

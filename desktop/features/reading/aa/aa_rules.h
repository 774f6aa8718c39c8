// The Aa pane's rules: its colours from either palette, the spacing step a
// stored value selects, the vision text scale of a size, when the book serif
// stands in for the font, when the source row shows, and the offset label.
#pragma once

#include "desktop/features/reading/typeset/reader_theme.h"
#include "desktop/theme/vn_choice_colors.h"
#include "desktop/theme/vn_palette.h"
#include "shared/core/prefs/reading_preferences.h"

#include <QColor>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace vn::reader {

struct AaColors {
  QColor text;
  QColor secondary;
  QColor accent;
  QColor onAccent;
  desktoptheme::VnChoiceColors choice;
  bool operator==(const AaColors&) const = default;

  static AaColors app(const desktoptheme::VnPalette& palette);
  static AaColors reader(const ReaderPalette& palette);
};

inline constexpr std::array<double, 3> kSpacingSteps{1.2, 1.5, 1.8};
// The step nearest to `value`; a later step replaces the best only when
// strictly nearer, so a tie keeps the smaller one.
double spacingStepFor(double value);

// The fonts the font box lists, in its order: those whose family is installed
// or bundled here (`available` answers for a family name).
std::vector<prefs::TranscriptFont> offeredReaderFonts(
    const std::function<bool(const QString& family)>& available);

// 1 + 1.5 × (size's point size − small's) / 7.
double visionTextScaleFor(prefs::TranscriptFontSize size);

// The reader sets the text in the book serif (and the font box shows "Book
// serif"): reading comprehension, no preset, no stored font, true paper.
bool usesBookSerif(prefs::AccessibilityProfile profile, const prefs::LyricsAppearance& appearance, bool fontStored,
                   ReaderTheme theme);

// "0.0 s" for offsets under 50 ms either way; else the seconds to one
// decimal with " s earlier" (positive) or " s later" (negative).
QString alignOffsetLabel(qint64 offsetMs);

}  // namespace vn::reader

// The Aa pane's rules.
#include "desktop/features/reading/aa/aa_rules.h"

#include "shared/core/audio/transcript_offset/transcript_time.h"
#include "shared/theme/font_preview.h"

#include <cmath>

namespace vn::reader {

// Stateless functions that turn palettes, stored preferences and an offset into what the pane
// shows. The two colour builders fill the same struct from different palettes, so either result
// fits wherever the struct is used. The rest map one value to a step, a list, a scale, a yes or
// no, or a label.
AaColors AaColors::app(const desktoptheme::VnPalette& p) {
  return {p.textPrimary, p.textSecondary, p.accent, p.onAccent, desktoptheme::VnChoiceColors::of(p)};
}

AaColors AaColors::reader(const ReaderPalette& p) {
  return {p.panelText, p.panelTextMuted, p.accent, p.onAccent,
          desktoptheme::VnChoiceColors{p.panelText, p.panelTextMuted, p.panelTextMuted, p.accent, p.onAccent, p.accent,
                                       p.panelRaised}};
}

double spacingStepFor(double value) {
  double best = kSpacingSteps[0];
  // 1.4 is 0.2 from 1.2 and 0.1 from 1.5, so it gives 1.5; a value beyond the ends gives the end
  // step, as 3 gives 1.8.
  for (double step : kSpacingSteps)
    if (std::abs(step - value) < std::abs(best - value)) best = step;
  return best;
}

std::vector<prefs::TranscriptFont> offeredReaderFonts(const std::function<bool(const QString& family)>& available) {
  using F = prefs::TranscriptFont;
  static constexpr F kAll[] = {F::inter,  F::newsreader, F::kameron,   F::lexend, F::atkinsonHyperlegible,
                               F::openDyslexic, F::andika, F::comicNeue, F::tienne};
  std::vector<F> offered;
  for (F font : kAll) {
    const std::optional<QString> family = theme::transcriptFontFamily(font);
    // A font without a family name is dropped before `available` is asked.
    if (family && available(*family)) offered.push_back(font);
  }
  return offered;
}

double visionTextScaleFor(prefs::TranscriptFontSize size) {
  const double small = prefs::pixelSizeOf(prefs::TranscriptFontSize::small);
  // The small size gives 1, and a size 7 above it gives 2.5.
  return 1 + 1.5 * (prefs::pixelSizeOf(size) - small) / 7;
}

bool usesBookSerif(prefs::AccessibilityProfile profile, const prefs::LyricsAppearance& appearance, bool fontStored,
                   ReaderTheme theme) {
  return profile == prefs::AccessibilityProfile::readingComprehension && !appearance.preset && !fontStored &&
         theme == ReaderTheme::truePaper;
}

QString alignOffsetLabel(qint64 offsetMs) {
  const qint64 v = transcriptoffset::transcriptOffsetToSave(offsetMs);
  if (v == 0) return QStringLiteral("0.0 s");
  // Rounds to tenths before formatting: a `v` of -1300 gives 13, then 1.3, and the label "1.3 s
  // later".
  const double seconds = std::round(std::abs(double(v)) / 100) / 10;
  return QString::number(seconds, 'f', 1) + (v > 0 ? QStringLiteral(" s earlier") : QStringLiteral(" s later"));
}

}  // namespace vn::reader

// Tables of the reading enumerations and the appearance defaults.
#include "shared/core/prefs/reading_preferences.h"

namespace vn::prefs {

using P = AccessibilityProfile;
using F = TranscriptFont;

// In this and the tables below, the id is what gets stored and the label is what is shown. A label
// can change freely, but a changed id makes fromId answer the fallback for values saved earlier.
// The array size is fixed in the header: raise it with each new row, as a size larger than the
// list leaves entries with null text.
const std::array<EnumEntry<P>, 3> EnumTable<P>::entries{{
    {P::readingComprehension, "reading_comprehension", "Focused Reader"},
    {P::dyslexia, "dyslexia", "Dyslexia & ADHD"},
    {P::vision, "vision", "Low Vision"},
}};

// Ids do not follow one pattern from the enumeration names: atkinsonHyperlegible is stored as
// "atkinson".
const std::array<EnumEntry<F>, 10> EnumTable<F>::entries{{
    {F::system, "system", "System"},
    {F::inter, "inter", "Inter"},
    {F::newsreader, "newsreader", "Newsreader"},
    {F::kameron, "kameron", "Kameron"},
    {F::openDyslexic, "open_dyslexic", "OpenDyslexic"},
    {F::lexend, "lexend", "Lexend"},
    {F::andika, "andika", "Andika"},
    {F::comicNeue, "comic_neue", "Comic Neue"},
    {F::tienne, "tienne", "Tienne"},
    {F::atkinsonHyperlegible, "atkinson", "Atkinson Hyperlegible"},
}};

const std::array<EnumEntry<TranscriptFontSize>, 3> EnumTable<TranscriptFontSize>::entries{{
    {TranscriptFontSize::small, "small", "Small"},
    {TranscriptFontSize::normal, "normal", "Normal"},
    {TranscriptFontSize::large, "large", "Large"},
}};

const std::array<EnumEntry<LyricsTheme>, 6> EnumTable<LyricsTheme>::entries{{
    {LyricsTheme::ambient, "ambient", "Ambient"},
    {LyricsTheme::light, "light", "Light"},
    {LyricsTheme::sepia, "sepia", "Sepia"},
    {LyricsTheme::solar, "solar", "Solar"},
    {LyricsTheme::dark, "dark", "Dark"},
    {LyricsTheme::amber, "amber", "Amber"},
}};

const std::array<EnumEntry<LyricsReadingMode>, 2> EnumTable<LyricsReadingMode>::entries{{
    {LyricsReadingMode::page, "page", "Page"},
    {LyricsReadingMode::vertical, "vertical", "Vertical"},
}};

const std::array<EnumEntry<LyricsLookPreset>, 3> EnumTable<LyricsLookPreset>::entries{{
    {LyricsLookPreset::midnightEditorial, "midnight_editorial", "Midnight Editorial"},
    {LyricsLookPreset::warmPaper, "warm_paper", "Warm Paper"},
    {LyricsLookPreset::amberFocus, "amber_focus", "Amber Focus"},
}};

// "none" is a stored id of its own, though fromId also answers none for an absent key.
const std::array<EnumEntry<DyslexiaOverlay>, 6> EnumTable<DyslexiaOverlay>::entries{{
    {DyslexiaOverlay::none, "none", "None"},
    {DyslexiaOverlay::yellow, "yellow", "Yellow"},
    {DyslexiaOverlay::blue, "blue", "Blue"},
    {DyslexiaOverlay::green, "green", "Green"},
    {DyslexiaOverlay::purple, "purple", "Purple"},
    {DyslexiaOverlay::rose, "rose", "Rose"},
}};

// Ids are unique within one table only: "amber" is also a LyricsTheme id, so an id must be read
// back with its own enumeration.
const std::array<EnumEntry<VisionContrastTheme>, 4> EnumTable<VisionContrastTheme>::entries{{
    {VisionContrastTheme::system, "system", "System"},
    {VisionContrastTheme::blackOnWhite, "bw", "Black on white"},
    {VisionContrastTheme::whiteOnBlack, "wb", "White on black"},
    {VisionContrastTheme::amberOnBlack, "amber", "Amber on black"},
}};

// With normal at 23, the reader's scale is 20 / 23, about 0.87, for small and 27 / 23, about 1.17,
// for large. A value outside the enumeration counts as normal.
int pixelSizeOf(TranscriptFontSize size) {
  switch (size) {
    case TranscriptFontSize::small: return 20;
    case TranscriptFontSize::normal: return 23;
    case TranscriptFontSize::large: return 27;
  }
  return 23;
}

// No preset maps to ambient; it is the answer for a value outside the enumeration.
LyricsTheme themeOf(LyricsLookPreset preset) {
  switch (preset) {
    case LyricsLookPreset::midnightEditorial: return LyricsTheme::dark;
    case LyricsLookPreset::warmPaper: return LyricsTheme::sepia;
    case LyricsLookPreset::amberFocus: return LyricsTheme::amber;
  }
  return LyricsTheme::ambient;
}

// The profile is tested before the preset, so the preset decides the font only for the remaining
// profile. warmPaper gives kameron to readingComprehension but atkinsonHyperlegible to vision.
TranscriptFont fontOf(LyricsLookPreset preset, AccessibilityProfile profile) {
  if (profile == P::dyslexia) return F::openDyslexic;
  if (profile == P::vision) return F::atkinsonHyperlegible;
  switch (preset) {
    case LyricsLookPreset::midnightEditorial: return F::newsreader;
    case LyricsLookPreset::warmPaper: return F::kameron;
    case LyricsLookPreset::amberFocus: return F::atkinsonHyperlegible;
  }
  return F::inter;
}

// Fields left empty in the changes keep their current value, and this object is not modified. A
// preset can be cleared here but not set. Changing the theme or font does not clear it by itself,
// so a caller that departs from a preset must also pass clearPreset.
LyricsAppearance LyricsAppearance::copyWith(const Changes& changes) const {
  LyricsAppearance next = *this;
  if (changes.theme) next.theme = *changes.theme;
  if (changes.font) next.font = *changes.font;
  if (changes.size) next.size = *changes.size;
  if (changes.readingMode) next.readingMode = *changes.readingMode;
  if (changes.clearPreset) next.preset.reset();
  return next;
}

// The values are positional and must follow the member order: theme, font, size, mode, preset. The
// closing empty braces mean no preset. readingComprehension leaves the switch for the last return,
// which repeats the member defaults of the struct.
LyricsAppearance LyricsAppearance::defaultFor(AccessibilityProfile profile) {
  switch (profile) {
    case P::dyslexia: return {LyricsTheme::sepia, F::openDyslexic, TranscriptFontSize::normal, LyricsReadingMode::page, {}};
    case P::vision: return {LyricsTheme::solar, F::atkinsonHyperlegible, TranscriptFontSize::normal, LyricsReadingMode::page, {}};
    case P::readingComprehension: break;
  }
  return {LyricsTheme::ambient, F::inter, TranscriptFontSize::normal, LyricsReadingMode::page, {}};
}

}  // namespace vn::prefs

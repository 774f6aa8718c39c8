// The theme table and the palettes.
#include "desktop/features/reading/typeset/reader_theme.h"

namespace vn::reader {

namespace {

// Holds the reader's themes in two forms: a table that links each theme to its id and label, and
// one fixed palette per theme. Ids are turned into themes through the table, and a theme then
// selects its palette through a switch. Anything unrecognised ends up as dark on either path, so
// callers have no failure to handle.
struct ThemeEntry {
  ReaderTheme theme;
  const char* id;
  const char* label;
};
constexpr std::array<ThemeEntry, 4> kThemeEntries{{{ReaderTheme::dark, "dark", "Dark"},
                                                   {ReaderTheme::light, "light", "Light"},
                                                   {ReaderTheme::sepia, "sepia", "Sepia"},
                                                   {ReaderTheme::truePaper, "true_paper", "True Paper"}}};

// A linear search by value, with the first row as the fallback; dark has to stay first for this to
// agree with the other fallbacks here.
const ThemeEntry& entryOf(ReaderTheme theme) {
  for (const ThemeEntry& e : kThemeEntries)
    if (e.theme == theme) return e;
  return kThemeEntries[0];
}

// Keeps the alpha byte, which the translucent highlight colours depend on: 0x52 is about 32%
// opacity and 0x40 about 25%.
QColor argb(quint32 value) { return QColor::fromRgba(value); }

// Values are matched to the palette's fields by position. Two swapped colours would still compile,
// so a change to the field order has to be repeated in all four palettes.
const ReaderPalette kDark{ReaderTheme::dark,    ChromeBrightness::dark, argb(0xFF141311), argb(0xFF181715),
                          argb(0xFF2E2C28),     argb(0xFFECE9E1),       argb(0xFFA8A49A), argb(0xFF9A968C),
                          argb(0x52C98A6A),     ReaderHighlight::wash,  argb(0xFF1F1E1B), argb(0xFF252320),
                          argb(0xFFECE9E1),     argb(0xFF9A968C),       argb(0xFF34322D), argb(0xFFC98A6A),
                          argb(0xFF181715),     0.10};
const ReaderPalette kLight{ReaderTheme::light,  ChromeBrightness::light, argb(0xFFF0EEE6), argb(0xFFFAF9F5),
                           argb(0xFFE6DFD8),    argb(0xFF141413),        argb(0xFF5E5D59), argb(0xFF6C6A64),
                           argb(0x406F3825),    ReaderHighlight::wash,   argb(0xFFF5F0E8), argb(0xFFFAF9F5),
                           argb(0xFF141413),    argb(0xFF6C6A64),        argb(0xFFE6DFD8), argb(0xFF6F3825),
                           argb(0xFFFAF9F5),    0.12};
const ReaderPalette kSepia{ReaderTheme::sepia,  ChromeBrightness::light, argb(0xFFF2E2C2), argb(0xFFFFF1D6),
                           argb(0xFFE5D3AE),    argb(0xFF2A241C),        argb(0xFF665A48), argb(0xFF6B5E4B),
                           argb(0x406F3825),    ReaderHighlight::wash,   argb(0xFFF7E8CA), argb(0xFFFFF1D6),
                           argb(0xFF2A241C),    argb(0xFF6B5E4B),        argb(0xFFE2CFA8), argb(0xFF6F3825),
                           argb(0xFFFFF1D6),    0.14};
// The one palette with a pencil highlight, whose colour is opaque where the wash colours are
// translucent. Its brightness is light although its first colour is dark.
const ReaderPalette kTruePaper{ReaderTheme::truePaper, ChromeBrightness::light, argb(0xFF34302B), argb(0xFFECE6D6),
                               argb(0xFFC9C0A8),       argb(0xFF2B2822),        argb(0xFF2B2822), argb(0xFF5F5A4E),
                               argb(0xFF4B4A44),       ReaderHighlight::pencil, argb(0xFFF3EFE6), argb(0xFFFBF8F1),
                               argb(0xFF2B2822),       argb(0xFF5F5A4E),        argb(0xFFDCD4C2), argb(0xFF6F3825),
                               argb(0xFFFAF9F5),       0.13};

}  // namespace

QString readerThemeId(ReaderTheme theme) { return QString::fromLatin1(entryOf(theme).id); }
QString readerThemeLabel(ReaderTheme theme) { return QString::fromLatin1(entryOf(theme).label); }

// The match is exact, including case, so "Sepia" gives dark while "sepia" gives sepia. A changed
// id in the table would make text saved under the old one read as dark.
ReaderTheme readerThemeFromId(const std::optional<QString>& id) {
  if (!id) return ReaderTheme::dark;
  for (const ThemeEntry& e : kThemeEntries)
    if (*id == QLatin1String(e.id)) return e.theme;
  return ReaderTheme::dark;
}

// Returns a reference to a constant that lives as long as the process, so nothing is copied or
// owned by the caller.
const ReaderPalette& ReaderPalette::of(ReaderTheme theme) {
  switch (theme) {
    case ReaderTheme::dark: return kDark;
    case ReaderTheme::light: return kLight;
    case ReaderTheme::sepia: return kSepia;
    case ReaderTheme::truePaper: return kTruePaper;
  }
  // Reached only by a value outside the listed themes.
  return kDark;
}

}  // namespace vn::reader

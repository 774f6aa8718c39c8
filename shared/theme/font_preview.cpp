// Transcript fonts and their preview families.
#include "shared/theme/font_preview.h"

namespace vn::theme {

using prefs::TranscriptFont;

// Maps each transcript font to a family name and builds the preview style from it. The switch has
// no default, which lets the compiler warn when a new enumerator is left out; the final return
// covers values outside the enum.
std::optional<QString> transcriptFontFamily(TranscriptFont font) {
  switch (font) {
    case TranscriptFont::system:
      return std::nullopt;
    case TranscriptFont::inter:
      return QStringLiteral("Inter");
    case TranscriptFont::newsreader:
      return QStringLiteral("Newsreader");
    case TranscriptFont::kameron:
      return QStringLiteral("Kameron");
    case TranscriptFont::openDyslexic:
      return QStringLiteral("OpenDyslexic");
    case TranscriptFont::lexend:
      return QStringLiteral("Lexend");
    case TranscriptFont::andika:
      return QStringLiteral("Andika");
    case TranscriptFont::comicNeue:
      return QStringLiteral("ComicNeue");
    case TranscriptFont::tienne:
      return QStringLiteral("Tienne");
    case TranscriptFont::atkinsonHyperlegible:
      return QStringLiteral("AtkinsonHyperlegible");
  }
  return std::nullopt;
}

VnTextStyle appearanceFontPreviewStyle(TranscriptFont font) {
  VnTextStyle style;
  style.size = kFontPreviewSize;
  // For `system` the list stays empty, and `VnTextStyle::font()` then sets no family, leaving the
  // application's default font in place.
  if (auto family = transcriptFontFamily(font)) style.families = QStringList{*family};
  return style;
}

}  // namespace vn::theme

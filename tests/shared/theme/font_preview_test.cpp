// The transcript-font preview: size 17 in the family each font stands for.
#include "shared/theme/font_preview.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace vn::theme {
namespace {

// Asks for the preview style of each bundled font and compares its size and family list with a
// table. The system font is checked apart, because it names no family at all. A new font needs a
// row here to be covered.
TEST(FontPreview, SizeSeventeenInTheFontsFamily) {
  using prefs::TranscriptFont;
  const std::vector<std::pair<TranscriptFont, QString>> families = {
      {TranscriptFont::inter, "Inter"},
      {TranscriptFont::newsreader, "Newsreader"},
      {TranscriptFont::kameron, "Kameron"},
      {TranscriptFont::openDyslexic, "OpenDyslexic"},
      {TranscriptFont::lexend, "Lexend"},
      {TranscriptFont::andika, "Andika"},
      {TranscriptFont::comicNeue, "ComicNeue"},
      {TranscriptFont::tienne, "Tienne"},
      {TranscriptFont::atkinsonHyperlegible, "AtkinsonHyperlegible"},
  };
  for (const auto& [font, family] : families) {
    const auto style = appearanceFontPreviewStyle(font);
    EXPECT_EQ(style.size, 17);
    // Exactly one family, with no fallbacks listed after it.
    EXPECT_EQ(style.families, QStringList{family});
  }
  const auto system = appearanceFontPreviewStyle(TranscriptFont::system);
  EXPECT_EQ(system.size, 17);
  // An empty list leaves the choice of family to the platform.
  EXPECT_TRUE(system.families.isEmpty());
  EXPECT_EQ(transcriptFontFamily(TranscriptFont::system), std::nullopt);
}

}  // namespace
}  // namespace vn::theme

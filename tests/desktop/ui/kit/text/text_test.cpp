// Middle-cut file names and ellipsized lines.
#include <gtest/gtest.h>

#include <QTextBoundaryFinder>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "desktop/theme/vn_type.h"
#include "desktop/ui/kit/text/vn_text.h"
#include "desktop/ui/kit/text/vn_text_scale.h"

namespace vn::kit {
namespace {

// One unit per user-perceived character: cuts can be predicted exactly.
struct GraphemeMeasurer final : TextMeasurer {
  int calls = 0;
  double width(const QString& text) override {
    ++calls;
    // The finder starts at position 0 and each step moves to the next boundary until -1, so n ends
    // as the number of graphemes, and an empty text measures 0.
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, text);
    int n = 0;
    while (f.toNextBoundary() != -1) ++n;
    return n;
  }
};

TEST(FitFileNameTest, KeepsTheExtensionAndCutsTheMiddle) {
  const struct {
    const char* name;
    double width;
    const char* expected;
  } rows[] = {
      {"The_Hobbit_Chapter_01_Remastered.mp3", 14, "The_H…ered.mp3"},  // odd kept count: the start gets one more
      {"The_Hobbit_Chapter_01_Remastered.mp3", 13, "The_…ered.mp3"},
      {"backup.2024.tar.gz", 10, "bac…tar.gz"},
      {".bashrc_settings_long", 8, ".bas…ong"},        // a leading dot is no extension
      {"chapter_one_final.", 8, "chap…al."},           // ends with a dot
      {"recording.abcdefghijkl", 8, "reco…jkl"},       // dot + 12 characters
      {"report. draft", 8, "repo…aft"},          // white space after the dot
      {"short.mp3", 20, "short.mp3"},
      {"abcdefghij.flac", 4, "….flac"},                // cut(0) even when it does not fit
  };
  // What is kept is the width less 1 for the ellipsis and less the extension: at width 14, 14 - 1
  // - 4 leaves 9, split into 5 from the start and 4 before the extension; at 13 the remaining 8
  // split evenly.
  for (const auto& r : rows) {
    GraphemeMeasurer m;
    EXPECT_EQ(fitFileName(QString::fromUtf8(r.name), m, r.width), QString::fromUtf8(r.expected)) << r.name;
  }
  // The length includes the dot, so three letters give 4. Eleven characters after the dot give 12,
  // the longest still taken as an extension; one more gives 0.
  EXPECT_EQ(fileExtensionLength("a.mp3"), 4);
  EXPECT_EQ(fileExtensionLength("x.abcdefghijk"), 12);
  EXPECT_EQ(fileExtensionLength("x.abcdefghijkl"), 0);
  EXPECT_EQ(fileExtensionLength(".mp3"), 0);
  EXPECT_EQ(fileExtensionLength("noext"), 0);
}

TEST(FitFileNameTest, NeverCutsInsideAUserPerceivedCharacter) {
  QString accented;
  // Each e with its combining accent is two UTF-16 units but one unit of width, so a cut by string
  // index could part the letter from its accent.
  for (int i = 0; i < 20; ++i) accented += QStringLiteral("e\u0301");
  GraphemeMeasurer m;
  // Of the 9, the ellipsis takes 1 and .txt takes 4, which leaves two accented letters on each
  // side.
  const QString cut = fitFileName(accented + ".txt", m, 9);
  EXPECT_EQ(cut, QStringLiteral("e\u0301e\u0301…e\u0301e\u0301.txt"));
  // Three emoji bound by zero-width joiners count as one character although they take 8 UTF-16
  // units; at width 7, one whole family is kept on each side.
  const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
  QString emoji;
  for (int i = 0; i < 10; ++i) emoji += family;
  const QString e = fitFileName(emoji + ".png", m, 7);
  EXPECT_EQ(e, family + QStringLiteral("…") + family + ".png");
}

TEST(FitFileNameTest, MeasurementFailuresAndNonNumbers) {
  struct Failing final : TextMeasurer {
    double width(const QString&) override { throw std::runtime_error("layout failed"); }
  } failing;
  EXPECT_THROW(fitFileName("anything.mp3", failing, 10), std::runtime_error);
  struct NotANumber final : TextMeasurer {
    // Ordered comparisons with NaN are false, so no candidate may count as fitting, and even a
    // limit of 100 leaves just the ellipsis and the extension.
    double width(const QString&) override { return std::numeric_limits<double>::quiet_NaN(); }
  } nan;
  EXPECT_EQ(fitFileName("anything.mp3", nan, 100), QStringLiteral("….mp3")) << "a width that is not a number is too wide";

  GraphemeMeasurer counting;
  QString longName(200, u'a');
  fitFileName(longName + ".mp3", counting, 20);
  // log2(200) is about 7.6, so at most 8 + 2 = 10 measurements are allowed for the 200 letters.
  EXPECT_LE(counting.calls, static_cast<int>(std::ceil(std::log2(200))) + 2) << "a binary search";
}

TEST(FitFileNameTest, RealLayoutAndTheFileNameView) {
  const auto style = desktoptheme::VnType(desktoptheme::VnPalette::light()).body();
  const QString name = QStringLiteral("A_very_long_audiobook_file_name_from_the_archive_part_07.mp3");
  const QString cut = fitFileName(name, style, Qt::LeftToRight, 1.0, 140);
  EXPECT_TRUE(cut.endsWith(".mp3"));
  EXPECT_TRUE(cut.contains(QChar(0x2026)));
  EXPECT_LT(cut.size(), name.size());

  QWidget window;
  auto& view = *new VnFileNameText(name, &window);
  view.setStyle(style);
  window.show();
  EXPECT_EQ(view.shownText(std::nullopt), name) << "unbounded widths show the whole name";
  // At its own size hint the whole name fits and there is no tooltip; at 140 the name is cut and
  // the tooltip carries it in full.
  view.resize(view.sizeHint());
  EXPECT_EQ(view.shownText(), name);
  EXPECT_TRUE(view.toolTip().isEmpty());
  view.resize(140, view.sizeHint().height());
  EXPECT_NE(view.shownText(), name);
  EXPECT_EQ(view.toolTip(), name);
  EXPECT_EQ(view.accessibleName(), name);
}

TEST(EllipsisTextTest, TooltipOnlyWhenCut) {
  const auto style = desktoptheme::VnType(desktoptheme::VnPalette::light()).bodyStrong();
  QWidget window;
  auto& text = *new VnEllipsisText("Pride and Prejudice and Zombies", style, &window);
  window.show();
  text.resize(text.sizeHint());
  EXPECT_FALSE(text.isCut());
  EXPECT_TRUE(text.toolTip().isEmpty());
  text.resize(60, text.sizeHint().height());
  EXPECT_TRUE(text.isCut());
  EXPECT_EQ(text.toolTip(), "Pride and Prejudice and Zombies");
}

TEST(TextScaleTest, OneFactorForTheWindowWithNonsenseTakenAsTheDesignedSize) {
  EXPECT_EQ(textScale(), 1.0);
  {
    const ScopedTextScale larger(1.5);
    EXPECT_EQ(textScale(), 1.5);
    EXPECT_DOUBLE_EQ(scaledText(14), 21);
    for (double bad : {0.0, -2.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
      // The bad factor is set inside the 1.5 scope, so reading 1.0 shows that it is replaced by
      // the designed size and not dropped in favour of the outer factor.
      const ScopedTextScale inner(bad);
      EXPECT_EQ(textScale(), 1.0) << bad;
    }
    EXPECT_EQ(textScale(), 1.5) << "each scope puts its predecessor back";
  }
  EXPECT_EQ(textScale(), 1.0);
}

}  // namespace
}  // namespace vn::kit

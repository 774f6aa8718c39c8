// The typesetter over fixed-width measures (10 px a character, so a word
// space is 10 px too), and over a real font for the measurer's cache.
#include "desktop/features/reading/typeset/typesetter.h"

#include "desktop/ui/kit/text/vn_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace vn::reader {
namespace {

// Gives predictable widths, so line breaks can be worked out by counting characters. An override
// replaces the width of one exact text, which lets a whole word measure differently from the sum
// of its pieces.
class FixedMeasure final : public kit::TextMeasurer {
 public:
  explicit FixedMeasure(std::map<QString, double> overrides = {}, int* calls = nullptr)
      : overrides_(std::move(overrides)), calls_(calls) {}
  double width(const QString& text) override {
    // Counts before looking for an override, so calls of both kinds are included. The counter
    // belongs to the test and must outlive the measurer; null turns counting off.
    if (calls_) ++*calls_;
    if (auto it = overrides_.find(text); it != overrides_.end()) return it->second;
    return 10.0 * double(text.size());
  }

 private:
  std::map<QString, double> overrides_;
  int* calls_;
};

// The measurer takes ownership of the width source, so nothing outside has to keep it alive.
TextMeasurer fixedMeasurer(std::map<QString, double> overrides = {}) {
  return TextMeasurer(std::make_unique<FixedMeasure>(std::move(overrides)), 16);
}

// Builds words and timings in step, one timing per word, since both are indexed by word.
ReaderText textOf(const std::vector<QStringList>& paragraphs) {
  ReaderText t;
  for (const QStringList& p : paragraphs) {
    // Taken before the paragraph's words are added, so it is the index of its first word:
    // paragraphs of six words and one word start at 0 and 6.
    t.paragraphStarts.push_back(t.wordCount());
    for (const QString& w : p) {
      t.words << w;
      t.timings.push_back({w, {}, {}, 1});
    }
  }
  return t;
}

// The fixed size of 16 matters to the justified tests, where the limit on letter spacing is 0.02 ×
// 16 = 0.32 px.
ReaderTypeStyle style(bool justify, bool hyphenate, double lineHeight = 20, double indent = 0, double gap = 0) {
  ReaderTypeStyle s;
  s.bodyStyle.text.size = 16;
  s.lineHeight = lineHeight;
  s.indent = indent;
  s.justify = justify;
  s.hyphenate = hyphenate;
  s.paragraphGap = gap;
  return s;
}

// Keeps the texts and drops the positions. A word split across lines appears as its pieces, such
// as "well-" and "known".
QStringList lineTexts(const std::vector<TsWord>& line) {
  QStringList out;
  for (const TsWord& w : line) out << w.text;
  return out;
}

TEST(Typesetter, MeasurerCachesWidthsAndTheSpace) {
  int calls = 0;
  TextMeasurer m(std::make_unique<FixedMeasure>(std::map<QString, double>{}, &calls), 16);
  EXPECT_EQ(m.width("abc"), 30);
  EXPECT_EQ(m.width("abc"), 30);
  // The second request for the same text is answered from the cache, so the width source was
  // called once.
  EXPECT_EQ(calls, 1);
  // The space is derived from two measures, "n n" less two times "n": 30 - 2 × 10 = 10. Measuring
  // it between letters avoids relying on the width of a lone space.
  EXPECT_EQ(m.space(), 10);
  EXPECT_EQ(m.space(), 10);
  EXPECT_EQ(calls, 3);  // "n n" and "n", once each
}

TEST(Typesetter, RealFontMeasuresGrowWithTheText) {
  ReaderFontStyle font;
  font.text.families = QStringList{"Inter"};
  font.text.size = 18;
  TextMeasurer m(font);
  EXPECT_GT(m.width("narrator"), m.width("narr"));
  EXPECT_GT(m.space(), 0);
  EXPECT_EQ(m.width(""), 0);
}

TEST(Typesetter, HeadingAndParagraphTops) {
  const ReaderText text = textOf({{"aaaa", "aaaa", "aaaa", "aaaa", "aaaa", "aaaa"}, {"bb"}});
  TextMeasurer m = fixedMeasurer();
  // Two words of 40 px and a space fill the 90 px exactly, so six words make three lines; with the
  // heading and the second paragraph that is five.
  const std::vector<TsLine> lines = typesetBlock(text, QString("  Chapter One "), m, style(false, false, 20, 0, 7), 90);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].heading, QString("Chapter One"));
  EXPECT_TRUE(lines[0].words.empty());
  EXPECT_EQ(lines[0].paragraph, -1);
  // The heading takes two line heights, 2 × 20.
  EXPECT_EQ(lines[0].height, 40);
  std::vector<double> tops;
  for (const TsLine& l : lines) tops.push_back(l.top);
  // The last top is 80 + 20 + 7: the paragraph gap is added before the second paragraph. The first
  // paragraph gets no gap, even below a heading.
  EXPECT_EQ(tops, (std::vector<double>{0, 40, 60, 80, 107}));
  EXPECT_EQ(lines[1].gapBefore, 0);
  EXPECT_EQ(lines[4].gapBefore, 7);
  EXPECT_EQ(lines[4].paragraph, 1);
  EXPECT_EQ(lineTexts(lines[1].words), (QStringList{"aaaa", "aaaa"}));

  // A heading of nothing but spaces is trimmed to empty and adds no line, so the block starts
  // directly with paragraph 0.
  EXPECT_EQ(typesetBlock(text, QString("   "), m, style(false, false), 90).front().paragraph, 0);
  EXPECT_TRUE(typesetBlock(ReaderText{}, std::nullopt, m, style(false, false), 90).empty());
}

TEST(Typesetter, RaggedLinesAreNeverLetterSpaced) {
  const ReaderText text = textOf({{"one", "two", "three", "four", "five", "six", "seven", "eight"}});
  TextMeasurer m = fixedMeasurer();
  for (const TsLine& line : typesetBlock(text, std::nullopt, m, style(false, false), 130)) {
    for (size_t i = 0; i < line.words.size(); ++i) {
      EXPECT_EQ(line.words[i].letterSpacing, 0);
      if (i > 0) {
        // With justification off, spaces keep their natural 10 px, so each word starts exactly
        // that far after the end of the one before it.
        EXPECT_DOUBLE_EQ(line.words[i].x, line.words[i - 1].x + line.words[i - 1].width + 10);
      }
    }
  }
}

TEST(Typesetter, AnOverlongRaggedLineOnlyNarrowsItsSpaces) {
  // The whole word measures wider than its two pieces did, so the chosen line overflows.
  const ReaderText text = textOf({{"ab", "cd-ef"}});
  // The breaker adds up pieces: 20 + 10 + 30 + 20 = 80, which just fits. Joined again, "cd-ef"
  // measures 70, so the chosen line needs 100 px.
  TextMeasurer m = fixedMeasurer({{"cd-ef", 70}});
  const std::vector<TsLine> lines = typesetBlock(text, std::nullopt, m, style(false, false), 80);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].words.size(), 2u);
  EXPECT_EQ(lines[0].words[1].letterSpacing, 0);
  // Fitting would need the space to shrink to below zero. It stops at 5.5 px, so the line runs on
  // to 95.5 and sticks out past the 80 px measure.
  EXPECT_DOUBLE_EQ(lines[0].words[1].x, 20 + 0.55 * 10);  // the space at 0.55 × its width, no narrower
}

TEST(Typesetter, JustifiedLinesFillTheMeasureExceptTheLast) {
  const ReaderText text = textOf({{"alpha", "beta", "gamma", "delta", "eps", "zeta", "eta", "theta", "iota", "kappa"}});
  TextMeasurer m = fixedMeasurer();
  const double width = 170;
  const std::vector<TsLine> lines = typesetBlock(text, std::nullopt, m, style(true, false, 20, 15), width);
  ASSERT_GE(lines.size(), 3u);
  // The last line is left out because it keeps its natural width; it is checked separately below.
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const TsWord& last = lines[i].words.back();
    // A line with a single word has no space to stretch, so it need not reach the right edge.
    if (lines[i].words.size() >= 2) {
      EXPECT_NEAR(last.x + last.width, width, 1e-6) << "line " << i;
    }
    for (const TsWord& w : lines[i].words) {
      EXPECT_LE(std::abs(w.letterSpacing), 0.02 * 16 + 1e-9);
      // A multiple of 0.05, or the cap itself.
      const bool stepped = std::abs(w.letterSpacing * 20 - std::round(w.letterSpacing * 20)) < 1e-9;
      // The largest step under the limit is 0.30, and the limit of 0.32 is not a multiple of 0.05,
      // so a spacing cut off at the limit has to be accepted as well.
      EXPECT_TRUE(stepped || std::abs(w.letterSpacing) == 0.02 * 16) << w.letterSpacing;
    }
  }
  EXPECT_EQ(lines.front().words.front().x, 15);  // the first line starts at the indent
  for (const TsWord& w : lines.back().words) EXPECT_EQ(w.letterSpacing, 0);
  const TsWord& tail = lines.back().words.back();
  // The last line has to end short of the measure, which shows that it was not stretched along
  // with the others.
  EXPECT_LT(tail.x + tail.width, width);
}

TEST(Typesetter, AWordWiderThanTheLineStandsAlone) {
  const ReaderText text = textOf({{"a", "extraordinarily", "b"}});
  TextMeasurer m = fixedMeasurer();
  // The long word is 150 px wide in a 60 px line and hyphenation is off. It gets a line to itself
  // and overflows, and its neighbours do not join it.
  const std::vector<TsLine> lines = typesetBlock(text, std::nullopt, m, style(true, false), 60);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lineTexts(lines[1].words), QStringList{"extraordinarily"});
  // Although justification is on, the overflowing word is not squeezed by letter spacing.
  EXPECT_EQ(lines[1].words[0].letterSpacing, 0);
}

TEST(Typesetter, WithoutAFeasibleBreakingEachPieceTakesALine) {
  // Every piece ends with a hyphen and overflows alone: four hyphen lines in a row cannot be.
  const ReaderText text = textOf({{"aa-bb-cc-dd-ee"}});
  TextMeasurer m = fixedMeasurer();
  // The pieces ending in a hyphen are 30 px wide in a 20 px line. No allowed set of breaks exists,
  // so the breaker falls back to one piece per line and still returns all the text.
  const std::vector<std::vector<TsWord>> lines = breakParagraph(text, 0, m, style(false, false, 20, 5), 20);
  ASSERT_EQ(lines.size(), 5u);
  // The first piece starts at 0 although the style has an indent of 5: the fallback does not apply
  // the indent.
  EXPECT_EQ(lines[0][0], (TsWord{0, "aa-", 0, 30, 0}));
  EXPECT_EQ(lines[4][0], (TsWord{0, "ee", 0, 20, 0}));
}

TEST(Typesetter, BreaksAfterDashesWithoutAddingAHyphen) {
  const ReaderText text = textOf({{"xxxx", "well-known", "end—and", "more"}});
  TextMeasurer m = fixedMeasurer();
  const std::vector<TsLine> lines = typesetBlock(text, std::nullopt, m, style(false, false), 100);
  QStringList all;
  for (const TsLine& l : lines) all << lineTexts(l.words).join(' ');
  // The first two lines are ten characters, exactly 100 px. The breaks use the hyphen and the dash
  // already in the words, so they work with hyphenation off and add no character.
  EXPECT_EQ(all, (QStringList{"xxxx well-", "known end—", "and more"}));
}

TEST(Typesetter, NeverThreeHyphenatedLinesInARow) {
  const QStringList words{"communication", "representation", "international", "organization", "extraordinary",
                          "responsibility", "understanding", "consideration", "environmental", "recommendation",
                          "administration", "characteristic", "determination", "interpretation", "approximately"};
  TextMeasurer m = fixedMeasurer();
  int hyphenated = 0;
  // Trying widths from 90 to 195 in steps of 7 moves the break points, so the limit is tested on
  // many different paragraphs and not on one lucky layout.
  for (double width = 90; width <= 200; width += 7) {
    const ReaderText text = textOf({words + words});
    const std::vector<TsLine> lines = typesetBlock(text, std::nullopt, m, style(true, true), width);
    int run = 0;
    for (const TsLine& l : lines) {
      // None of the source words contains a hyphen, so one at the end of a line was put there by
      // hyphenation.
      const bool hy = !l.words.empty() && l.words.back().text.endsWith('-');
      // A line without a hyphen resets the run, so two hyphenated lines in a row are allowed and a
      // third fails.
      run = hy ? run + 1 : 0;
      hyphenated += hy;
      EXPECT_LT(run, 3) << "width " << width;
    }
  }
  EXPECT_GT(hyphenated, 10);  // the breaker does hyphenate here
}

// Follows the shape typesetBlock() gives its lines: headings are 40 high and carry paragraph -1
// whatever number is passed in, body lines are 20 high.
TsLine plainLine(int paragraph, double gapBefore = 0, bool heading = false) {
  TsLine l;
  l.height = heading ? 40 : 20;
  l.paragraph = heading ? -1 : paragraph;
  l.gapBefore = gapBefore;
  if (heading) l.heading = QString("Heading");
  return l;
}

std::vector<size_t> pageSizes(const std::vector<TsPage>& pages) {
  std::vector<size_t> out;
  for (const TsPage& p : pages) out.push_back(p.lines.size());
  return out;
}

TEST(Paginate, WidowOrphanAndHeadingRules) {
  struct Case {
    std::vector<TsLine> lines;
    double height;
    std::vector<size_t> sizes;
    const char* why;
  };
  const auto p = [](int paragraph) { return plainLine(paragraph); };
  // A page of 80 holds four body lines. In the widow case that would leave the last line of
  // paragraph 1 alone, so its first line moves too: 3 and 2. In the heading case 20 + 20 + 40
  // fills the page exactly, yet the heading moves on to stay with its text.
  for (const Case& c : {
           Case{{p(0), p(0), p(0), p(0), p(1), p(1)}, 80, {4, 2}, "no rule applies"},
           Case{{p(0), p(0), p(0), p(1), p(1)}, 80, {3, 2}, "a paragraph's last line is not left alone (widow)"},
           Case{{p(0), p(0), p(1), p(1)}, 60, {2, 2}, "a two-line paragraph moves whole (widow)"},
           Case{{p(0), p(0), p(0), p(1), p(1), p(1)}, 80, {3, 3}, "a first line does not end a page (orphan)"},
           Case{{p(0), p(0), plainLine(-1, 0, true), p(1), p(1)}, 80, {2, 3}, "a heading never ends a page"},
           Case{{p(0), p(0), p(0)}, 10, {1, 1, 1}, "a page shorter than a line takes one"},
           Case{{}, 100, {}, "no lines, no pages"},
       }) {
    // The page sizes are enough to check the rules, because lines keep their order and only the
    // places of the page breaks differ.
    EXPECT_EQ(pageSizes(paginate(c.lines, c.height)), c.sizes) << c.why;
  }
}

TEST(Paginate, TopsStartAtZeroAndCountGapsInsideAPage) {
  // The first page fills exactly: two lines of 20, a gap of 6 and two more lines make 86. The next
  // paragraph needs another 26, so it starts a new page.
  const std::vector<TsPage> pages = paginate({plainLine(0), plainLine(0), plainLine(1, 6), plainLine(1), plainLine(2, 6),
                                              plainLine(2), plainLine(2)},
                                             86);
  ASSERT_EQ(pageSizes(pages), (std::vector<size_t>{4, 3}));
  std::vector<double> tops;
  for (const TsLine& l : pages[0].lines) tops.push_back(l.top);
  EXPECT_EQ(tops, (std::vector<double>{0, 20, 46, 66}));
  EXPECT_EQ(pages[1].lines[0].top, 0);  // a paragraph's first line at the top of a page ignores its gap
  // The gap stays recorded on the line even though its top ignores it; paginating changes the
  // position, not the line's own spacing.
  EXPECT_EQ(pages[1].lines[0].gapBefore, 6);
  // The second line follows at 20 and not at 26, so the ignored gap does not push down the rest of
  // the page.
  EXPECT_EQ(pages[1].lines[1].top, 20);
}

}  // namespace
}  // namespace vn::reader

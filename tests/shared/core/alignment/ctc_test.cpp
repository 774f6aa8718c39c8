// The wav2vec2 Base 960h labels, tokenizing, greedy decoding and forced alignment.
#include "shared/core/alignment/ctc_forced_aligner.h"
#include "shared/core/alignment/wav2vec2_vocabulary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vn::alignment {
namespace {

using Vocab = Wav2Vec2Base960hVocabulary;

// One frame whose best label is `label` (log-probability `best`), the others far below.
std::vector<double> frameFavouring(int label, double best = 0.0) {
  // Each frame has 32 entries, one per label. The default best of 0.0 is the log of probability 1,
  // so a run of such frames gives a confidence of exactly 1.0, which the tests rely on.
  std::vector<double> frame(32, -12.0);
  // The index is not checked, so a label must lie in 0 to 31.
  frame[static_cast<size_t>(label)] = best;
  return frame;
}

// The position in the list is the frame index, so a list reads as a timeline: {0, 11, 5} is a
// blank, then H, then E.
Emissions framesFavouring(const std::vector<int>& labels) {
  Emissions out;
  for (const int label : labels) out.push_back(frameFavouring(label));
  return out;
}

TEST(Wav2Vec2Vocabulary, LabelTable) {
  // Position i in this string belongs to label i + 4: label 4 is the separator '|', label 7 is 'A'
  // and label 31 is 'Z'.
  const char* expected = "|ETAONIHSRDLUMWCFGYPBVK'XJQZ";
  for (int label = 0; label < 32; ++label) {
    const auto c = Vocab::characterOf(label);
    if (label < 4) {
      EXPECT_FALSE(c.has_value()) << label;
    } else {
      // A fatal check, because the next line dereferences the optional.
      ASSERT_TRUE(c.has_value());
      EXPECT_EQ(*c, QLatin1Char(expected[label - 4])) << label;
      EXPECT_EQ(Vocab::labelOf(*c), label);
    }
  }
  EXPECT_EQ(Vocab::labelOf(QLatin1Char('Z')), 31);
  // The lookup knows capitals only, so text has to be upper-cased before its letters are looked
  // up.
  EXPECT_EQ(Vocab::labelOf(QLatin1Char('a')), std::nullopt);
}

TEST(Wav2Vec2Vocabulary, TokenizeKeepsLettersApostrophesAndWordSeparators) {
  const CtcTarget target = Vocab::tokenize(QStringLiteral("Don't  stop, 1984!"));
  // The double space gives one separator, and the space before "1984!" gives none because no
  // letter follows it.
  EXPECT_EQ(target.characters, QStringLiteral("DON'T|STOP"));
  EXPECT_EQ(target.ids, (std::vector<int>{14, 8, 9, 27, 6, 4, 12, 6, 8, 23}));
  // A character outside the table disappears without ending its word, so "café" becomes CAF; the
  // separator after it comes from the tab.
  EXPECT_EQ(Vocab::tokenize(QStringLiteral("  café\tau lait ")).characters, QStringLiteral("CAF|AU|LAIT"));
  EXPECT_TRUE(Vocab::tokenize(QStringLiteral("1984 !")).ids.empty());
}

TEST(Wav2Vec2Vocabulary, GreedyDecodingCollapsesRunsAndSplitsAtSeparators) {
  // Eleven frames over 1100 ms are 100 ms each. The two 11s collapse into one H, while the blank
  // between the 15s keeps both Ls.
  const auto hello = Vocab::decodeGreedyWords(framesFavouring({0, 11, 11, 0, 5, 15, 0, 15, 8, 4, 0}), 1000, 2100);
  ASSERT_EQ(hello.size(), 1u);
  EXPECT_EQ(hello[0].text, QStringLiteral("hello"));
  EXPECT_EQ(hello[0].startMs, 1100);  // frame 1 of 100 ms frames
  EXPECT_EQ(hello[0].endMs, 1900);    // end of frame 8
  EXPECT_DOUBLE_EQ(hello[0].confidence, 1.0);

  // Two separators in a row must not produce an empty word. W occupies frame 4 alone, so it ends
  // at 500 ms, and the two frames of label 3 after it add neither text nor time.
  const auto words = Vocab::decodeGreedyWords(framesFavouring({11, 5, 4, 4, 18, 3, 3}), 0, 700);
  ASSERT_EQ(words.size(), 2u);
  EXPECT_EQ(words[0].text, QStringLiteral("he"));
  EXPECT_EQ(words[1].text, QStringLiteral("w"));
  EXPECT_EQ(words[1].endMs, 500);
}

TEST(Wav2Vec2Vocabulary, GreedyEdgeCases) {
  // The frames are usable here; the interval of zero length is what yields no words.
  EXPECT_TRUE(Vocab::decodeGreedyWords(framesFavouring({11, 5}), 500, 500).empty());
  EXPECT_TRUE(Vocab::decodeGreedyWords({}, 0, 100).empty());

  std::vector<double> tie(32, -3.0);
  // Of equal scores the lowest label wins, so 7 is chosen over 9.
  tie[9] = tie[7] = -0.1;
  EXPECT_EQ(Vocab::bestLabel(tie), 7);
  // The NaN sits before the winner, so this catches a search that lets it become the best value
  // and then fails every later comparison.
  tie[2] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(Vocab::bestLabel(tie), 7);

  // A short frame is skipped: it neither closes the run nor counts.
  Emissions frames = framesFavouring({7, 7});
  // Were the short frame to close the run, the text would be "aa".
  frames.insert(frames.begin() + 1, std::vector<double>(10, 0.0));
  const auto a = Vocab::decodeGreedyWords(frames, 0, 300);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].text, QStringLiteral("a"));
  EXPECT_EQ(a[0].endMs, 300);

  // Confidence is the mean probability of the run's frames.
  Emissions soft = {frameFavouring(7, std::log(0.5)), frameFavouring(7, std::log(0.7))};
  // (0.5 + 0.7) / 2 is 0.6, whereas averaging the logs would give about 0.592. The tolerance
  // absorbs the rounding of log and exp.
  EXPECT_NEAR(Vocab::decodeGreedyWords(soft, 0, 200)[0].confidence, 0.6, 1e-12);
}

// Frames that each favour the next id of the text, one frame per id.
Emissions oneFramePerId(const QString& text) {
  // No blanks are inserted, so the text must not contain doubled letters: the aligner finds no
  // path for two equal ids in adjacent frames.
  return framesFavouring(Vocab::tokenize(text).ids);
}

TEST(CtcForcedAligner, NeedsAtLeastOneFramePerId) {
  const QString text = QStringLiteral("the quick brown fox jumps over");
  // 25 letters and 5 separators; the separators need frames too.
  ASSERT_EQ(Vocab::tokenize(text).ids.size(), 30u);
  Emissions frames = oneFramePerId(text);
  Emissions short29(frames.begin(), frames.end() - 1);
  try {
    CtcForcedAligner::align(short29, text, 0, 2900);
    FAIL() << "expected a failure";
  } catch (const CtcAlignmentException& e) {
    EXPECT_STREQ(e.what(), "The audio interval is too short for the requested text.");
  }
  const auto words = CtcForcedAligner::align(frames, text, 0, 3000);
  ASSERT_EQ(words.size(), 6u);
  EXPECT_EQ(words[0], (CtcWordTiming{QStringLiteral("the"), 0, 300, 1.0}));
  EXPECT_EQ(words[5].text, QStringLiteral("over"));
  // The 21 letters and 5 separators before "over" take frames 0 to 25, so it starts at 26 * 100
  // ms.
  EXPECT_EQ(words[5].startMs, 2600);
  EXPECT_EQ(words[5].endMs, 3000);
}

TEST(CtcForcedAligner, SingleWordSpansTheWholeInterval) {
  const auto words = CtcForcedAligner::align(framesFavouring({7, 7, 7, 7}), QStringLiteral("a"), 500, 900);
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0].text, QStringLiteral("a"));
  EXPECT_EQ(words[0].startMs, 500);
  EXPECT_EQ(words[0].endMs, 900);
  EXPECT_NEAR(words[0].confidence, 1.0, 1e-12);
}

TEST(CtcForcedAligner, RepeatedLettersNeedABlankBetweenThem) {
  // Five frames for five ids pass the length check, so the failure comes from the search: the two
  // Ls need a sixth frame for a blank between them.
  Emissions five = framesFavouring({11, 5, 15, 15, 8});
  try {
    CtcForcedAligner::align(five, QStringLiteral("hello"), 0, 500);
    FAIL() << "expected a failure";
  } catch (const CtcAlignmentException& e) {
    EXPECT_STREQ(e.what(), "No monotonic alignment path was found.");
  }
  const auto words = CtcForcedAligner::align(framesFavouring({11, 5, 15, 0, 15, 8}), QStringLiteral("Hello!"), 0, 600);
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0], (CtcWordTiming{QStringLiteral("hello"), 0, 600, 1.0}));
}

TEST(CtcForcedAligner, OtherFailuresAndEmptyText) {
  struct Case {
    Emissions frames;
    std::int64_t start;
    std::int64_t end;
    const char* message;
  };
  Emissions narrow = framesFavouring({7, 7});
  // Only the second frame is too narrow, so checking the width of the first one would not be
  // enough.
  narrow[1].resize(31);
  const Case cases[] = {
      {framesFavouring({7, 7}), 100, 100, "The audio interval has an invalid duration."},
      {framesFavouring({7, 7}), 200, 100, "The audio interval has an invalid duration."},
      {narrow, 0, 100, "The model output does not match the Wav2Vec2 Base 960h vocabulary."},
  };
  for (const Case& c : cases) {
    try {
      CtcForcedAligner::align(c.frames, QStringLiteral("a"), c.start, c.end);
      // Non-fatal, so the remaining cases still run.
      ADD_FAILURE() << c.message;
    } catch (const CtcAlignmentException& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // Text without ids returns before the other checks; with a real word, this zero-length interval
  // would throw.
  EXPECT_TRUE(CtcForcedAligner::align({}, QStringLiteral("1984"), 0, 0).empty());
}

TEST(CtcForcedAligner, WordsFollowTheFramesTheyWereSpokenIn) {
  // "go on": G O | O N with blanks and long runs.
  const auto words = CtcForcedAligner::align(framesFavouring({0, 21, 21, 8, 0, 4, 4, 0, 8, 9, 9, 0}),
                                             QStringLiteral("go on"), 0, 1200);
  ASSERT_EQ(words.size(), 2u);
  // G fills frames 1 and 2 and O frame 3, giving 100 to 400 ms. The blanks and separators in
  // frames 4 to 7 belong to neither word, so a gap remains until 800 ms.
  EXPECT_EQ(words[0], (CtcWordTiming{QStringLiteral("go"), 100, 400, 1.0}));
  EXPECT_EQ(words[1], (CtcWordTiming{QStringLiteral("on"), 800, 1100, 1.0}));
}

}  // namespace
}  // namespace vn::alignment

// Locating heard passages: letter anchors and line fits, the trigram
// fallback, and the ordered word alignments.
#include "shared/core/alignment/ctc_passage_locator.h"
#include "shared/core/alignment/ordered_text_matcher.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cstdint>

namespace vn::alignment {
namespace {

// Builds small e-books from repeatable pseudo-random words and checks that a heard passage is
// located at its exact token range or not at all. The ordered matcher splits the document into
// tokens and finds passages by word trigrams; the passage locator is built on top of it, works on
// letters, and hands short heard text back to the matcher. The later tests call the locator's
// static steps directly with hand-made anchors: thinning, proposing line fits, scoring them,
// keeping the best per bucket and measuring the margin. The two thresholds here are passed to
// every locate call.
constexpr double kMinScore = 0.72;
constexpr double kMinMargin = 0.1;

// Words of `length` pseudo-random letters, the same on every run.
QStringList pseudoWords(int count, int length, std::uint32_t seed) {
  QStringList words;
  std::uint32_t state = seed;
  for (int w = 0; w < count; ++w) {
    QString word;
    for (int k = 0; k < length; ++k) {
      // Unsigned 32-bit arithmetic wraps around by definition, so the words come out the same on
      // every platform.
      state = state * 1664525u + 1013904223u;
      // The letter comes from the upper half of the state, because the low bits of such a
      // generator repeat after short periods.
      word += QChar(QLatin1Char(static_cast<char>('a' + (state >> 16) % 26)));
    }
    words.append(word);
  }
  return words;
}

ebook::EbookDocument documentOf(const QStringList& paragraphs) {
  ebook::EbookDocument doc;
  for (const QString& text : paragraphs) {
    ebook::EbookBlock block;
    // The size is read before the block is added, so the ids run b0, b1 and so on, in step with
    // the block index that tokens carry.
    block.id = QStringLiteral("b%1").arg(doc.blocks.size());
    block.text = text;
    doc.blocks.push_back(block);
  }
  return doc;
}

// The range is half open, like the token ranges the locators return: 150 to 180 gives 30 words,
// and the match is expected to end at token 180.
QString wordsBetween(const QStringList& words, int from, int to) { return words.mid(from, to - from).join(' '); }

class PassageLocatorTest : public ::testing::Test {
 protected:
  // 400 six-letter words in four paragraphs of 100.
  PassageLocatorTest()
      : words_(pseudoWords(400, 6, 7)),
        matcher_(documentOf({wordsBetween(words_, 0, 100), wordsBetween(words_, 100, 200),
                             wordsBetween(words_, 200, 300), wordsBetween(words_, 300, 400)})),
        locator_(matcher_) {}

  QStringList words_;
  // Members are initialised in the order they are declared. The matcher needs words_ and the
  // locator needs the matcher, so these three lines cannot be swapped.
  OrderedTextMatcher matcher_;
  CtcPassageLocator locator_;
};

TEST_F(PassageLocatorTest, MatcherTokensCarryBlockAndDisplayRange) {
  ASSERT_EQ(matcher_.tokens().size(), 400u);
  // Token 101 is the second word of the second paragraph. The first word takes characters 0 to 5
  // and a space takes 6, so this one covers 7 up to, but not including, 13.
  EXPECT_EQ(matcher_.tokens()[101], (EbookDocumentToken{1, words_[101], 7, 13}));
}

TEST_F(PassageLocatorTest, LettersFindAnExactPassage) {
  // The second and third arguments are the end and the start of the token window, in that order.
  // The margin comes before the score; both are doubles, so swapping them would still compile.
  const auto match = locator_.locate(wordsBetween(words_, 150, 180), 400, 0, kMinMargin, kMinScore);
  ASSERT_TRUE(match.has_value());
  EXPECT_EQ(match->firstToken, 150);
  EXPECT_EQ(match->endToken, 180);
  ASSERT_EQ(match->matches.size(), 30u);
  // Pairs hold the position among the heard words and the document token: heard word 3 is token
  // 150 + 3.
  EXPECT_EQ(match->matches[3], (OrderedWordMatch{3, 153}));
}

TEST_F(PassageLocatorTest, LettersFindAPassageThroughMishearings) {
  QStringList heard = words_.mid(220, 30);
  heard[4] = QStringLiteral("zqzqzq");                 // misheard
  heard[11] = heard[11] + heard[12];                   // two words run together
  heard.removeAt(12);
  // The removal moved later words down by one, so index 20 now holds the word of token 241. The
  // passage still has to end at 250 although its word boundaries no longer line up with the
  // document's.
  heard[20] = heard[20].left(3) + QStringLiteral(" ") + heard[20].mid(3);  // one word split
  const auto match = locator_.locate(heard.join(' '), 400, 0, kMinMargin, kMinScore);
  ASSERT_TRUE(match.has_value());
  EXPECT_EQ(match->firstToken, 220);
  EXPECT_EQ(match->endToken, 250);
}

TEST_F(PassageLocatorTest, AnchorsOutsideTheWindowAreIgnored) {
  // The window 200 to 400 excludes the passage at 150. The next two calls use an empty window and
  // one whose end lies before its start; both must give no match.
  EXPECT_FALSE(locator_.locate(wordsBetween(words_, 150, 180), 400, 200, kMinMargin, kMinScore).has_value());
  EXPECT_FALSE(locator_.locate(wordsBetween(words_, 150, 180), 10, 10, kMinMargin, kMinScore).has_value());
  EXPECT_FALSE(locator_.locate(wordsBetween(words_, 150, 180), 5, 10, kMinMargin, kMinScore).has_value());
}

TEST_F(PassageLocatorTest, TwoEquallyGoodLinesGiveNone) {
  // Two separate stretches of the same length: two fits of equal rank.
  const QString heard = wordsBetween(words_, 100, 105) + ' ' + wordsBetween(words_, 300, 305);
  // The two fits have nothing to tell them apart, so their margin falls below kMinMargin and no
  // place is chosen.
  EXPECT_FALSE(locator_.locate(heard, 400, 0, kMinMargin, kMinScore).has_value());
}

TEST_F(PassageLocatorTest, TrigramMatcherFindsThePassageAndLosesScoreForALateStart) {
  const auto match = matcher_.locate(wordsBetween(words_, 40, 60), 400, 0, kMinMargin, kMinScore);
  ASSERT_TRUE(match.has_value());
  EXPECT_EQ(match->firstToken, 40);
  EXPECT_EQ(match->endToken, 60);
  // All ten words match, but the alignment starts at token 100 and the first match is at 110.
  // These ten skipped tokens bring the score down to 0.9.
  const WordAlignment late = matcher_.alignFrom(matcher_.wordIds(wordsBetween(words_, 110, 120)), 100, 400);
  ASSERT_EQ(late.matches.size(), 10u);
  EXPECT_NEAR(late.score, 0.9, 1e-12);
}

TEST_F(PassageLocatorTest, TrigramOffsetsWithOneVoteEachGiveNone) {
  // Each group of three words forms one trigram found in the document. The first points to offset
  // 10, the second to 50 - 3 = 47, so neither offset gathers more than one vote.
  const QString heard = wordsBetween(words_, 10, 13) + ' ' + wordsBetween(words_, 50, 53);
  EXPECT_FALSE(matcher_.locate(heard, 400, 0, kMinMargin, kMinScore).has_value());
}

TEST(PassageLocator, ShortHeardTextGoesToTheTrigramMatcher) {
  // "ab" is token 2 and "i" is token 6, which gives the expected range 2 to 7. The heard words
  // have nine letters in all.
  const OrderedTextMatcher matcher(documentOf({QStringLiteral("zz yy ab cd ef gh i qq rr ss tt")}));
  const CtcPassageLocator locator(matcher);
  const auto match = locator.locate(QStringLiteral("ab cd ef gh i"), 11, 0, kMinMargin, kMinScore);
  ASSERT_TRUE(match.has_value());
  EXPECT_EQ(match->firstToken, 2);
  EXPECT_EQ(match->endToken, 7);
  EXPECT_EQ(match, matcher.locate(QStringLiteral("ab cd ef gh i"), 11, 0, kMinMargin, kMinScore));
  // Without the "i", eight letters in four words remain, and that is too little for any match.
  EXPECT_FALSE(locator.locate(QStringLiteral("ab cd ef gh"), 11, 0, kMinMargin, kMinScore).has_value());
}

TEST(PassageLocator, AnchorsAreThinnedToNinetySixKeepingBothEnds) {
  std::vector<CharacterAnchor> anchors;
  // 97 is one more than the limit, so the smallest possible thinning is tested; below, exactly 96
  // anchors must come back unchanged.
  for (int i = 0; i < 97; ++i) anchors.push_back({i, 1000 + i});
  const auto kept = CtcPassageLocator::thinAnchors(anchors);
  ASSERT_EQ(kept.size(), 96u);
  EXPECT_EQ(kept.front(), anchors.front());
  EXPECT_EQ(kept.back(), anchors.back());
  anchors.resize(96);
  EXPECT_EQ(CtcPassageLocator::thinAnchors(anchors), anchors);
}

TEST(PassageLocator, PairsNeedDistanceAndASlopeInRange) {
  struct Case {
    CharacterAnchor second;
    size_t fits;  // one per anchor, plus the pair's when used
  } cases[] = {
      {{19, 119}, 2}, {{20, 120}, 3},       // n = 60: pairs at least 20 letters apart
      {{100, 171}, 2}, {{100, 172}, 3},     // slope 0.71 / 0.72
      {{100, 232}, 3}, {{100, 233}, 2},     // slope 1.32 / 1.33
  };
  for (const Case& c : cases) {
    // With the first anchor at (0, 100), the second one {20, 120} has slope 20 / 20 = 1, so the
    // first two cases test only the distance. The other four lie 100 letters apart and test only
    // the slope, for example (171 - 100) / 100 = 0.71.
    EXPECT_EQ(CtcPassageLocator::candidateFits({{0, 100}, c.second}, 60).size(), c.fits) << c.second.heard << "," << c.second.document;
  }
  const auto fits = CtcPassageLocator::candidateFits({{0, 100}, {100, 172}}, 60);
  // The pair's fit comes after the single-anchor ones, which is why back() is read.
  EXPECT_DOUBLE_EQ(fits.back().slope, 0.72);
  EXPECT_DOUBLE_EQ(fits.back().intercept, 100);
}

TEST(PassageLocator, FitsNeedTwoInliersAndTwelvePercentCoverage) {
  // The span from 0 to 109 counts ten further letters: 119 of 1000 is just short of 0.12. With 110
  // below, it is exactly 0.12 and the fit is kept.
  const auto narrow = CtcPassageLocator::scoreFit({{0, 0}, {109, 109}}, 1000, 1.0, 0.0);
  EXPECT_NEAR(narrow.coverage, 0.119, 1e-12);
  EXPECT_TRUE(CtcPassageLocator::bestFitPerBucket({narrow}, 1000).empty());
  const auto wide = CtcPassageLocator::scoreFit({{0, 0}, {110, 110}}, 1000, 1.0, 0.0);
  EXPECT_EQ(CtcPassageLocator::bestFitPerBucket({wide}, 1000).size(), 1u);
  // The line predicts 500 for the second anchor, which lies at 900, so only the first is an
  // inlier.
  const auto single = CtcPassageLocator::scoreFit({{0, 0}, {500, 900}}, 1000, 1.0, 0.0);
  EXPECT_EQ(single.inliers.size(), 1u);
  EXPECT_TRUE(CtcPassageLocator::bestFitPerBucket({single}, 1000).empty());
  EXPECT_EQ(CtcPassageLocator::scoreFit({{0, 50}}, 100, 1.0, 0.0).inliers.size(), 0u);
}

TEST(PassageLocator, FitsShareABucketByRoundedIntercept) {
  auto fit = [](double intercept, int inliers) {
    LineFit f;
    f.intercept = intercept;
    for (int i = 0; i < inliers; ++i) f.inliers.push_back({i * 10, i * 10});
    f.coverage = 0.5;
    return f;
  };
  // The intercepts round to 96 and 127 and share a bucket, where the fit with more inliers wins.
  // Below, 127.6 rounds to 128 and starts the next one, which agrees with buckets 32 wide.
  const auto shared = CtcPassageLocator::bestFitPerBucket({fit(96.4, 2), fit(127.4, 3)}, 40);
  ASSERT_EQ(shared.size(), 1u);
  EXPECT_DOUBLE_EQ(shared[0].intercept, 127.4);
  const auto apart = CtcPassageLocator::bestFitPerBucket({fit(96.4, 2), fit(127.6, 3)}, 40);
  ASSERT_EQ(apart.size(), 2u);
  // Fits are returned best first, the order that margin() is given next.
  EXPECT_DOUBLE_EQ(apart[0].intercept, 127.6);
  EXPECT_GT(CtcPassageLocator::margin(apart), 0.0);
  EXPECT_DOUBLE_EQ(CtcPassageLocator::margin({fit(0, 3), fit(500, 3)}), 0.0);
  // A fit without a rival gets the full margin, so a single candidate is not turned down as
  // ambiguous.
  EXPECT_DOUBLE_EQ(CtcPassageLocator::margin({fit(0, 3)}), 1.0);
}

}  // namespace
}  // namespace vn::alignment

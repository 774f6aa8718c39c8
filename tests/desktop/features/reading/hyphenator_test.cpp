// Liang hyphenation: the tables, the exception words and the word shapes
// that are never broken.
#include "desktop/features/reading/typeset/hyphenator.h"

#include <gtest/gtest.h>

namespace vn::reader {
namespace {

// Checks hyphenPoints, which returns the places where a word may be broken, as counts of
// characters before the break. Fixed words pin exact results, and longer ones check the limits at
// both ends of a word.
TEST(Hyphenator, TablesHoldThePatternsAndExceptions) {
  const HyphenTableSize size = hyphenTableSize();
  EXPECT_EQ(size.patterns, 4938);
  EXPECT_EQ(size.longestKey, 9);
  EXPECT_EQ(size.exceptions, 14);
}

TEST(Hyphenator, PointsOfWords) {
  struct Case {
    const char* word;
    std::vector<int> points;
  };
  // Points index the string as given, punctuation included: "table" breaks at 2, but with an
  // opening quote in front the same break is at 3. A leading capital is fine, while all capitals,
  // digits, inner marks and accented letters give no points.
  for (const Case& c : {
           Case{"table", {2}},
           Case{"associate", {2, 4}},
           Case{"associates", {2, 4}},
           Case{"declination", {3, 5, 7}},
           Case{"hyphenation", {2, 6}},
           Case{"present", {}},
           Case{"presents", {}},
           Case{"project", {}},
           Case{"projects", {}},
           Case{"book", {}},
           Case{"TABLE", {}},
           Case{"HYPHENATION", {}},
           Case{"naïve", {}},
           Case{"well-known", {}},
           Case{"o'clock", {}},
           Case{"abc123def", {}},
           Case{"", {}},
           Case{"“table", {3}},
           Case{"(associate),", {3, 5}},
           Case{"table.”", {2}},
           Case{"Hyphenation", {2, 6}},
       }) {
    EXPECT_EQ(hyphenPoints(QString::fromUtf8(c.word)), c.points) << c.word;
  }
}

TEST(Hyphenator, FiveLetterWordsBreakAtMostAfterTheSecondLetter) {
  for (const char* w : {"table", "water", "paper", "under", "never", "fight"}) {
    const std::vector<int> points = hyphenPoints(QString::fromLatin1(w));
    EXPECT_LE(points.size(), 1u) << w;
    // Two letters must stay before the break and three after it, which leaves five letters only
    // position 2.
    for (int p : points) EXPECT_EQ(p, 2) << w;
  }
}

TEST(Hyphenator, NoPointLeavesFewerThanTwoLettersBeforeOrThreeAfter) {
  for (const char* w : {"encyclopedia", "unbelievable", "extraordinary", "communication", "representation"}) {
    const QString word = QString::fromLatin1(w);
    const std::vector<int> points = hyphenPoints(word);
    // Without this check an empty result would pass the loop below.
    EXPECT_FALSE(points.empty()) << w;
    for (int p : points) {
      EXPECT_GE(p, 2) << w;
      // "encyclopedia" has 12 letters, so its last allowed point is 9.
      EXPECT_LE(p, word.size() - 3) << w;
    }
    EXPECT_TRUE(std::is_sorted(points.begin(), points.end())) << w;
  }
}

}  // namespace
}  // namespace vn::reader

// Transcript words: lenient decoding, timing validity and control tokens.
#include "shared/core/ebook/word_timing.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace vn::ebook {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

// Checks how a transcript word is read from loose JSON, written back and cleaned of control
// tokens. fromJson does not fail on a bad field but falls back for that field alone, so validity
// is a separate question answered by hasValidTiming. It also passes the word through the same
// cleaning that clean does.
TEST(WordTiming, LenientDecodeFallsBackFieldByField) {
  const WordTiming w = WordTiming::fromJson(json::parse(R"({"w":null,"s":"12.6","e":15,"c":"x"})"));
  EXPECT_EQ(w.word, QString());
  EXPECT_EQ(w.start, milliseconds(13));
  EXPECT_EQ(w.end, milliseconds(15));
  EXPECT_DOUBLE_EQ(w.confidence, 1.0);
}

TEST(WordTiming, NumbersRoundHalvesAwayFromZeroAndNonFiniteGivesZero) {
  // A half rounds away from zero, so -2.5 gives -3. Numeric strings are read with blanks around
  // them ignored, and values that are not finite numbers, strings or numbers give 0.
  struct Case {
    const char* json;
    qint64 start;
  } cases[] = {
      {R"({"s":2.5})", 3}, {R"({"s":-2.5})", -3}, {R"({"s":"Infinity"})", 0}, {R"({"s":"NaN"})", 0},
      {R"({"s":" 7.49 "})", 7}, {R"({"s":true})", 0}, {R"({})", 0}, {R"({"s":[1]})", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WordTiming::fromJson(json::parse(c.json)).start.count(), c.start) << c.json;
  }
  // An array has no fields to read, so the result equals a default word.
  EXPECT_EQ(WordTiming::fromJson(json::parse("[1,2]")), WordTiming{});
}

TEST(WordTiming, ConfidenceIsNotClampedAndWordTextIsStringified) {
  const WordTiming w = WordTiming::fromJson(json::parse(R"({"w":42,"c":"1.5"})"));
  EXPECT_EQ(w.word, QStringLiteral("42"));
  EXPECT_DOUBLE_EQ(w.confidence, 1.5);
}

TEST(WordTiming, ValidTimingNeedsNonNegativeStartBeforeEnd) {
  EXPECT_TRUE((WordTiming{"a", milliseconds(0), milliseconds(1), 1}).hasValidTiming());
  EXPECT_FALSE((WordTiming{"a", milliseconds(5), milliseconds(5), 1}).hasValidTiming());
  EXPECT_FALSE((WordTiming{"a", milliseconds(-1), milliseconds(5), 1}).hasValidTiming());
  // NaN reads as 0, which leaves start and end both at 0 and therefore not in order. With an end
  // of 3 the same start becomes valid.
  EXPECT_FALSE(WordTiming::fromJson(json::parse(R"({"s":"NaN","e":0})")).hasValidTiming());
  EXPECT_TRUE(WordTiming::fromJson(json::parse(R"({"s":"NaN","e":3})")).hasValidTiming());
}

TEST(WordTiming, EncodesKeysInOrderWithWholeMilliseconds) {
  const WordTiming w{"hi", milliseconds(10), milliseconds(250), 1.0};
  EXPECT_EQ(w.toJson().dump(), R"({"w":"hi","s":10,"e":250,"c":1.0})");
  EXPECT_EQ(WordTiming::fromJson(json::parse(w.toJson().dump())), w);
}

TEST(WordTiming, ControlTokensAreCleanedOrRecognised) {
  EXPECT_EQ(clean(QStringLiteral("  hello[_TT_150] ")), QStringLiteral("hello"));
  EXPECT_EQ(clean(QStringLiteral("[_BEG_]world")), QStringLiteral("world"));
  // An inner [SOT] stays in the text, although the same token standing alone is recognised as
  // special below.
  EXPECT_EQ(clean(QStringLiteral("say[SOT]x")), QStringLiteral("say[SOT]x"));
  EXPECT_EQ(WordTiming::fromJson(json::parse(R"({"w":" a[_TT_1]"})")).word, QStringLiteral("a"));
  EXPECT_TRUE(isSpecialToken(QStringLiteral("[_BEG_]")));
  EXPECT_TRUE(isSpecialToken(QStringLiteral("[SOT]")));
  EXPECT_TRUE(isSpecialToken(QStringLiteral("[_TT_150]")));
  // Recognition is case-sensitive and needs the whole text to be the token.
  EXPECT_FALSE(isSpecialToken(QStringLiteral("[sot]")));
  EXPECT_FALSE(isSpecialToken(QStringLiteral("x[SOT]")));
}

}  // namespace
}  // namespace vn::ebook

// Fitting a transcript word list to a chapter length: refusals with their
// place, repairs, and lists that pass unchanged.
#include "shared/core/sync/transcript_fit.h"

#include <gtest/gtest.h>

namespace vn::sync {
namespace {

using Json = nlohmann::ordered_json;

// Text that is not JSON throws in the parser and never becomes a refusal, so cases here must be
// well-formed. The source and target lengths are equal by default.
FitResult fit(const char* text, qint64 source = 10000, qint64 target = 10000) {
  return fitTranscriptToDuration(Json::parse(text), source, target);
}

TEST(TranscriptFit, RefusesWithReasonAndPlace) {
  // The expected refusal holds a reason, a line index and a word index, counted from zero, with -1
  // where none applies: a line that is no list has no word to name. The last row shows that order
  // is checked across lines, as "b" starts at 0 after "a" at 10.
  struct Case {
    const char* text;
    qint64 length;
    FitRefused want;
  };
  const Case cases[] = {
      {"[]", 0, {FitRefusal::badDuration, -1, -1}},
      {"{}", 10000, {FitRefusal::notList, -1, -1}},
      {"[[],5]", 10000, {FitRefusal::lineNotList, 1, -1}},
      {"[[1]]", 10000, {FitRefusal::wordNotMap, 0, 0}},
      {R"([[{"w":1,"s":0,"e":5}]])", 10000, {FitRefusal::wordNotString, 0, 0}},
      {R"([[{"w":"a","s":10.5,"e":20}]])", 10000, {FitRefusal::badTime, 0, 0}},
      {R"([[{"w":"a","s":"10","e":20}]])", 10000, {FitRefusal::badTime, 0, 0}},
      {R"([[{"w":"a","s":-1,"e":20}]])", 10000, {FitRefusal::badTime, 0, 0}},
      {R"([[{"w":"a","e":20}]])", 10000, {FitRefusal::badTime, 0, 0}},
      {R"([[{"w":"a","s":0,"e":20,"c":1.5}]])", 10000, {FitRefusal::badConfidence, 0, 0}},
      {R"([[{"w":"a","s":0,"e":20,"c":"high"}]])", 10000, {FitRefusal::badConfidence, 0, 0}},
      {R"([[{"w":"a","s":0,"e":20,"c":true}]])", 10000, {FitRefusal::badConfidence, 0, 0}},
      {R"([[{"w":"a","s":10100,"e":10200}]])", 10000, {FitRefusal::pastLimit, 0, 0}},
      {R"([[{"w":"a","s":10,"e":20}],[{"w":"b","s":0,"e":20}]])", 10000, {FitRefusal::outOfOrder, 1, 0}},
  };
  for (const Case& c : cases) {
    const auto result = fit(c.text, c.length, c.length);
    // A hard stop, because std::get on the other alternative would throw and hide which case
    // failed.
    ASSERT_TRUE(std::holds_alternative<FitRefused>(result)) << c.text;
    EXPECT_EQ(std::get<FitRefused>(result), c.want) << c.text;
  }
}

TEST(TranscriptFit, AcceptsWithoutChangeWhatNeedsNoRepair) {
  for (const char* text : {"[]", "[[]]", R"([[{"w":"a","s":0,"e":20,"c":"0.5"}],[],[{"w":"[Music]","s":20,"e":30}]])",
                           R"([[{"w":"a","s":0.0,"e":9990.0,"c":null}]])", R"([[{"w":" a ","s":9000,"e":10000}]])"}) {
    // A default Fitted means unchanged and without lines, so the caller keeps its own text. Empty
    // lines, spaces around a word, "[Music]", whole numbers written as 9990.0, and a confidence
    // that is null or numeric text all pass untouched.
    EXPECT_EQ(fit(text), FitResult(Fitted{})) << text;
  }
}

TEST(TranscriptFit, RepairsAndReportsTheFittedLines) {
  // Expected repairs: "a" has no length and gets 40 ms, keeping its extra key; "[_BEG_]" and the
  // blank word are dropped; "c" ends before "b" does, so its end rises from 300 to 900; "d" is cut
  // at 10,000; and "e", starting right at the limit, is dropped.
  const auto result = fit(
      R"([[{"w":"a","s":100,"e":100,"x":1},{"w":"[_BEG_]","s":50,"e":60},{"w":"  ","s":0,"e":1}],)"
      R"([{"w":"b","s":200,"e":900},{"w":"c","s":200,"e":300}],[{"w":"d","s":9990,"e":10080},{"w":"e","s":10000,"e":10090}]])");
  ASSERT_TRUE(std::holds_alternative<Fitted>(result));
  const Fitted& fitted = std::get<Fitted>(result);
  EXPECT_TRUE(fitted.changed);
  ASSERT_TRUE(fitted.lines);
  EXPECT_EQ(fitted.lines->dump(),
            R"([[{"w":"a","s":100,"e":140,"x":1}],[{"w":"b","s":200,"e":900},{"w":"c","s":200,"e":900}],)"
            R"([{"w":"d","s":9990,"e":10000}]])");
}

TEST(TranscriptFit, ADroppedWordIsNeverOutOfOrder) {
  // The blank word starts at 10, after a word at 500. It is removed before it can count in the
  // order check, which would otherwise refuse the whole list.
  const auto result = fit(R"([[{"w":"a","s":500,"e":600},{"w":" ","s":10,"e":20},{"w":"b","s":700,"e":800}]])");
  ASSERT_TRUE(std::holds_alternative<Fitted>(result));
  EXPECT_TRUE(std::get<Fitted>(result).changed);
}

}  // namespace
}  // namespace vn::sync

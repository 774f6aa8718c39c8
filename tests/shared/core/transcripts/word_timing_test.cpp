// Word timing normalisation and line breaking, as tables of cases.
#include "shared/core/transcripts/alignment_pipeline.h"
#include "shared/core/transcripts/normalize_chunk_words.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <map>

namespace vn::transcripts {
namespace {

using Json = nlohmann::ordered_json;

// Raw recognised words are normalised one at a time and then as a list, and timed words are
// grouped into lines whose sizes are compared. In this table a single word meets a chunk of 60000
// ms and a window from 1000 to 61000. The window ends after the chunk does, so a word refused at
// 60000 is refused because of the chunk's length.
TEST(NormalizeChunkWords, TimesTextsAndConfidences) {
  struct Case {
    const char* raw;
    bool clampTail;
    const char* want;  // the one word kept, or null when dropped
  };
  // An end at or before the start becomes start + 40. An end 50 ms past the chunk is cut to 60000
  // in any case, but one 150 ms past it is cut only with clampTail and otherwise drops the word.
  // Times may be numeric strings and are rounded, so 1500.5 gives 1501. Confidence is held between
  // 0 and 1 and rounded to three places, so 0.87654 gives 0.877; a missing or unreadable one
  // becomes 1.0 and does not cost the word.
  const Case cases[] = {
      {R"({"w":"a","s":1200,"e":1200})", false, R"({"w":"a","s":1200,"e":1240,"c":1.0})"},
      {R"({"w":"a","s":1200,"e":900})", false, R"({"w":"a","s":1200,"e":1240,"c":1.0})"},
      {R"({"w":"a","s":59990,"e":60050})", false, R"({"w":"a","s":59990,"e":60000,"c":1.0})"},
      {R"({"w":"a","s":59990,"e":60150})", false, nullptr},
      {R"({"w":"a","s":59990,"e":60150})", true, R"({"w":"a","s":59990,"e":60000,"c":1.0})"},
      {R"({"w":"a","s":60000,"e":60010})", true, nullptr},
      {R"({"w":"a","s":"1500.5","e":"1600"})", false, R"({"w":"a","s":1501,"e":1600,"c":1.0})"},
      {R"({"w":"a","s":"soon","e":1600})", false, nullptr},
      {R"({"w":"a","s":-2,"e":1600})", false, nullptr},
      {R"({"w":"a","e":1600})", false, nullptr},
      {R"({"w":"[_TT_150] Hello ","s":1000,"e":1100})", false, R"({"w":"Hello","s":1000,"e":1100,"c":1.0})"},
      {R"({"w":"[_BEG_]","s":1000,"e":1100})", false, nullptr},
      {R"({"w":"[BLANK_AUDIO]","s":1000,"e":1100})", false, nullptr},
      {R"({"w":"   ","s":1000,"e":1100})", false, nullptr},
      {R"({"s":1000,"e":1100})", false, nullptr},
      {R"({"w":7,"s":1000,"e":1100,"c":0.87654})", false, R"({"w":"7","s":1000,"e":1100,"c":0.877})"},
      {R"({"w":"a","s":1000,"e":1100,"c":1.7})", false, R"({"w":"a","s":1000,"e":1100,"c":1.0})"},
      {R"({"w":"a","s":1000,"e":1100,"c":"0.5"})", false, R"({"w":"a","s":1000,"e":1100,"c":0.5})"},
      {R"({"w":"a","s":1000,"e":1100,"c":"sure"})", false, R"({"w":"a","s":1000,"e":1100,"c":1.0})"},
      {R"({"w":"a","s":1000,"e":1100,"c":-3})", false, R"({"w":"a","s":1000,"e":1100,"c":0.0})"},
      {R"({"w":"a","s":999,"e":1100})", true, nullptr},
  };
  for (const Case& c : cases) {
    const auto out = normalizeChunkWords({Json::parse(c.raw)}, 60000, c.clampTail, 61000, 1000);
    if (!c.want) {
      EXPECT_TRUE(out.words.empty()) << c.raw;
      EXPECT_EQ(out.ignored, 1) << c.raw;
      continue;
    }
    ASSERT_EQ(out.words.size(), 1u) << c.raw;
    // Comparing the dumped text checks more than the values: the member order, whole-number times,
    // a confidence written as 1.0 and a numeric w turned into a string.
    EXPECT_EQ(out.words[0].dump(), c.want) << c.raw;
    EXPECT_EQ(out.ignored, 0) << c.raw;
  }
}

TEST(NormalizeChunkWords, WindowBoundsAndOrder) {
  // The input is out of order on purpose. Words sort by start and then by end, so z, ending at
  // 1400, comes before first, ending at 1500. The words b and a share both times and keep their
  // input order.
  const TranscriptWords raw{Json::parse(R"({"w":"b","s":2000,"e":2100})"), Json::parse(R"({"w":"a","s":2000,"e":2100})"),
                            Json::parse(R"({"w":"next","s":3000,"e":3100})"),
                            Json::parse(R"({"w":"first","s":1000,"e":1500})"),
                            Json::parse(R"({"w":"z","s":1000,"e":1400})")};
  const auto out = normalizeChunkWords(raw, 60000, true, 3000, 1000);
  QStringList texts;
  for (const auto& w : out.words) texts << QString::fromStdString(w["w"].get<std::string>());
  EXPECT_EQ(texts, (QStringList{"z", "first", "a", "b"}));
  EXPECT_EQ(out.ignored, 1) << "a word starting at the window's end belongs to the next";
  // A window of no length and a chunk of no length both refuse all five words, and each refusal is
  // counted.
  EXPECT_EQ(normalizeChunkWords(raw, 60000, true, 1000, 1000).ignored, 5);
  EXPECT_EQ(normalizeChunkWords(raw, 0, true, 3000, 1000).ignored, 5);
}

// Words "w<i>" 300 ms apart unless a gap is given after them.
TranscriptWords run(int n, std::map<int, qint64> gapAfter = {}, std::map<int, QString> texts = {}) {
  TranscriptWords out;
  qint64 at = 0;
  for (int i = 0; i < n; ++i) {
    Json w = Json::object();
    // Both maps are keyed by word index and taken by value. The count check comes first because
    // operator[] on a map would insert an empty entry for a missing key.
    w["w"] = (texts.count(i) ? texts[i] : QString("w%1").arg(i)).toStdString();
    w["s"] = at;
    w["e"] = at + 200;
    w["c"] = 0.9;
    out.push_back(std::move(w));
    // A given gap replaces the usual 100 ms: with 1400 after word 9, which ends at 2900, word 10
    // starts at 4300.
    at += 200 + (gapAfter.count(i) ? gapAfter[i] : 100);
  }
  return out;
}

std::vector<int> sizes(const TranscriptLines& lines) {
  std::vector<int> out;
  for (const auto& l : lines) out.push_back(int(l.size()));
  return out;
}

TEST(AlignmentPipeline, BreaksAndMerges) {
  struct Case {
    const char* name;
    TranscriptWords words;
    std::vector<int> want;
  };
  // The pairs of rows mark the limits. A comma ends a line on the 14th word but not on the 10th,
  // and a pause ends one from 1400 ms but not at 1399. Short neighbouring sentences fold into one
  // line, while three words after a line of 23 stay on their own.
  const Case cases[] = {
      {"one word", run(1), {1}},
      {"two sentences fold", run(2, {{0, 200}}, {{0, "One."}, {1, "Two."}}), {2}},
      {"twenty plain words", run(20), {20}},
      {"comma on the 10th word", run(20, {}, {{9, "w9,"}}), {20}},
      {"comma on the 14th word", run(20, {}, {{13, "w13,"}}), {14, 6}},
      {"pause of 1400 ms", run(20, {{9, 1400}}), {10, 10}},
      {"pause of 1399 ms", run(20, {{9, 1399}}), {20}},
      {"a tiny line after a long one stays", run(26, {{22, 1400}}, {}), {23, 3}},
      {"a blank word counts", run(3, {}, {{1, "   "}}), {3}},
  };
  for (const Case& c : cases) EXPECT_EQ(sizes(AlignmentPipeline::regroup(c.words)), c.want) << c.name;
  EXPECT_TRUE(AlignmentPipeline::regroup({}).empty());
}

TEST(AlignmentPipeline, LongLinesSplitAtTheLongestPause) {
  // A pause of 900 ms is too short to end a line by itself, but thirty words are too many for one
  // line, so the cut falls at the widest gap, after index 17.
  const auto lines = AlignmentPipeline::regroup(run(30, {{17, 900}}));
  EXPECT_EQ(sizes(lines), (std::vector<int>{18, 12}));
  EXPECT_EQ(lines[1][0]["w"], "w18");
  EXPECT_EQ(lines[1][0]["c"], 0.9) << "other members pass through";

  TranscriptWords letters;
  // All the gaps are 5 ms, so no pause stands out and the choice between equal candidates decides:
  // index 11 wins, which gives a first line of 12 words. These words have no c member, and
  // grouping works without it.
  for (int i = 0; i < 80; ++i) letters.push_back(Json{{"w", "x"}, {"s", i * 10}, {"e", i * 10 + 5}});
  const auto pieces = AlignmentPipeline::regroup(letters);
  int total = 0;
  for (const auto& line : pieces) {
    EXPECT_LE(line.size(), 24u);
    total += int(line.size());
  }
  // The sum shows that repeated splitting neither loses nor doubles a word.
  EXPECT_EQ(total, 80);
  EXPECT_EQ(sizes(pieces).front(), 12) << "ties keep the earliest index of 11..23";
}

TEST(AlignmentPipeline, CharacterBudgetEndsALineFromFourteenWords) {
  QString longWord(20, 'a');
  std::map<int, QString> texts;
  // The words have no punctuation and the usual 100 ms gaps, and twenty short words stay on one
  // line in the table above, so only the length of the text can cause this break.
  for (int i = 0; i < 20; ++i) texts[i] = longWord;
  EXPECT_EQ(sizes(AlignmentPipeline::regroup(run(20, {}, texts))), (std::vector<int>{14, 6}));
}

}  // namespace
}  // namespace vn::transcripts

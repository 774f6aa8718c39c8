// Word assembly from tokens and the DTW timing fix-up, as tables of cases.
#include "bridge/word_assembly.h"

#include <gtest/gtest.h>

namespace {

using vn::bridge::AssembledWord;
using vn::bridge::TokenSegment;
using vn::bridge::TokenTiming;

// A token with times in 10 ms ticks; no DTW time unless given.
TokenTiming tok(const char* text, int64_t t0, int64_t t1, float p = 0.5f, int64_t tDtw = -1) {
  // The order differs from the parameters: the struct takes the DTW time before the probability.
  // The parameters put the probability first because more cases set it.
  return TokenTiming{text, t0, t1, tDtw, p};
}

struct AssemblyCase {
  const char* name;
  // One entry per segment, each with its tokens in order. The split matters, since a word never
  // runs on into the next segment.
  std::vector<TokenSegment> segments;
  bool keepTags;
  bool dtw;
  // Times here are in milliseconds, while the tokens count ticks of 10 ms: t0 = 50 becomes a start
  // of 500.
  std::vector<AssembledWord> expected;
};

// GoogleTest then prints the case name in a failure instead of the bytes of the struct.
void PrintTo(const AssemblyCase& c, std::ostream* os) { *os << c.name; }

class WordAssembly : public ::testing::TestWithParam<AssemblyCase> {};

TEST_P(WordAssembly, BuildsTheExpectedWords) {
  const AssemblyCase& c = GetParam();
  // The probabilities are compared exactly. The cases use values such as 0.75, 0.25 and 0.625,
  // which a float holds without rounding.
  EXPECT_EQ(vn::bridge::assembleWords(c.segments, c.keepTags, c.dtw), c.expected);
}

// In the first case "," has no leading space and joins " Hello": the word runs from 0 to 45 ticks,
// or 0 to 450 ms, with the mean probability (0.75 + 0.25) / 2 = 0.5. The skipped timestamp token
// adds neither its time nor its 0.1. In EndNeverPrecedesStart the end of 300 ms is raised to the
// start, 500. A known DTW time of 12 ticks gives a start of 120 ms and leaves the end at 200.
INSTANTIATE_TEST_SUITE_P(
    Tokens, WordAssembly,
    ::testing::Values(
        AssemblyCase{"PunctuationJoinsAndTimestampsAreSkipped",
                     {{tok(" Hello", 0, 40, 0.75f), tok(",", 40, 45, 0.25f), tok("[_TT_50]", 50, 50, 0.1f),
                       tok(" world", 50, 90, 0.625f)}},
                     false,
                     false,
                     {{0, 450, 0.5f, "Hello,"}, {500, 900, 0.625f, "world"}}},
        AssemblyCase{"TagIsDroppedWithoutKeepTags",
                     {{tok("[Music]", 0, 30)}, {tok(" there", 30, 40)}},
                     false,
                     false,
                     {{300, 400, 0.5f, "there"}}},
        AssemblyCase{"TagIsAWordWithKeepTags",
                     {{tok("[Music]", 0, 30)}, {tok(" there", 30, 40)}},
                     true,
                     false,
                     {{0, 300, 0.5f, "[Music]"}, {300, 400, 0.5f, "there"}}},
        AssemblyCase{
            "SpecialTokensAreNeverWords",
            {{tok("[_BEG_]", 0, 0), tok("<|endoftext|>", 0, 0), tok("[Music]", 0, 20), tok("[_EOT_]", 20, 20)}},
            true,
            false,
            {{0, 200, 0.5f, "[Music]"}}},
        AssemblyCase{"SegmentStartingWithoutSpaceOpensAWord",
                     {{tok(" one", 0, 10)}, {tok("two", 20, 30), tok("s", 30, 35)}},
                     false,
                     false,
                     {{0, 100, 0.5f, "one"}, {200, 350, 0.5f, "twos"}}},
        AssemblyCase{"WordsNeverSpanSegments",
                     {{tok(" split", 0, 10)}, {tok("ting", 10, 20)}},
                     false,
                     false,
                     {{0, 100, 0.5f, "split"}, {100, 200, 0.5f, "ting"}}},
        AssemblyCase{"BlankAndNullTokensAreSkippedAndSpaceOnlyWordsDropped",
                     {{tok(nullptr, 0, 5), tok("", 0, 5), tok("  ", 5, 10), tok(" ok", 10, 20)}},
                     false,
                     false,
                     {{100, 200, 0.5f, "ok"}}},
        AssemblyCase{"EndNeverPrecedesStart", {{tok(" back", 50, 30)}}, false, false, {{500, 500, 0.5f, "back"}}},
        AssemblyCase{"DtwStartReplacesT0WhenKnown",
                     {{tok(" a", 10, 20, 0.5f, 12), tok(" b", 20, 30, 0.5f, -1)}},
                     false,
                     true,
                     {{120, 200, 0.5f, "a"}, {200, 300, 0.5f, "b"}}},
        AssemblyCase{
            "DtwStartIgnoredWithoutDtw", {{tok(" a", 10, 20, 0.5f, 12)}}, false, false, {{100, 200, 0.5f, "a"}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct FixUpCase {
  const char* name;
  // The starts before the fix-up, in milliseconds. The two lists below hold the starts and ends
  // expected after it.
  std::vector<int64_t> rawStarts;
  std::vector<int64_t> starts;
  std::vector<int64_t> ends;
};

void PrintTo(const FixUpCase& c, std::ostream* os) { *os << c.name; }

class DtwFixUp : public ::testing::TestWithParam<FixUpCase> {};

TEST_P(DtwFixUp, MovesStartsAndDerivesEnds) {
  const FixUpCase& c = GetParam();
  std::vector<AssembledWord> words;
  // The end of start + 999 matches no expected value, so an end that the fix-up failed to replace
  // would show.
  for (int64_t start : c.rawStarts) words.push_back({start, start + 999, 0.5f, "w"});
  // Changes the words in place, so the lists below are read from the same vector.
  vn::bridge::fixDtwTimings(words);
  std::vector<int64_t> starts;
  std::vector<int64_t> ends;
  for (const AssembledWord& w : words) {
    starts.push_back(w.startMs);
    ends.push_back(w.endMs);
  }
  EXPECT_EQ(starts, c.starts);
  EXPECT_EQ(ends, c.ends);
}

// Starts move back 200 ms, but not below zero or the start before: 100, 250, 1000 become 0, 50,
// 800, and 1000, 900 become 800, 800. A word ends where the next one starts, at least 40 ms and at
// most 1500 ms after its own start: two starts at 100 give a first end of 140, and a gap from 0 to
// 4800 gives 1500. The last word gets 400 ms, so 800 ends at 1200.
INSTANTIATE_TEST_SUITE_P(Timings, DtwFixUp,
                         ::testing::Values(FixUpCase{"ThreeWords", {100, 250, 1000}, {0, 50, 800}, {50, 800, 1200}},
                                           FixUpCase{"SameRawStart", {300, 300}, {100, 100}, {140, 500}},
                                           FixUpCase{"StartsNeverGoBackwards", {1000, 900}, {800, 800}, {840, 1200}},
                                           FixUpCase{"LongGapCapsTheEnd", {200, 5000}, {0, 4800}, {1500, 5200}},
                                           FixUpCase{"NoWords", {}, {}, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// The provenance block: lenient parsing, its JSON form and recording holes.
#include "shared/core/sync/transcript_provenance.h"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

namespace vn::sync {
namespace {

using Json = nlohmann::ordered_json;

// Json::parse throws on malformed text, so every literal passed in must be valid JSON. What varies
// is which well-formed values tryParse turns into nullopt.
std::optional<TranscriptProvenance> parse(const char* text) { return TranscriptProvenance::tryParse(Json::parse(text)); }

TEST(TranscriptProvenance, ParsesOnlyUsableMembers) {
  EXPECT_FALSE(parse("{}"));
  EXPECT_FALSE(parse(R"({"other":1})"));
  EXPECT_FALSE(parse("[]"));
  // Members of the wrong type are ignored one by one, and a block left with nothing usable reads
  // as no provenance, just like an empty object.
  EXPECT_FALSE(parse(R"({"app":5,"captions":"yes"})"));
  auto p = parse(R"({"holes":true})");
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->holes);
  // Readable ranges outrank the flag: holes comes back false although the input says true.
  p = parse(R"({"holes":true,"ranges":[{"s":0,"e":10,"m":"a","t":"dtw"}]})");
  ASSERT_TRUE(p && p->ranges);
  EXPECT_FALSE(p->holes);
  // Empty and non-text models are dropped, and the rest are sorted without duplicates, so five
  // entries become "a", "b". An empty app, by contrast, is kept as it is.
  p = parse(R"({"models":["b","a","a","",3],"app":""})");
  ASSERT_TRUE(p);
  EXPECT_EQ(*p->models, (QStringList{"a", "b"}));
  EXPECT_EQ(p->app, QString(""));
}

TEST(TranscriptProvenance, KeepsTheFirstSixteenModelsInOrder) {
  Json models = Json::array();
  // The names go in from "m119" down to "m100", so sorting has to come before the cut. Cutting
  // first would keep "m104" to "m119". Adding 100 gives every name three digits, which makes text
  // order equal number order.
  for (int i = 19; i >= 0; --i) models.push_back("m" + std::to_string(100 + i));
  const auto p = TranscriptProvenance::tryParse(Json{{"models", models}});
  ASSERT_TRUE(p);
  ASSERT_EQ(p->models->size(), 16);
  EXPECT_EQ(p->models->front(), "m100");
  EXPECT_EQ(p->models->back(), "m115");
}

TEST(TranscriptProvenance, OneBadRangeDropsAllRanges) {
  // Each list breaks one rule: a start written with a fraction, a missing "m" (null must be
  // written out), no entries, and an end not after its start. The "app" member keeps the block
  // itself readable, so the test can tell a dropped list from a dropped block.
  for (const char* ranges : {R"([{"s":1000.0,"e":2000,"m":null,"t":"none"}])", R"([{"s":0,"e":10,"t":"none"}])",
                             R"([])", R"([{"s":5,"e":5,"m":null,"t":"none"}])"}) {
    const auto p = TranscriptProvenance::tryParse(Json{{"ranges", Json::parse(ranges)}, {"app", "x"}});
    ASSERT_TRUE(p) << ranges;
    EXPECT_FALSE(p->ranges) << ranges;
  }
  Json many = Json::array();
  // Each of these ranges is valid by itself, so only their number, one past the limit of 32, can
  // drop the list.
  for (int i = 0; i < 33; ++i) many.push_back({{"s", i * 10}, {"e", i * 10 + 5}, {"m", "a"}, {"t", "dtw"}});
  EXPECT_FALSE(TranscriptProvenance::tryParse(Json{{"ranges", many}, {"app", "x"}})->ranges);
}

TEST(TranscriptProvenance, WritesMembersInOrderAndHolesAsNullModels) {
  TranscriptProvenance p;
  p.timing = "none";
  p.app = "varnolet-desktop";
  p.captions = false;
  p.ranges = std::vector<ProvenanceRange>{{0, 10, std::nullopt, "none"}};
  p.holes = true;
  EXPECT_EQ(p.toJson().dump(), R"({"app":"varnolet-desktop","timing":"none","captions":false,"ranges":[{"s":0,"e":10,"m":null,"t":"none"}]})");
  // With ranges present the flag is not written, so the value read back differs from p in that one
  // member.
  EXPECT_EQ(TranscriptProvenance::tryParse(p.toJson()), [&] {
    auto q = p;
    q.holes = false;
    return q;
  }());
}

TEST(TranscriptProvenance, RecordChunkOnOneModelStartsRangesFromTheCompletedStretches) {
  TranscriptProvenance p;
  p.models = QStringList{"M"};
  p.timing = "dtw";
  // The arguments are the completed stretches, then the start and end of the hole. With a single
  // model, the stretch 0 to 1000 can be credited to "M" with its "dtw" timing, and the hole
  // follows with no model. Timing turns to "mixed" because "dtw" and "none" now both occur.
  const auto r = p.recordChunk({{0, 1000}}, 1000, 2000);
  ASSERT_TRUE(r.ranges);
  EXPECT_EQ(*r.ranges, (std::vector<ProvenanceRange>{{0, 1000, "M", "dtw"}, {1000, 2000, std::nullopt, "none"}}));
  EXPECT_EQ(r.models, QStringList{"M"});
  EXPECT_EQ(r.timing, QString("mixed"));
  EXPECT_TRUE(r.hasHoles());
}

TEST(TranscriptProvenance, RecordChunkWithoutOneModelSetsTheHolesFlag) {
  TranscriptProvenance two;
  two.models = QStringList{"a", "b"};
  two.timing = "dtw";
  // With two models a completed stretch cannot be credited to either, so no ranges are started and
  // the flag alone records the hole.
  auto r = two.recordChunk({}, 0, 10);
  EXPECT_TRUE(r.holes);
  EXPECT_FALSE(r.ranges);
  EXPECT_EQ(r.timing, QString("mixed"));
  TranscriptProvenance none;
  none.timing = "none";
  r = none.recordChunk({}, 0, 10);
  EXPECT_TRUE(r.holes);
  // A hole's own timing is "none", so a block already at "none" does not become "mixed".
  EXPECT_EQ(r.timing, QString("none"));
  // A span of no length and a negative start record nothing: the result equals the input, without
  // the flag.
  EXPECT_EQ(none.recordChunk({}, 500, 500), none);
  EXPECT_EQ(none.recordChunk({}, -1, 500), none);
}

TEST(TranscriptProvenance, HolesJoinWithinOneHundredMsAndSplitOtherRanges) {
  TranscriptProvenance p;
  p.ranges = std::vector<ProvenanceRange>{{0, 10000, "M", "dtw"}};
  // Ranges already exist and serve as the base, so the completed stretches can be empty. The hole
  // cuts the one range into the parts before and after it.
  auto r = p.recordChunk({}, 2000, 3000);
  EXPECT_EQ(*r.ranges, (std::vector<ProvenanceRange>{
                           {0, 2000, "M", "dtw"}, {2000, 3000, std::nullopt, "none"}, {3000, 10000, "M", "dtw"}}));
  TranscriptProvenance q;
  q.ranges = std::vector<ProvenanceRange>{{0, 1000, "M", "dtw"}};
  q = q.recordChunk({}, 2000, 3000);
  // From 3000 to 3100 is a gap of exactly 100 ms, so both holes become one from 2000 to 3500.
  // Starting at 3101 makes the gap 101 ms, and the hole stays a range of its own.
  const auto joined = q.recordChunk({}, 3100, 3500);
  EXPECT_EQ(*joined.ranges,
            (std::vector<ProvenanceRange>{{0, 1000, "M", "dtw"}, {2000, 3500, std::nullopt, "none"}}));
  EXPECT_EQ(q.recordChunk({}, 3101, 3500).ranges->size(), 3u);
}

TEST(TranscriptProvenance, TheThirtyThirdRangeCollapsesIntoTheHolesFlag) {
  TranscriptProvenance p;
  p.ranges = std::vector<ProvenanceRange>{};
  // Neighbours differ in model and lie 500 ms apart, so the list stays at its full 32 entries and
  // the hole at 40000 would be the 33rd.
  for (int i = 0; i < 32; ++i) p.ranges->push_back({i * 1000, i * 1000 + 500, QString("m%1").arg(i % 2), "dtw"});
  const auto r = p.recordChunk({}, 40000, 41000);
  EXPECT_FALSE(r.ranges);
  EXPECT_TRUE(r.holes);
}

TEST(TranscriptProvenance, MergesChaptersIntoTheBooksProvenance) {
  TranscriptProvenance a;
  a.app = "varnolet-desktop";
  a.appVersion = "1.0.1";
  a.models = QStringList{"small"};
  a.language = "en";
  a.timing = "dtw";
  a.captions = false;
  a.ranges = std::vector<ProvenanceRange>{{0, 10, "small", "dtw"}};
  TranscriptProvenance b = a;
  b.app = "other";
  b.appVersion = "2.0.0";
  b.models = QStringList{"base", "small"};
  b.captions = true;
  b.ranges.reset();
  b.holes = true;
  // Differing apps become "mixed" while differing versions are dropped. Models are united, an
  // equal language is kept, and captions are true when one side says so. Neither the ranges of a
  // nor the holes flag of b reach the book.
  const TranscriptProvenance merged = TranscriptProvenance::mergeBook(a, b);
  EXPECT_EQ(merged.app, QString("mixed"));
  EXPECT_FALSE(merged.appVersion);
  EXPECT_EQ(merged.models, (QStringList{"base", "small"}));
  EXPECT_EQ(merged.language, QString("en"));
  EXPECT_FALSE(merged.languageMode);
  EXPECT_EQ(merged.captions, true);
  EXPECT_FALSE(merged.ranges);
  EXPECT_FALSE(merged.holes);
  // Captions known on one side only give no answer for the book, even though a says false.
  b.captions.reset();
  EXPECT_FALSE(TranscriptProvenance::mergeBook(a, b).captions);
  // Versions are compared without regard to the app, so equal ones survive although the app names
  // still differ.
  b.appVersion = "1.0.1";
  EXPECT_EQ(TranscriptProvenance::mergeBook(a, b).appVersion, QString("1.0.1"));
}

TEST(TranscriptProvenance, DefaultsFillOnlyAbsentFieldsAndRangesCanBeDropped) {
  // The arguments are language, language mode and models. The models given as defaults are sorted
  // and freed of duplicates, as parsed ones are.
  const TranscriptProvenance filled = TranscriptProvenance{}.withDefaults("auto", "auto", QStringList{"b", "a", "a"});
  EXPECT_EQ(filled.app, QString("varnolet-desktop"));
  EXPECT_EQ(filled.appVersion, QString("1.0.1"));
  EXPECT_EQ(filled.models, (QStringList{"a", "b"}));
  EXPECT_EQ(filled.language, QString("auto"));
  EXPECT_EQ(filled.languageMode, QString("auto"));
  TranscriptProvenance own;
  own.app = "phone";
  own.language = "de";
  const TranscriptProvenance kept = own.withDefaults("en");
  EXPECT_EQ(kept.app, QString("phone"));
  EXPECT_EQ(kept.language, QString("de"));
  // Without a models argument the field stays absent and does not become an empty list.
  EXPECT_FALSE(kept.models);
  TranscriptProvenance ranged;
  ranged.timing = "dtw";
  // This range is a hole, and dropping the ranges does not turn it into the holes flag: only the
  // timing is written.
  ranged.ranges = std::vector<ProvenanceRange>{{0, 5, std::nullopt, "none"}};
  EXPECT_EQ(ranged.withoutRanges().toJson().dump(), R"({"timing":"dtw"})");
}

}  // namespace
}  // namespace vn::sync

// The small values bundles carry: narration offsets, transcript stamps,
// chapter timelines and app versions.
#include "shared/core/sync/app_version.h"
#include "shared/core/sync/chapter_timelines.h"
#include "shared/core/sync/narration_offsets.h"
#include "shared/core/sync/transcript_stamp.h"
#include "shared/core/sync/wire_errors.h"
#include "shared/core/storage/file_digest.h"
#include "shared/core/platform/version.h"
#include "tests/support/test_env.h"

#include <QFile>
#include <QRegularExpression>

#include <nlohmann/json.hpp>
#include <cstdint>
#include <limits>
#include <gtest/gtest.h>

namespace vn::sync {
namespace {

using Json = nlohmann::ordered_json;

// Each case copies the accepted record and changes one field, so a refusal can only come from that
// field.
TEST(BundleTranscriptOffset, AcceptsOnlyValuesWithinTheRules) {
  const QSet<QString> withTranscripts{"c1"};
  const Json good = Json::parse(R"({"offsetMs":50,"chapterId":"c1","stamp":"0123456789abcdef","words":100,"speed":1})");
  const auto offset = BundleTranscriptOffset::tryParse(good, withTranscripts);
  ASSERT_TRUE(offset);
  EXPECT_EQ(offset->speed, 1.0);
  // An integer speed is accepted and held as a double, so it is written back as 1.0, and that text
  // must parse to an equal value.
  EXPECT_EQ(offset->toJson().dump(), R"({"offsetMs":50,"chapterId":"c1","stamp":"0123456789abcdef","words":100,"speed":1.0})");
  EXPECT_EQ(BundleTranscriptOffset::tryParse(offset->toJson(), withTranscripts), offset);

  // An offset may be 50 to 15000 in either direction: 49 and 15001 fail, -15000 passes. 60.0 fails
  // because the offset must be a JSON integer. The 64-bit minimum has no positive counterpart, so
  // a bounds test that takes its absolute value would overflow.
  const struct {
    const char* key;
    Json value;
    bool accepted;
  } cases[] = {
      {"offsetMs", 49, false},    {"offsetMs", -49, false},  {"offsetMs", -15000, true}, {"offsetMs", 15001, false},
      {"offsetMs", 60.0, false},  {"words", 0, false},       {"words", 101, false},      {"words", 1, true},
      {"speed", 0, false},        {"speed", -1.5, false},    {"speed", "1", false},      {"speed", 0.75, true},
      {"chapterId", "c2", false}, {"stamp", "0123456789ABCDEF", false}, {"stamp", "0123456789abcde", false},
      {"offsetMs", std::numeric_limits<std::int64_t>::min(), false},
      {"offsetMs", std::numeric_limits<std::int64_t>::max(), false},
  };
  for (const auto& c : cases) {
    Json value = good;
    value[c.key] = c.value;
    EXPECT_EQ(BundleTranscriptOffset::tryParse(value, withTranscripts).has_value(), c.accepted)
        << c.key << " " << c.value.dump();
  }
  EXPECT_FALSE(BundleTranscriptOffset::tryParse(Json::array(), withTranscripts));
}

TEST(BundleEbookOffset, AcceptsOnlyAnOffsetOfAKnownAlignedFile) {
  const QString digest = QString(64, QLatin1Char('a'));
  const QSet<QString> aligned{digest};
  // The record goes out through toJson and back through tryParse. Values that must be refused can
  // still be written, because the limits are applied on reading.
  const auto make = [&](qint64 ms, const QString& sha) {
    return BundleEbookOffset::tryParse(BundleEbookOffset{ms, sha}.toJson(), aligned);
  };
  EXPECT_TRUE(make(-15000, digest));
  EXPECT_TRUE(make(15000, digest));
  EXPECT_FALSE(make(0, digest));
  EXPECT_FALSE(make(15001, digest));
  EXPECT_FALSE(make(std::numeric_limits<qint64>::min(), digest));
  EXPECT_FALSE(make(std::numeric_limits<qint64>::max(), digest));
  EXPECT_FALSE(make(10, digest.toUpper()));
  EXPECT_FALSE(make(10, QString(64, QLatin1Char('b'))));
  EXPECT_EQ(BundleEbookOffset({-20, digest}).toJson().dump(), R"({"offsetMs":-20,"syncSha256":")" + digest.toStdString() + R"("})");
}

// Builds a transcript of one line: words(3) gives w0, w1 and w2 starting at 0, 100 and 200.
Json words(int count, const char* prefix = "w") {
  Json line = Json::array();
  for (int i = 0; i < count; ++i) line.push_back({{"w", prefix + std::to_string(i)}, {"s", i * 100}, {"e", i * 100 + 50}});
  return Json::array({line});
}

TEST(BundleTranscriptStamp, HashesTheFirstCountableWordsAsStored) {
  // The text form: "2|" then each word, U+0000, its start, U+0001.
  const Json two = Json::parse(R"([[{"w":" a","s":0},{"w":"[_BEG_]","s":5}],[{"w":"","s":6},{"w":"b","s":10}]])");
  const auto stamp = bundleTranscriptStamp(two);
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->words, 2);
  // The leading space of the first word is part of the hashed text. The literal is split because
  // \0 followed by 0, or \x01 followed by b, would be read as one longer escape, and the length 12
  // is given because the text contains zero bytes.
  EXPECT_EQ(stamp->stamp, storage::sha256Hex(std::string("2| a\0" "0\x01" "b\0" "10\x01", 12)).left(16));

  const auto nineteen = bundleTranscriptStamp(words(19));
  ASSERT_TRUE(nineteen);
  EXPECT_EQ(nineteen->words, 19);
  // A count passed in is both the number required and the cap: 19 words cannot give 20, and 30
  // words give exactly 20. Without it, up to 100 words are taken and a shorter transcript is still
  // stamped.
  EXPECT_FALSE(bundleTranscriptStamp(words(19), 20));
  EXPECT_EQ(bundleTranscriptStamp(words(150))->words, 100);
  EXPECT_EQ(bundleTranscriptStamp(words(30), 20)->words, 20);
  EXPECT_FALSE(bundleTranscriptStamp(words(30), 0));
  EXPECT_FALSE(bundleTranscriptStamp(Json::parse(R"([[{"w":"[SOT]","s":1},{"w":"  ","s":2}]])")));
  EXPECT_FALSE(bundleTranscriptStamp(Json::object()));
  // A fractional start spoils the stamp even on a word that would be passed over.
  EXPECT_FALSE(bundleTranscriptStamp(Json::parse(R"([[{"w":"a","s":1},{"w":"[_BEG_]","s":1200.5}]])")));
  // A start written as 1200.0 is whole, so it passes although its JSON kind is floating point.
  EXPECT_TRUE(bundleTranscriptStamp(Json::parse(R"([[{"w":"a","s":1200.0}]])")));
  // Past the limit nothing is looked at.
  Json tail = words(100);
  tail.push_back(Json::array({"not a word"}));
  EXPECT_TRUE(bundleTranscriptStamp(tail));
  EXPECT_NE(bundleTranscriptStamp(words(3))->stamp, bundleTranscriptStamp(words(3, " w"))->stamp);
}

TEST(ChapterTimelines, ValidityCompatibilityAndRebase) {
  // A timeline is a list of start and length pairs. It must have entries, begin at 0, and have
  // each start equal the end before it; a length may be zero but not negative.
  EXPECT_FALSE(isValidTimeline({}));
  EXPECT_FALSE(isValidTimeline({{1, 10}}));
  EXPECT_FALSE(isValidTimeline({{0, 10}, {11, 5}}));
  // The second start does equal 0 + -1, so only the negative length refuses this one.
  EXPECT_FALSE(isValidTimeline({{0, -1}, {-1, 5}}));
  EXPECT_TRUE(isValidTimeline({{0, 10}, {10, 0}, {10, 5}}));
  EXPECT_TRUE(timelinesCompatible({{0, 60000}}, {{0, 60050}}));
  EXPECT_FALSE(timelinesCompatible({{0, 60000}}, {{0, 60051}}));
  EXPECT_FALSE(timelinesCompatible({{0, 1}}, {{0, 1}, {1, 1}}));
  // Values at the integer limits are judged without overflowing.
  constexpr qint64 top = std::numeric_limits<qint64>::max();
  constexpr qint64 bottom = std::numeric_limits<qint64>::min();
  // 10 + top wraps around to bottom + 9, so a sum that overflowed would make this list look
  // continuous.
  EXPECT_FALSE(isValidTimeline({{0, 10}, {10, top}, {bottom + 9, 5}}));
  EXPECT_TRUE(isValidTimeline({{0, 10}, {10, top - 10}, {top, 0}}));
  EXPECT_FALSE(timelinesCompatible({{0, top}}, {{0, -1}}));
  EXPECT_FALSE(timelinesCompatible({{0, bottom}}, {{0, top}}));
  EXPECT_TRUE(timelinesCompatible({{0, top}}, {{0, top - 50}}));

  const Timeline source{{0, 1000}, {1000, 1000}};
  const Timeline target{{0, 900}, {900, 1200}};
  // A position keeps its distance from the start of its chapter, cut to the target chapter's
  // length: 1950 is 950 into the second chapter and lands on 900 + 950 = 1850, while 950 in the
  // first is cut to 900. The boundary 1000 belongs to the second chapter.
  for (const auto& [from, to] : std::vector<std::pair<qint64, qint64>>{{500, 500}, {1000, 900}, {1950, 1850}, {950, 900}, {-5, -5}}) {
    EXPECT_EQ(rebaseMs(from, source, target), to) << from;
  }
  EXPECT_EQ(rebaseMs(5000, source, source), 2000);
  try {
    rebaseMs(1, source, {{0, 1}});
    FAIL() << "no error";
  } catch (const WireArgumentError& e) {
    EXPECT_EQ(e.message(), "timelines must be non-empty and the same length");
  }
}

TEST(AppVersions, ParseAndCompare) {
  EXPECT_EQ(AppVersion::tryParse("1.0.1"), (AppVersion{1, 0, 1}));
  EXPECT_EQ(AppVersion::tryParse("1.0.1")->toString(), "1.0.1");
  // The newline case catches a pattern closed with $, which also matches just before a final
  // newline. The long run of nines does not fit in 64 bits.
  for (const char* bad : {"1.0.1+3", "1.0", "1.0.1\n", "-1.0.0", "1.0.99999999999999999999", "1.0.a"}) {
    EXPECT_FALSE(AppVersion::tryParse(bad)) << bad;
  }
  EXPECT_EQ(compareAppVersions("1.10.0", "1.9.9"), 1);
  // A build suffix is accepted here and ignored, while AppVersion::tryParse refuses it.
  EXPECT_EQ(compareAppVersions("1.2.3+45", "1.2.3"), 0);
  EXPECT_EQ(compareAppVersions("0.1.0", "0.1.1"), -1);
  for (const char* bad : {"12345.0.0", "1.2", "1.2.3+", "v1.2.3"}) {
    try {
      compareAppVersions(bad, "1.0.0");
      FAIL() << bad;
    } catch (const FormatError& e) {
      EXPECT_EQ(e.message(), "not a major.minor.patch version");
      EXPECT_EQ(e.source(), QString(bad));
    }
  }
}

TEST(AppVersions, TheVersionRecordsNameIsTheBuildsOwn) {
  // The build's version is stated once in the project file; the program's copy must follow it.
  QFile project(test::sourcePath(QStringLiteral("CMakeLists.txt")));
  ASSERT_TRUE(project.open(QIODevice::ReadOnly));
  const auto found = QRegularExpression(QStringLiteral(R"(project\(varnolet VERSION ([0-9]+\.[0-9]+\.[0-9]+)\.([0-9]+))"))
                         .match(QString::fromUtf8(project.readAll()));
  ASSERT_TRUE(found.hasMatch());
  EXPECT_EQ(QLatin1String(kDesktopAppVersion), found.captured(1));
  EXPECT_EQ(QLatin1String(platform::kVersion), found.captured(1) + u'.' + found.captured(2));
  EXPECT_EQ(QLatin1String(platform::kVersionText), found.captured(1) + u'+' + found.captured(2));
  EXPECT_TRUE(AppVersion::tryParse(QString::fromLatin1(kDesktopAppVersion))) << "records carry a version they can read back";
}

}  // namespace
}  // namespace vn::sync

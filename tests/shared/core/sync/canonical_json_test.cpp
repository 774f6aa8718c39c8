// Canonical JSON, text and file digests, the wire patterns, the free-space
// margin and the hybrid clock's stamps.
#include "shared/core/platform/file_system_error.h"
#include "shared/core/storage/file_digest.h"
#include "shared/core/sync/canonical_json.h"
#include "shared/core/sync/wire_errors.h"
#include "shared/core/sync/wire_patterns.h"
#include "shared/core/util/clock/hybrid_clock.h"
#include "tests/support/await_task.h"

#include <QFile>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <limits>

namespace vn::sync {
namespace {

using Json = nlohmann::ordered_json;

TEST(CanonicalJson, SortsKeysByUtf16UnitsAndKeepsListsNullsAndNoSpace) {
  Json map = Json::object();
  map["b"] = 1;
  map["a"] = Json::array({true, nullptr, "x", Json{{"z", 1}, {"y", Json::object()}}});
  map["B"] = Json::array();
  map["n"] = nullptr;
  // Capital B (0x42) sorts before a (0x61). Only object keys are sorted, nested ones included;
  // list order and null values stay as given.
  EXPECT_EQ(canonicalJson(map), R"({"B":[],"a":[true,null,"x",{"y":{},"z":1}],"b":1,"n":null})");

  // U+10000 is a surrogate pair, which sorts below U+E000 in UTF-16 though
  // its code point is above; UTF-8 byte order would say the opposite.
  Json keys = Json::object();
  keys["\xEE\x80\x80"] = 1;      // U+E000
  keys["\xF0\x90\x80\x80"] = 2;  // U+10000
  keys["\xEF\xBF\xBF"] = 3;      // U+FFFF
  keys["z"] = 4;
  // The first UTF-16 units are 007A, D800, E000 and FFFF, which gives this order; the UTF-8 lead
  // bytes EE, EF and F0 would put U+10000 last.
  EXPECT_EQ(canonicalJson(keys), "{\"z\":4,\"\xF0\x90\x80\x80\":2,\"\xEE\x80\x80\":1,\"\xEF\xBF\xBF\":3}");
  EXPECT_TRUE(utf16Less("ab", "abc"));
  EXPECT_FALSE(utf16Less("abc", "abc"));
}

// Only the quote, the backslash and control characters below 0x20 are escaped, with the short
// forms where JSON has them. The slash, 0x7F and é go out as they are. The case with a zero byte
// passes its length 3, since a plain literal would end at the zero.
TEST(CanonicalJson, WritesTextsWithTheFixedEscapes) {
  const struct {
    std::string text;
    std::string written;
  } cases[] = {
      {"a/b", R"("a/b")"},
      {"\x01", R"("\u0001")"},
      {"\x1f", R"("\u001f")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {"\"\\", R"("\"\\")"},
      {"\x7f", "\"\x7f\""},
      {"\xC3\xA9", "\"\xC3\xA9\""},
      {std::string("a\0b", 3), R"("a\u0000b")"},
  };
  for (const auto& c : cases) EXPECT_EQ(canonicalJson(Json(c.text)), c.written) << c.text;
  // é is hashed as its two UTF-8 bytes.
  EXPECT_EQ(canonicalSha256(Json("\xC3\xA9")), storage::sha256Hex(std::string("\"\xC3\xA9\"")));
}

// An integer and a double of equal value keep different texts, 100 and 100.0, and so different
// digests. Doubles use the shortest digits that read back to the same value, so 0.1 + 0.2 needs
// seventeen. Large and small values switch to the exponent form: 1e20 is written in full but 1e21
// as 1e+21, and 0.000001 stays decimal while the next power down becomes 1e-7.
TEST(CanonicalJson, WritesNumbersInTheirKinds) {
  const struct {
    Json value;
    const char* written;
  } cases[] = {
      {Json(100), "100"},
      {Json(-7), "-7"},
      {Json(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {Json::parse("18446744073709551615"), "18446744073709551615"},
      {Json(100.0), "100.0"},
      {Json(2.0), "2.0"},
      {Json(0.0), "0.0"},
      {Json(-0.0), "-0.0"},
      {Json(1e21), "1e+21"},
      {Json(1.5e21), "1.5e+21"},
      {Json(1e20), "100000000000000000000.0"},
      {Json(0.0000001), "1e-7"},
      {Json(1.5e-7), "1.5e-7"},
      {Json(0.000001), "0.000001"},
      {Json(123.456), "123.456"},
      {Json(37.5), "37.5"},
      {Json(-0.5), "-0.5"},
      {Json(0.1 + 0.2), "0.30000000000000004"},
      {Json(5e-324), "5e-324"},
      {Json(1.7976931348623157e308), "1.7976931348623157e+308"},
  };
  for (const auto& c : cases) EXPECT_EQ(canonicalJson(c.value), c.written) << c.value.dump();
}

TEST(CanonicalJson, RefusesWhatHasNoCanonicalText) {
  // nlohmann's own dump writes NaN and infinity as null, so these have to be found before writing.
  // The list, the object and the bad key show that values inside containers and the keys
  // themselves are checked too.
  const Json refused[] = {
      Json::array({1, std::numeric_limits<double>::quiet_NaN()}),
      Json{{"a", std::numeric_limits<double>::infinity()}},
      Json(-std::numeric_limits<double>::infinity()),
      Json("\xED\xA0\x80"),             // a lone surrogate, as CESU bytes
      Json("\xC0\xAF"),                 // an overlong slash
      Json("\xF4\x90\x80\x80"),         // above U+10FFFF
      Json{{"\xFF", 1}},                // a key that is not UTF-8
  };
  for (const Json& value : refused) EXPECT_THROW(canonicalJson(value), CanonicalJsonError);
}

TEST(CanonicalJson, EqualContentInAnyOrderHasOneDigestAndCompactKeepsOrder) {
  Json first = Json::object();
  first["x"] = 1;
  first["y"] = Json{{"q", 2.5}, {"p", nullptr}};
  Json second = Json::object();
  second["y"] = Json{{"p", nullptr}, {"q", 2.5}};
  second["x"] = 1;
  EXPECT_EQ(canonicalSha256(first), canonicalSha256(second));
  EXPECT_EQ(canonicalSha256(first), storage::sha256Hex(canonicalJson(first)));
  // Compact text keeps the order of insertion, so it can differ between equal contents and cannot
  // stand in for the canonical text when hashing. Its numbers follow the canonical form: 1e-7,
  // where nlohmann's dump writes 1e-07.
  EXPECT_EQ(compactJson(second), R"({"y":{"p":null,"q":2.5},"x":1})");
  EXPECT_EQ(compactJson(Json(1e-7)), "1e-7");
}

TEST(Digests, HexOfTextsAndStreamedFiles) {
  EXPECT_EQ(storage::sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(storage::sha256Hex(QStringLiteral("\u00e9")), storage::sha256Hex(std::string("\xC3\xA9")));

  QTemporaryDir dir;
  const QString empty = dir.filePath("empty");
  QFile(empty).open(QIODevice::WriteOnly);
  const storage::CanonicalFileHash none = storage::hashFileSha256Now(empty);
  EXPECT_EQ(none.digest, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(none.size, 0);

  // Over three read chunks, with progress after each against the size first taken.
  const QByteArray content(2 * 1024 * 1024 + 17, 'v');
  const QString big = dir.filePath("big");
  QFile file(big);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(content);
  file.close();
  std::vector<std::pair<qint64, qint64>> progress;
  const auto hash = test::await(storage::hashFileSha256(big, [&](qint64 done, qint64 size) { progress.emplace_back(done, size); }));
  EXPECT_EQ(hash.digest, storage::sha256Hex(content));
  EXPECT_EQ(hash.size, content.size());
  // An empty final read must not add a report, so the count is exact. The assertion also stops the
  // test before back() is called on an empty list.
  ASSERT_EQ(progress.size(), 3u);
  EXPECT_EQ(progress.back(), std::make_pair(qint64(content.size()), qint64(content.size())));
  EXPECT_EQ(storage::sha256HexOfFile(big), hash.digest.toLatin1());
}

TEST(Digests, AReadErrorReachesTheCallerWithItsOsError) {
  QTemporaryDir dir;
  try {
    test::await(storage::hashFileSha256(dir.filePath("missing")));
    FAIL() << "no error";
  } catch (const platform::FileSystemError& e) {
    ASSERT_TRUE(e.osError());
    EXPECT_EQ(e.osError()->windowsCode, platform::win32::kFileNotFound);
  }
  // A folder opens but cannot be read.
  EXPECT_THROW(storage::hashFileSha256Now(dir.path()), platform::FileSystemError);
  // This form gives an empty result for the same failure, where the one above throws.
  EXPECT_FALSE(storage::sha256HexOfFile(dir.path()));
}

TEST(WirePatterns, DigestsIdsAndTheFreeSpaceMargin) {
  const std::string digest(64, 'a');
  EXPECT_TRUE(isSha256Hex(digest));
  EXPECT_TRUE(isSha256Hex(QString::fromStdString(digest)));
  for (const std::string& bad : {std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "A",
                                 std::string(63, 'a') + "g", std::string()}) {
    EXPECT_FALSE(isSha256Hex(bad)) << bad;
  }
  for (const std::string& good : {std::string("a"), std::string("Ab-09_z"), std::string(64, 'x')}) {
    EXPECT_TRUE(isValidWireId(good)) << good;
    EXPECT_TRUE(isValidWireId(QString::fromStdString(good))) << good;
  }
  // Ids use ASCII letters, digits, hyphen and underscore, 1 to 64 long. With dots and slashes
  // refused, an id cannot act as a path step such as the parent folder.
  for (const std::string& bad : {std::string(), std::string(65, 'x'), std::string("a.b"), std::string("a:b"),
                                 std::string("a/b"), std::string("a b"), std::string("..")}) {
    EXPECT_FALSE(isValidWireId(bad)) << bad;
  }
  EXPECT_FALSE(isValidWireId(QStringLiteral("\u00e9")));

  // The need is 512 MiB plus the bytes and a tenth more, rounded up: 3 gives 3.3 and so 4 extra,
  // 1000 gives 1100.
  EXPECT_EQ(freeSpaceNeededFor(0), 536'870'912);
  EXPECT_EQ(freeSpaceNeededFor(3), 536'870'916);
  EXPECT_EQ(freeSpaceNeededFor(1000), 536'872'012);
  try {
    freeSpaceNeededFor(-1);
    FAIL() << "no error";
  } catch (const WireArgumentError& e) {
    EXPECT_EQ(e.name(), "bytes");
    EXPECT_EQ(e.message(), "must not be negative");
    EXPECT_EQ(e.value(), "-1");
  }
}

TEST(HybridClock, StampsRunWithTheClockAndPastEveryKnownStamp) {
  // The clock reads this variable by reference, so assigning to it moves time for the calls below.
  qint64 now = 1000;
  HybridClock clock([&now] { return now; });
  EXPECT_EQ(clock.stamp(), 1000);
  // A stamp is the larger of the clock and one past the highest stamp issued or seen: 1001 while
  // the clock stands at 1000, 5001 after a peer's 5000, then 9000 once the clock has passed both.
  EXPECT_EQ(clock.stamp(), 1001);
  clock.observePeer(5000);
  EXPECT_EQ(clock.stamp(), 5001);
  now = 9000;
  EXPECT_EQ(clock.stamp(), 9000);
  // A clock set back still issues strictly increasing stamps.
  now = 10;
  EXPECT_EQ(clock.stamp(), 9001);
  EXPECT_EQ(clock.stamp(), 9002);
  EXPECT_EQ(clock.lastIssuedStampMs(), 9002);
}

}  // namespace
}  // namespace vn::sync

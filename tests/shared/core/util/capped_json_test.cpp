// The capped JSON reader on real files and texts: what passes, which cap
// refuses what, and that hostile sizes and depths are refused quickly.
#include "shared/core/util/capped_json/capped_json.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

namespace vn::cappedjson {
namespace {

// Texts and files go through the reader, and the error kind, the message and the parsed value are
// checked. This builds balanced empty arrays, so nested(3) gives [[[]]]: two bytes per level,
// which lets a test reach a great depth while staying small in size.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(CappedJsonTest, ReadsWithinTheCapsAndKeepsNumberKinds) {
  // The brackets inside the string do not close anything, so the scan for depth has to know when
  // it is within quotes.
  const auto result = readCappedJson(std::string(R"({"a":[1,2.0,{"b":"x]}{"}],"c":null})"));
  ASSERT_TRUE(result.ok()) << result.message.toStdString();
  EXPECT_TRUE(result.value["a"][0].is_number_integer());
  EXPECT_TRUE(result.value["a"][1].is_number_float());
  EXPECT_EQ(result.value["a"][2]["b"], "x]}{");
}

TEST(CappedJsonTest, TheOrderedFormKeepsMembersInTheTextsOrder) {
  const auto result = readCappedOrderedJson(std::string(R"({"z":1,"a":{"y":2,"b":3}})"));
  ASSERT_TRUE(result.ok()) << result.message.toStdString();
  // z stays ahead of a; the library's default object type sorts its keys and would write a first.
  EXPECT_EQ(result.value.dump(), R"({"z":1,"a":{"y":2,"b":3}})");
  // 65 levels exceed the default depth cap, so the ordered reader applies the same kind of limit.
  const auto deep = readCappedOrderedJson(nested(65));
  EXPECT_EQ(deep.error, JsonReadError::tooDeep);
  EXPECT_EQ(readCappedOrderedJson(std::string("{")).error, JsonReadError::malformed);
}

TEST(CappedJsonTest, EachRefusalSaysWhichCap) {
  const JsonCaps small{16, 3};
  // An empty error means the text is accepted. The object nested four deep breaks both caps, with
  // 20 bytes against 16 and 4 levels against 3, and is reported as too large, so size is judged
  // before depth.
  const struct {
    std::string text;
    std::optional<JsonReadError> error;
    const char* says;
  } cases[] = {
      {"[[[1]]]", std::nullopt, ""},
      {"[[[[1]]]]", JsonReadError::tooDeep, "depth cap of 3 levels"},
      {R"({"a":{"b":{"c":{}}}})", JsonReadError::tooLarge, "size cap of 16 bytes"},
      {R"(["[[[[[[[["])", std::nullopt, ""},  // brackets inside a string
      {R"(["\"[[[["])", std::nullopt, ""},    // after an escaped quote, still inside
      {"{\"a\":", JsonReadError::malformed, "not valid"},
      {"", JsonReadError::malformed, "not valid"},
      {"\"\xff\"", JsonReadError::malformed, "not valid"},
      {"\xEF\xBB\xBF[1]", JsonReadError::malformed, "byte order mark"},  // the parser would skip it
  };
  for (const auto& c : cases) {
    const auto result = readCappedJson(c.text, small);
    EXPECT_EQ(result.error, c.error) << c.text;
    EXPECT_TRUE(result.message.contains(QString::fromUtf8(c.says))) << result.message.toStdString();
    if (!result.ok()) {
      // A refused text leaves no partly built value behind.
      EXPECT_TRUE(result.value.is_null()) << c.text;
    }
  }
}

TEST(CappedJsonTest, HostileInputIsRefusedQuicklyWithoutACrash) {
  // The inputs are made before the clock starts: only the reading is timed,
  // with room for a loaded test machine.
  const std::string deepArrays = nested(10000);
  // These braces are never closed, so the text is malformed as well; the answer tooDeep shows that
  // depth is judged before the text is found incomplete.
  const std::string deepObjectsText(10000, '{');
  const std::string huge(100 * 1024 * 1024, ' ');
  QElapsedTimer timer;
  timer.start();
  const auto deep = readCappedJson(deepArrays);
  EXPECT_EQ(deep.error, JsonReadError::tooDeep);
  const auto deepObjects = readCappedJson(deepObjectsText);
  EXPECT_EQ(deepObjects.error, JsonReadError::tooDeep);
  const auto large = readCappedJson(huge);
  EXPECT_EQ(large.error, JsonReadError::tooLarge);
  EXPECT_LT(timer.elapsed(), 5000);
}

TEST(CappedJsonTest, FilesAreReadNoFurtherThanTheCap) {
  QTemporaryDir dir;
  // The file object is local, so it is flushed and closed when the lambda returns, before the
  // reader opens the path it gets back.
  auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
  };
  const auto good = readCappedJsonFile(write("good.json", R"({"grants":[]})"));
  ASSERT_TRUE(good.ok());
  EXPECT_TRUE(good.value["grants"].is_array());

  QFile big(dir.filePath("big.json"));
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  // Growing the file by resize writes no data, so the test gets a file over the size cap without
  // spending time on filling it.
  ASSERT_TRUE(big.resize(100LL * 1024 * 1024));  // sparse: 100 MB of zero bytes
  big.close();
  QElapsedTimer timer;
  timer.start();
  const auto large = readCappedJsonFile(big.fileName());
  EXPECT_EQ(large.error, JsonReadError::tooLarge);
  EXPECT_LT(timer.elapsed(), 1000) << "refused before reading";

  // At 20000 bytes this file passes the size cap, so the refusal comes from the depth check on
  // what was read.
  const auto deep = readCappedJsonFile(write("deep.json", QByteArray::fromStdString(nested(10000))));
  EXPECT_EQ(deep.error, JsonReadError::tooDeep);

  const auto missing = readCappedJsonFile(dir.filePath("absent.json"));
  EXPECT_EQ(missing.error, JsonReadError::unreadable);
  EXPECT_TRUE(missing.message.contains("absent.json"));
}

TEST(CappedJsonTest, RaisedCapsStillParseDeepInputWithoutACrash) {
  // The depth cap of 20000 lets all 10000 levels through to the parser. The value is also
  // destroyed at the end of the test, so neither building nor freeing it may exhaust the stack.
  const auto deep = readCappedJson(nested(10000), JsonCaps{JsonCaps::kDefaultMaxBytes, 20000});
  ASSERT_TRUE(deep.ok()) << deep.message.toStdString();
  EXPECT_TRUE(deep.value.is_array());
}

}  // namespace
}  // namespace vn::cappedjson

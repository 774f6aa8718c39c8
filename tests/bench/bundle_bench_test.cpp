// The bundle benchmark as CI runs it: once, at a tiny size, as a program.
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace vn::test {
namespace {

// Runs the benchmark program on a tiny book and checks its output, one JSON object per line: four
// timed steps in fixed order, then a summary. Times are only checked for being non-negative, since
// they depend on the machine.
TEST(BundleBench, WritesAndVerifiesATinyBookBesideZipAndUnzip) {
  const ProcessResult result = run(stagePath(QStringLiteral("bundle_bench")), {"--mb", "2", "--files", "3"}, 120000);
  ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
  std::vector<nlohmann::json> lines;
  for (const QByteArray& line : result.out.split('\n')) {
    // Splitting after a final newline leaves an empty piece, which `parse` would throw on.
    if (!line.isEmpty()) lines.push_back(nlohmann::json::parse(line.toStdString()));
  }
  // Fatal, because the checks below index up to `lines[4]`.
  ASSERT_EQ(lines.size(), 5u) << result.out.toStdString();
  const char* steps[] = {"write", "zip -0", "open and verify", "unzip -t"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(lines[i]["step"], steps[i]);
    EXPECT_GE(lines[i]["ms"].get<qint64>(), 0);
  }
  EXPECT_GT(lines[0]["bytes"].get<qint64>(), 2'000'000);
  EXPECT_EQ(lines[4]["files"], 3);
  EXPECT_TRUE(lines[4].contains("writeRatio") && lines[4].contains("verifyRatio"));
}

}  // namespace
}  // namespace vn::test

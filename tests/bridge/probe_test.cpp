// The device probe as the application starts it: a child process that prints
// one JSON line, or hangs when asked to.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "bridge/cpu_topology.h"
#include "tests/bridge/bridge_test_env.h"

namespace {

using namespace vn::bridge::test;

QString stagedProbe() { return stagedFile(QStringLiteral("varnolet_probe")); }

// A copy of the probe alone in a folder, optionally with a file standing in for the bridge.
QString lonelyProbe(const QTemporaryDir& dir, const QString& bridgeStandIn = {}) {
  // QFile::copy keeps the permissions, so the copied probe stays executable. It also refuses to
  // overwrite, so the folder must not hold a probe yet.
  const QString probe = dir.filePath(QStringLiteral("varnolet_probe"));
  EXPECT_TRUE(QFile::copy(stagedProbe(), probe));
  if (!bridgeStandIn.isEmpty()) {
    EXPECT_TRUE(QFile::copy(bridgeStandIn, dir.filePath(QStringLiteral("libvarnolet.so"))));
  }
  return probe;
}

TEST(DeviceProbe, PrintsOneLineWithProcessorsAndTheProcessorDevice) {
  // The two arguments mean nothing to the probe. They are passed to show that it still succeeds
  // with them.
  const ChildRun run = vn::test::run(stagedProbe(), {"--ignored", "arguments"});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  // These are assertions because the parse below throws on anything but one complete JSON text.
  ASSERT_TRUE(run.out.endsWith("}\n"));
  ASSERT_EQ(run.out.count('\n'), 1) << run.out.toStdString();
  EXPECT_TRUE(run.out.startsWith("{\"ok\":true,\"cpu\":{\"logical\":"));

  // ordered_json keeps the keys as printed. The plain json type sorts them, and the comparison of
  // key order below would then prove nothing.
  const auto line = nlohmann::ordered_json::parse(run.out.toStdString());
  std::vector<std::string> keys;
  for (const auto& [key, value] : line.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"ok", "cpu", "devices", "elapsedMs"}));
  EXPECT_EQ(line["cpu"]["logical"], sysconf(_SC_NPROCESSORS_ONLN));
  // Both counts are compared with what this machine reports now, so the test holds on any number
  // of cores.
  EXPECT_EQ(line["cpu"]["physical"], vn::bridge::physicalCoreCount("/sys/devices/system/cpu"));
  EXPECT_GE(line["cpu"]["physical"].get<int>(), 1);
  EXPECT_LE(line["cpu"]["physical"].get<int>(), line["cpu"]["logical"].get<int>());
  EXPECT_TRUE(line["elapsedMs"].is_number_unsigned());

  ASSERT_EQ(line["devices"].size(), 1u) << "no graphics back end here: the processor alone";
  const auto& device = line["devices"][0];
  std::vector<std::string> deviceKeys;
  for (const auto& [key, value] : device.items()) deviceKeys.push_back(key);
  EXPECT_EQ(deviceKeys, (std::vector<std::string>{"name", "desc", "type", "vk", "freeBytes", "totalBytes"}));
  EXPECT_EQ(device["name"], "CPU");
  EXPECT_EQ(device["type"], 0);
  EXPECT_EQ(device["vk"], -1);
  EXPECT_GT(device["totalBytes"].get<long long>(), 0);
}

struct HangCase {
  const char* value;
  bool hangs;
};

// GoogleTest finds this by argument type and prints the value in a failure instead of the raw
// bytes of the struct.
void PrintTo(const HangCase& c, std::ostream* os) { *os << c.value; }

class ProbeHang : public ::testing::TestWithParam<HangCase> {};

TEST_P(ProbeHang, OnlyAFirstCharacterOfOneHangs) {
  QProcessEnvironment env;
  env.insert(QStringLiteral("VARNOLET_PROBE_SIMULATE_HANG"), QString::fromLatin1(GetParam().value));
  // A hanging case has to use up its whole limit, so that limit is short. The others get 30 s so
  // that a slow start on a busy machine is not taken for a hang.
  const ChildRun run = vn::test::run(stagedProbe(), {}, GetParam().hangs ? 1500 : 30000, env);
  EXPECT_EQ(run.timedOut, GetParam().hangs);
  if (GetParam().hangs) {
    EXPECT_TRUE(run.out.isEmpty());
  } else {
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.startsWith("{\"ok\":true"));
  }
}

// "10" hangs because its first character is 1, and " 1" does not because the leading space is not
// skipped. The empty value has no first character and runs normally.
INSTANTIATE_TEST_SUITE_P(Values, ProbeHang,
                         ::testing::Values(HangCase{"1", true}, HangCase{"10", true}, HangCase{"0", false},
                                           HangCase{"", false}, HangCase{" 1", false}));

TEST(DeviceProbe, MissingBridgeFailsWithItsLoadError) {
  QTemporaryDir dir;
  const ChildRun run = vn::test::run(lonelyProbe(dir), {});
  EXPECT_EQ(run.exitCode, 2);
  // The number in brackets tells the two load failures apart: 2 here, where there is no library,
  // and 0 below, where there is one that cannot be loaded.
  EXPECT_EQ(run.out, QByteArray("{\"ok\":false,\"error\":\"libvarnolet.so load failed (2)\"}\n"));
}

TEST(DeviceProbe, UnloadableBridgeFailsWithCodeZero) {
  QTemporaryDir dir;
  const QString junk = dir.filePath(QStringLiteral("junk"));
  QFile file(junk);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a shared library");
  // Closing writes out the buffered bytes. The copy made below could otherwise be empty.
  file.close();
  QTemporaryDir probeDir;
  const ChildRun run = vn::test::run(lonelyProbe(probeDir, junk), {});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, QByteArray("{\"ok\":false,\"error\":\"libvarnolet.so load failed (0)\"}\n"));
}

TEST(DeviceProbe, BridgeWithoutTheExportsFails) {
  QTemporaryDir dir;
  const ChildRun run =
      vn::test::run(lonelyProbe(dir, fakeBackend(QStringLiteral("stub-bridge"), QStringLiteral("libvarnolet.so"))), {});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, QByteArray("{\"ok\":false,\"error\":\"missing exports\"}\n"));
}

}  // namespace

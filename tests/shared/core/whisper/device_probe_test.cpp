// The device probe client: parsing the probe's output, picking a card, and
// running a probe program that prints, fails, hangs or is missing.
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/whisper/engine/desktop_engine.h"
#include "tests/shared/core/whisper/engine_test_support.h"
#include "tests/support/await_task.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QFile>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <cerrno>

namespace vn::whisper {
namespace {

using test::await;

// Exercises the probe client on three levels: literal text goes to parseProbeOutput, hand-built
// device lists go to pickGpu and gpuOrdinalOf, and child processes are started through probeGpu
// and detectGpu. The process tests run on ProbeFixture, whose environment variables steer the fake
// probe, so a variable has to be set before the call that starts the run. The fake appends its pid
// to a file at each start, and runs() counts those lines, which is how the tests tell a kept
// answer from a new process.
ProbedDevice device(QString desc, int type, int vk, qint64 total, qint64 free = 0) {
  return ProbedDevice{std::move(desc), type, vk, total, free};
}

// Memory is counted in bytes as qint64 because 8 * kGiB, 8589934592, does not fit in 32 bits.
constexpr qint64 kGiB = 1073741824;

// Two lines here start with a brace, and the later one must win. It follows a lone carriage return
// and two blanks, so a bare \r has to end a line and leading blanks must not hide the brace;
// otherwise the earlier failure line would be taken.
TEST(ProbeOutput, TheLastLineThatStartsWithABraceIsParsed) {
  const QString text = QStringLiteral(
      "ggml_vulkan: Found 1 Vulkan devices\r\n"
      "{\"ok\":false,\"error\":\"an earlier line\"}\n"
      "  loading back ends\r"
      "  {\"ok\":true,\"cpu\":{\"logical\":16,\"physical\":8},\"devices\":["
      "{\"name\":\"CPU\",\"desc\":\" Ryzen 7 \",\"type\":0,\"vk\":-1,\"freeBytes\":5,\"totalBytes\":6},"
      "{\"name\":\"Vulkan0\",\"desc\":\"Card A\",\"type\":1,\"vk\":0,\"freeBytes\":7.9,\"totalBytes\":8589934592.0}"
      "],\"elapsedMs\":3}\n"
      "trailing log line\n");
  const GpuProbeResult r = DesktopEngine::parseProbeOutput(text, 42);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(r.logical, 16);
  EXPECT_EQ(r.physical, 8);
  EXPECT_EQ(r.elapsedMs, 42) << "the application's own measure, not the probe's";
  ASSERT_EQ(r.devices.size(), 2u);
  EXPECT_EQ(r.devices[0], device(" Ryzen 7 ", 0, -1, 6, 5)) << "the description is kept as printed";
  // freeBytes 7.9 loses its fraction and becomes 7, while the total written as 8589934592.0 is
  // read whole.
  EXPECT_EQ(r.devices[1], device("Card A", 1, 0, 8589934592, 7));
  // Blanks are trimmed only here, when the name is asked for; the device record above still holds
  // them.
  EXPECT_EQ(DesktopEngine::cpuNameOf(r), "Ryzen 7");
}

// There are three ways to fail: no line starts with a brace, the line does not parse or a device
// has the wrong shape, or "ok" is anything but a true boolean. One bad device fails the whole
// answer, whereas a "cpu" of the wrong type is tolerated and leaves both counts at 0.
TEST(ProbeOutput, FailuresAndOddShapes) {
  struct Case {
    const char* text;
    bool ok;
    const char* error;  // a prefix of the error
  };
  // "[1,2]" is valid JSON but does not start with a brace, so it counts as no result. A single
  // character after the closing brace makes the line unparsable, and a numeric error, 7, is turned
  // into the text "7".
  const Case cases[] = {
      {"", false, "probe printed no result"},
      {"only a log line\n", false, "probe printed no result"},
      {"{\"ok\":false,\"error\":\"libvarnolet.so load failed (2)\"}", false, "libvarnolet.so load failed (2)"},
      {"{\"ok\":false}", false, "probe reported failure"},
      {"{\"ok\":\"yes\"}", false, "probe reported failure"},
      {"{\"ok\":false,\"error\":7}", false, "7"},
      {"{not json", false, "probe output unparsable: "},
      {"[1,2]", false, "probe printed no result"},
      {"{}", false, "probe reported failure"},
      {"{\"ok\":true,\"devices\":[]}x", false, "probe output unparsable: "},
      {"{\"ok\":true,\"devices\":{}}", false, "probe output unparsable: "},
      {"{\"ok\":true,\"devices\":[{\"desc\":\"x\",\"type\":\"1\",\"vk\":0,\"totalBytes\":1}]}", false,
       "probe output unparsable: "},
      {"{\"ok\":true,\"devices\":[{\"desc\":\"x\",\"type\":1,\"vk\":0}]}", false, "probe output unparsable: "},
      {"{\"ok\":true,\"devices\":[7]}", false, "probe output unparsable: "},
      {"{\"ok\":true}", true, ""},
      {"{\"ok\":true,\"cpu\":\"many\",\"devices\":[]}", true, ""},
  };
  for (const Case& c : cases) {
    const GpuProbeResult r = DesktopEngine::parseProbeOutput(QString::fromUtf8(c.text), 9);
    EXPECT_EQ(r.ok, c.ok) << c.text;
    if (c.ok) {
      EXPECT_TRUE(r.error.isEmpty()) << c.text;
    } else {
      // Comparing only the start leaves the detail after "unparsable: " free to vary.
      EXPECT_TRUE(r.error.startsWith(QString::fromUtf8(c.error))) << c.text << " gave " << r.error.toStdString();
    }
    EXPECT_EQ(r.elapsedMs, 9) << c.text;
    EXPECT_FALSE(r.timedOut);
    if (r.ok) {
      EXPECT_TRUE(r.devices.empty());
      EXPECT_EQ(r.logical, 0);
      EXPECT_EQ(r.physical, 0);
    }
  }
}

// Fractions are cut, not rounded: 12.7 gives 12, 2.9 gives 2 and 100.99 gives 100. A numeric
// description becomes text. A missing freeBytes is read as 0, unlike a missing totalBytes, which
// fails the answer in the test above.
TEST(ProbeOutput, NumbersAreTruncatedAndMissingFreeMemoryIsZero) {
  const GpuProbeResult r = DesktopEngine::parseProbeOutput(
      QStringLiteral("{\"ok\":true,\"cpu\":{\"logical\":12.7},\"devices\":"
                     "[{\"desc\":3,\"type\":2.9,\"vk\":1.5,\"totalBytes\":100.99}]}"),
      0);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(r.logical, 12);
  EXPECT_EQ(r.physical, 0);
  ASSERT_EQ(r.devices.size(), 1u);
  EXPECT_EQ(r.devices[0], device("3", 2, 1, 100, 0));
}

// A card qualifies with type 1, a Vulkan index of 0 or more and at least 3 GiB. The largest total
// wins, and on a tie the earlier one in the list stays.
TEST(PickGpu, TheDiscreteVulkanCardWithTheMostMemory) {
  struct Case {
    std::vector<ProbedDevice> devices;
    int expected;  // index into devices, -1 for none
  };
  // In the third row the processor's 64 GiB do not count, and C with 6 GiB beats B with 4, giving
  // index 2. The fourth and fifth rows fix the limit: exactly 3 GiB is accepted, one byte less is
  // not.
  const Case cases[] = {
      {{device("A", 1, 0, 8 * kGiB), device("B", 1, 1, 8 * kGiB)}, 0},
      {{device("small", 1, 0, 2 * kGiB), device("integrated", 2, 1, 16 * kGiB)}, -1},
      {{device("cpu", 0, -1, 64 * kGiB), device("B", 1, 1, 4 * kGiB), device("C", 1, 2, 6 * kGiB)}, 2},
      {{device("no vulkan", 1, -1, 12 * kGiB), device("ok", 1, 3, 3 * kGiB)}, 1},
      {{device("just under", 1, 0, 3 * kGiB - 1)}, -1},
      {{device("accelerator", 3, 0, 32 * kGiB)}, -1},
      {{}, -1},
  };
  for (const Case& c : cases) {
    const auto best = DesktopEngine::pickGpu(c.devices);
    if (c.expected < 0) {
      // The streamed text is evaluated only when the expectation fails, so an empty optional is
      // not dereferenced here.
      EXPECT_FALSE(best.has_value()) << best->desc.toStdString();
    } else {
      ASSERT_TRUE(best.has_value());
      EXPECT_EQ(*best, c.devices[static_cast<std::size_t>(c.expected)]);
    }
  }
}

// The processor and the accelerator get -1 and use up no number, so the integrated card at list
// index 3 has ordinal 1. A device that is not in the list also gets -1.
TEST(GpuOrdinal, CountsGraphicsDevicesInProbeOrder) {
  GpuProbeResult r;
  r.ok = true;
  r.devices = {device("cpu", 0, -1, 1), device("card", 1, 0, 1), device("accel", 3, -1, 1),
               device("igpu", 2, 1, 1), device("card 2", 1, 2, 1)};
  EXPECT_EQ(r.gpuOrdinalOf(r.devices[0]), -1);
  EXPECT_EQ(r.gpuOrdinalOf(r.devices[1]), 0);
  EXPECT_EQ(r.gpuOrdinalOf(r.devices[2]), -1);
  EXPECT_EQ(r.gpuOrdinalOf(r.devices[3]), 1);
  EXPECT_EQ(r.gpuOrdinalOf(r.devices[4]), 2);
  EXPECT_EQ(r.gpuOrdinalOf(device("elsewhere", 1, 5, 1)), -1);
  EXPECT_EQ(DesktopEngine::cpuNameOf(std::nullopt), "");
}

// Blanks around the number are accepted, but a unit suffix is not, so "12ms" falls back to 20000.
// A negative value is raised to 0 and does not fall back.
TEST(ProbeTimeout, TwentySecondsUnlessTheVariableIsAnInteger) {
  const std::pair<std::optional<QByteArray>, qint64> cases[] = {
      {std::nullopt, 20000}, {"abc", 20000}, {"", 20000}, {"1500", 1500}, {" 250 ", 250}, {"12ms", 20000},
      {"-5", 0},
  };
  for (const auto& [value, expected] : cases) {
    test::ScopedEnv env;
    if (value) {
      env.set("VARNOLET_PROBE_TIMEOUT_MS", *value);
    } else {
      env.unset("VARNOLET_PROBE_TIMEOUT_MS");
    }
    EXPECT_EQ(DesktopEngine::probeTimeout().count(), expected) << (value ? value->toStdString() : "unset");
  }
}

// The default path leads to the fake probe staged in the tests folder, which is why a plain
// DesktopEngine runs the fake in these tests. A path given to the constructor is kept as it is.
TEST_F(ProbeFixture, TheProgramIsVarnoletProbeBesideTheExecutable) {
  EXPECT_EQ(DesktopEngine::defaultProbeProgram(), test::stagePath(QStringLiteral("tests/varnolet_probe")));
  EXPECT_EQ(DesktopEngine().probeProgram(), DesktopEngine::defaultProbeProgram());
  EXPECT_EQ(DesktopEngine(QStringLiteral("/elsewhere/probe")).probeProgram(), "/elsewhere/probe");
}

TEST_F(ProbeFixture, LogLinesThenJson) {
  fakeOutput("probe: loading\nprobe: scanning\n" + cardLine("Card A", 8 * kGiB));
  const GpuProbeResult r = await(DesktopEngine::probeGpu(engine_->probeProgram()));
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  // cardLine lists the processor first, so the card is at index 1.
  ASSERT_EQ(r.devices.size(), 2u);
  EXPECT_EQ(r.devices[1].desc, "Card A");
  EXPECT_GE(r.elapsedMs, 0);
  EXPECT_EQ(runs(), 1);
}

// The exit code outranks the printed line: "missing exports" does not reach the caller.
TEST_F(ProbeFixture, ExitCodeTwoAfterAFailureLine) {
  fakeOutput("{\"ok\":false,\"error\":\"missing exports\"}\n");
  env_.set("VN_FAKE_PROBE_EXIT", "2");
  const GpuProbeResult r = await(DesktopEngine::probeGpu(engine_->probeProgram()));
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.error, "probe exit code 2");
}

// The fake prints a complete success line before it hangs, so this also shows that output already
// received does not rescue a run that times out.
TEST_F(ProbeFixture, AHangingProbeIsKilledAfterTheTimeOut) {
  env_.set("VN_FAKE_PROBE_HANG", "1");
  env_.set("VARNOLET_PROBE_TIMEOUT_MS", "300");
  const GpuProbeResult r = await(DesktopEngine::probeGpu(engine_->probeProgram()));
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.error, "probe exceeded 300ms");
  EXPECT_GE(r.elapsedMs, 300);
  ASSERT_EQ(pids().size(), 1u);
  // Signal 0 delivers nothing and only tests whether the pid exists. A killed child that nobody
  // has waited for would still exist, so ESRCH proves it was reaped too. Clearing errno first
  // keeps an older value from passing the check.
  errno = 0;
  EXPECT_EQ(::kill(pids()[0], 0), -1) << "the probe is gone";
  EXPECT_EQ(errno, ESRCH);
}

TEST_F(ProbeFixture, AMissingProgramFailsToStart) {
  const GpuProbeResult r = await(DesktopEngine::probeGpu(dir_.filePath(QStringLiteral("no-such-probe"))));
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.error.startsWith("probe start failed: ")) << r.error.toStdString();
  // No process ran, so no time is measured.
  EXPECT_EQ(r.elapsedMs, 0);
}

TEST_F(ProbeFixture, ExitZeroWithoutALineIsNoResult) {
  fakeOutput("nothing useful\n");
  const GpuProbeResult r = await(DesktopEngine::probeGpu(engine_->probeProgram()));
  EXPECT_EQ(r.error, "probe printed no result");
}

TEST_F(ProbeFixture, CallersShareOneRunAndTheAnswerIsKept) {
  // The delay keeps the first run going while the second caller asks, so that caller has to join
  // it.
  env_.set("VN_FAKE_PROBE_DELAY_MS", "200");
  auto first = engine_->detectGpu();
  auto second = engine_->detectGpu();
  const GpuProbeResult a = await(std::move(first));
  const GpuProbeResult b = await(std::move(second));
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a, b);
  EXPECT_EQ(runs(), 1);
  EXPECT_EQ(await(engine_->detectGpu()), a) << "kept for the process";
  EXPECT_EQ(runs(), 1);
}

TEST_F(ProbeFixture, EachEngineKeepsItsOwnAnswerAndARunMayOutliveItsEngine) {
  const GpuProbeResult first = await(engine_->detectGpu());
  ASSERT_TRUE(first.ok);
  // Without an argument this engine also uses the staged fake, so its run is counted in the same
  // file.
  DesktopEngine other;
  EXPECT_FALSE(other.hardwareNow().has_value()) << "another engine has not probed yet";
  await(other.detectGpu());
  EXPECT_EQ(runs(), 2);

  // The application closing while the probe still runs.
  env_.set("VN_FAKE_PROBE_DELAY_MS", "200");
  auto gone = std::make_unique<DesktopEngine>();
  QCoro::Task<GpuProbeResult> running = gone->detectGpu();
  // The engine is destroyed while its task is still waiting, and the task must nevertheless finish
  // with a good answer. Code inside the run therefore must not rely on the engine being alive.
  gone.reset();
  EXPECT_TRUE(await(std::move(running)).ok);
  EXPECT_EQ(runs(), 3);
}

TEST_F(ProbeFixture, AFailedRerunKeepsTheEarlierGoodAnswer) {
  const GpuProbeResult good = await(engine_->detectGpu());
  ASSERT_TRUE(good.ok);
  env_.set("VN_FAKE_PROBE_EXIT", "2");
  // Passing true forces a new run even though an answer is kept.
  const GpuProbeResult again = await(engine_->detectGpu(true));
  EXPECT_EQ(again.error, "probe exit code 2") << "the caller gets its own run's answer";
  EXPECT_EQ(await(engine_->detectGpu()), good);
  EXPECT_TRUE(hasCrumb(
      "desktop engine: a probe again failed (probe exit code 2); the session keeps its earlier answer"));
}

// The first two calls share one failed run, the refresh is the second run, and the last call is
// served from the refreshed answer, hence two in all.
TEST_F(ProbeFixture, AFailedAnswerIsKeptUntilARefreshSucceeds) {
  env_.set("VN_FAKE_PROBE_EXIT", "2");
  EXPECT_FALSE(await(engine_->detectGpu()).ok);
  EXPECT_FALSE(await(engine_->detectGpu()).ok);
  EXPECT_EQ(runs(), 1) << "a failed answer is kept too";
  env_.unset("VN_FAKE_PROBE_EXIT");
  EXPECT_TRUE(await(engine_->detectGpu(true)).ok);
  EXPECT_TRUE(await(engine_->detectGpu()).ok);
  EXPECT_EQ(runs(), 2);
}

// Here the program comes from the stage root, not the tests folder, so the fake's variables have
// no part in it. The last check depends on the host and fails where a qualifying card is fitted.
TEST_F(ProbeFixture, TheRealProbeAnswers) {
  const GpuProbeResult r = await(DesktopEngine::probeGpu(test::stagePath(QStringLiteral("varnolet_probe"))));
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_GE(r.logical, 1);
  EXPECT_GE(r.physical, 1);
  ASSERT_FALSE(r.devices.empty());
  EXPECT_EQ(r.devices[0].type, 0);
  EXPECT_FALSE(DesktopEngine::bestCard(r).has_value()) << "no graphics card on these machines";
}

}  // namespace
}  // namespace vn::whisper

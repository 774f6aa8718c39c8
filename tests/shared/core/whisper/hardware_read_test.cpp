// Hardware identity: the processor name from /proc/cpuinfo and its fallback,
// reads built from probes, and the fingerprints that key speed tests.
#include "shared/core/platform/processor_name.h"
#include "shared/core/whisper/engine/hardware_read.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace vn::whisper {
namespace {

// Follows the hardware identity from its sources to the fingerprint strings. Text in the form of
// /proc/cpuinfo goes through processorBrandName, OsProcessor::read chooses between that name and
// the fallback, and HardwareRead::from joins the result with a probe answer made by probeWith.
// Fingerprints are compared as whole literals because they serve as keys: a change of order,
// rounding or separator gives the same machine a different key.
constexpr qint64 kMiB = 1048576;
constexpr qint64 kGiB = 1024 * kMiB;

// The file is closed when f goes out of scope, so the bytes are on disk before the caller uses the
// path. The path is good only as long as dir lives.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
  const QString path = dir.filePath(name);
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  return path;
}

// Only the first "model name" line counts, and a plain "model" line is not mistaken for it. The
// value starts after the first colon, so later colons stay, and outer blanks are trimmed. A blank
// name is no name.
TEST(ProcessorName, TheFirstModelNameOfCpuinfo) {
  QTemporaryDir dir;
  struct Case {
    QByteArray text;
    std::optional<QString> name;
  };
  // These two sit on either side of the length limit: 255 characters are kept whole, while 256
  // give no name instead of a shortened one.
  const QString longName(256, u'x');
  const QString longestName(255, u'y');
  const Case cases[] = {
      {"processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel name\t: AMD Ryzen 7 5800X 8-Core Processor   \n"
       "processor\t: 1\nmodel name\t: second\n",
       QStringLiteral("AMD Ryzen 7 5800X 8-Core Processor")},
      {"processor\t: 0\nmodel\t\t: 33\nmodel name\t:\n", std::nullopt},
      {"processor\t: 0\nmodel\t\t: 33\n", std::nullopt},
      {"model name\t:    \n", std::nullopt},
      {"model name\t: " + longName.toUtf8() + "\n", std::nullopt},
      {"model name\t: " + longestName.toUtf8() + "\n", longestName},
      {"model name\t: Intel(R) Core(TM) i7: the colon stays\n", QStringLiteral("Intel(R) Core(TM) i7: the colon stays")},
  };
  int n = 0;
  for (const Case& c : cases) {
    const QString path = writeFile(dir, QStringLiteral("cpuinfo-%1").arg(n++), c.text);
    EXPECT_EQ(platform::processorBrandName(path), c.name) << c.text.toStdString();
  }
  EXPECT_EQ(platform::processorBrandName(dir.filePath(QStringLiteral("missing"))), std::nullopt);
}

// Reads the host itself, so it fails on a machine whose processor reports no model name.
TEST(ProcessorName, ThisMachineHasOne) {
  const auto name = platform::processorBrandName();
  ASSERT_TRUE(name.has_value());
  EXPECT_FALSE(name->isEmpty());
  EXPECT_FALSE(OsProcessor::current().name.isEmpty()) << "the fingerprint would otherwise read cpu1|/<n>";
  EXPECT_GE(OsProcessor::current().logicalCount, 1);
}

// A name made only of blanks counts as absent, and the identifier is trimmed before use. With
// neither source the name is empty, but the count is kept.
TEST(OsProcessorRead, FallsBackToTheIdentifierVariable) {
  EXPECT_EQ(OsProcessor::read(QStringLiteral("Ryzen"), "Family 25", 16), (OsProcessor{"Ryzen", 16}));
  EXPECT_EQ(OsProcessor::read(QStringLiteral("   "), "  Family 25 Model 33  ", 8), (OsProcessor{"Family 25 Model 33", 8}));
  EXPECT_EQ(OsProcessor::read(std::nullopt, "Family 6", 4), (OsProcessor{"Family 6", 4}));
  EXPECT_EQ(OsProcessor::read(std::nullopt, QByteArray(), 4), (OsProcessor{"", 4}));
}

GpuProbeResult probeWith(std::vector<ProbedDevice> devices, int logical = 16, int physical = 8) {
  GpuProbeResult r;
  r.ok = true;
  r.devices = std::move(devices);
  r.logical = logical;
  r.physical = physical;
  return r;
}

const OsProcessor kProcessor{"Z", 16};

// The processor is left out of the device list and supplies the cpu part: name, logical and
// physical count. Card memory is written in MiB, so 8 GiB appear as 8192, and free memory is not
// part of the key.
TEST(HardwareRead, FingerprintOfOneCard) {
  const auto read = HardwareRead::from(
      probeWith({{"Z", 0, -1, 0, 0}, {"  Card A ", 1, 0, 8 * kGiB, 7 * kGiB}}), kProcessor);
  EXPECT_TRUE(read.probeOk);
  EXPECT_FALSE(read.cpuOnly);
  EXPECT_EQ(read.cpuName, "Z");
  EXPECT_EQ(read.bestOrdinal, 0);
  ASSERT_EQ(read.devices.size(), 1u);
  EXPECT_EQ(read.devices[0], (HardwareDevice{"Card A", false, false, 0, 0, 8 * kGiB, 7 * kGiB}));
  EXPECT_EQ(read.fingerprint(), "hw1|cpu=Z/16/8|gpu=0:Card A:8192");
  EXPECT_EQ(read.processorFingerprint(), "cpu1|Z/16");
}

// Two orders are in play: the device list runs by preference, the fingerprint by ordinal. Small
// has one byte less than 8 GiB and is rounded down to 8191.
TEST(HardwareRead, MemoryIsWholeMiBAndCardsGoInOrdinalOrder) {
  const auto read = HardwareRead::from(probeWith({{"cpu", 0, -1, 0, 0},
                                                  {"Small", 1, 0, 8589934591, 0},
                                                  {"Big", 1, 1, 24 * kGiB, 0},
                                                  {"Integrated", 2, 2, 16 * kGiB, 0},
                                                  {"Mid", 1, 3, 4 * kGiB, 0}}),
                                       kProcessor);
  ASSERT_EQ(read.devices.size(), 4u);
  EXPECT_EQ(read.devices[0].name, "Big") << "discrete by memory, largest first";
  EXPECT_EQ(read.devices[1].name, "Small");
  EXPECT_EQ(read.devices[2].name, "Mid");
  EXPECT_EQ(read.devices[3].name, "Integrated") << "integrated after every discrete card";
  EXPECT_TRUE(read.devices[3].integrated);
  EXPECT_EQ(read.bestOrdinal, 1);
  EXPECT_EQ(read.fingerprint(), "hw1|cpu=cpu/16/8|gpu=0:Small:8191,1:Big:24576,2:Integrated:16384,3:Mid:4096");
  // The lookup goes by ordinal, not by position: ordinal 2 is the integrated card, while
  // devices[2] is Mid.
  EXPECT_EQ(read.gpuAt(2)->name, "Integrated");
  EXPECT_FALSE(read.gpuAt(7).has_value());
}

TEST(HardwareRead, NoGraphicsDeviceEndsWithAnEmptyList) {
  const auto read = HardwareRead::from(probeWith({{"cpu", 0, -1, 0, 0}}, 0, 4), kProcessor);
  EXPECT_EQ(read.logical, 16) << "a probe count below 1 takes the processor's";
  EXPECT_EQ(read.bestOrdinal, -1);
  EXPECT_EQ(read.fingerprint(), "hw1|cpu=cpu/16/4|gpu=");
}

TEST(HardwareRead, AFailedProbeAndTheProcessorAlone) {
  GpuProbeResult failed = GpuProbeResult::failure(QStringLiteral("probe exit code 2"));
  // A count of 0 forces the fallback, which gives the 16 in the fingerprint below.
  failed.logical = 0;
  const auto read = HardwareRead::from(failed, kProcessor);
  EXPECT_FALSE(read.probeOk);
  EXPECT_FALSE(read.cpuOnly);
  // The processor's name "Z" is not borrowed after a failed probe; only its logical count is.
  EXPECT_EQ(read.cpuName, "");
  EXPECT_TRUE(read.devices.empty());
  // The ending differs from the bare "gpu=" of a probe that found no card, so the two cases do not
  // share a key.
  EXPECT_EQ(read.fingerprint(), "hw1|cpu=/16/0|probe=failed");

  // probeOk is false here as well, so cpuOnly is what tells this read from a failed probe. Its
  // fingerprint takes the short cpu1 form, without a physical count.
  const auto alone = HardwareRead::processorOnly(kProcessor);
  EXPECT_TRUE(alone.cpuOnly);
  EXPECT_FALSE(alone.probeOk);
  EXPECT_EQ(alone.cpuName, "Z");
  EXPECT_EQ(alone.logical, 16);
  EXPECT_EQ(alone.physical, 0);
  EXPECT_EQ(alone.bestOrdinal, -1);
  EXPECT_EQ(alone.fingerprint(), "cpu1|Z/16");
}

}  // namespace
}  // namespace vn::whisper

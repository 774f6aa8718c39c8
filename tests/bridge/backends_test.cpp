// Back ends: the real processor device in this process, and the loader's
// choices in child processes over folders of stand-in back ends.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "bridge/varnolet.h"
#include "tests/bridge/bridge_test_env.h"

namespace {

using namespace vn::bridge::test;

TEST(BridgeBackends, ProcessorDeviceIsListedAndQueriesStayInBounds) {
  const int32_t count = vn_backends_load(0, -1);
  ASSERT_GE(count, 1);
  EXPECT_EQ(vn_backends_load(0, -1), count) << "loading again changes nothing";
  EXPECT_EQ(vn_backend_device_count(), count);
  // Loading sets these switches to 1 in the process environment, even when the graphics card is
  // not asked for.
  for (const char* name :
       {"DISABLE_VULKAN_OBS_CAPTURE", "DISABLE_RTSS_LAYER", "DISABLE_LAYER_AMD_SWITCHABLE_GRAPHICS_1"}) {
    ASSERT_NE(std::getenv(name), nullptr) << name;
    EXPECT_STREQ(std::getenv(name), "1") << name;
  }

  char name[128];
  char desc[256];
  // Starts at a value other than the expected 0, so the check below proves that the call wrote it.
  int32_t type = -1;
  size_t freeBytes = 0;
  size_t totalBytes = 0;
  ASSERT_EQ(vn_backend_device_info(0, name, sizeof name, desc, sizeof desc, &type, &freeBytes, &totalBytes), 1);
  EXPECT_STREQ(name, "CPU");
  EXPECT_GT(std::strlen(desc), 0u);
  EXPECT_EQ(type, 0);
  EXPECT_GT(totalBytes, 0u);

  // Two bytes hold one character and the terminator, so "CPU" is cut to "C" and the call still
  // succeeds.
  char shortName[2];
  // The single byte starts as 'x', so reading an empty string proves that the terminator was
  // written in the only place there is.
  char noDesc[1] = {'x'};
  ASSERT_EQ(
      vn_backend_device_info(0, shortName, sizeof shortName, noDesc, sizeof noDesc, &type, &freeBytes, &totalBytes), 1);
  EXPECT_STREQ(shortName, "C");
  EXPECT_STREQ(noDesc, "");

  // Valid indexes run from 0 to count - 1, so these are the nearest ones outside on either side.
  // The call must return 0 and leave all its outputs as they were.
  for (const int32_t outside : {count, -1}) {
    char untouched[8] = "same";
    int32_t typeUntouched = 77;
    size_t sentinel = 99;
    EXPECT_EQ(vn_backend_device_info(outside, untouched, sizeof untouched, untouched, sizeof untouched, &typeUntouched,
                                     &sentinel, &sentinel),
              0);
    EXPECT_STREQ(untouched, "same");
    EXPECT_EQ(typeUntouched, 77);
    EXPECT_EQ(sentinel, 99u);
  }

  // Only the processor here: no graphics ordinal exists, and the outputs are zeroed.
  size_t gpuFree = 123;
  // Both sizes start above zero, so the zeros below must come from the call. This differs from the
  // device query above, which leaves its outputs alone on failure.
  size_t gpuTotal = 456;
  EXPECT_EQ(vn_gpu_memory(0, &gpuFree, &gpuTotal), 0);
  EXPECT_EQ(gpuFree, 0u);
  EXPECT_EQ(gpuTotal, 0u);
  // A caller may pass null for both sizes; the answer is still 0.
  EXPECT_EQ(vn_gpu_memory(0, nullptr, nullptr), 0);
  // With no restriction to one graphics device, the answer is -1.
  EXPECT_EQ(vn_backends_visible_vk(), -1);
}

// Files in the order the file system lists them, as the loader sees them.
QStringList listingOrder(const QString& folder, const QStringList& among) {
  QStringList order;
  // The iteration order is unspecified and not sorted, so the test reads it from the folder
  // instead of assuming one.
  for (const auto& entry : std::filesystem::directory_iterator(folder.toStdString())) {
    const QString name = QString::fromStdString(entry.path().filename().string());
    // Drops what else lies in the folder, such as the bridge library itself.
    if (among.contains(name)) order << name;
  }
  return order;
}

QStringList initCalls(const QString& logPath) {
  QFile file(logPath);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

struct CpuCase {
  // Becomes part of the test's name, so it must be unique in its table and made of letters and
  // digits.
  const char* name;
  QStringList fakes;    // base names below fake-backends/cpu
  QStringList winners;  // any of these may be loaded; the first in listing order wins a tie
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CpuCase. Failures then show the case name instead of raw bytes.
void PrintTo(const CpuCase& c, std::ostream* os) { *os << c.name; }

class CpuVariantChoice : public ::testing::TestWithParam<CpuCase> {};

TEST_P(CpuVariantChoice, LoadsOnlyTheBestScoringLibrary) {
  QTemporaryDir dir;
  QStringList files;
  QStringList fileNames;
  for (const QString& fake : GetParam().fakes) {
    files << fakeBackend(QStringLiteral("cpu"), fake + QStringLiteral(".so"));
    fileNames << fake + QStringLiteral(".so");
  }
  const QString folder = makeBridgeFolder(dir, files);
  const QString log = dir.filePath(QStringLiteral("init.log"));
  QProcessEnvironment env;
  env.insert(QStringLiteral("VN_FAKE_BACKEND_LOG"), log);

  // The child asks for the back ends twice in one process; a single line in the log then proves
  // that the second request initialised nothing.
  const ChildRun run = runBridgeChild(QDir(folder).filePath(QStringLiteral("libvarnolet.so")),
                                      {"backends", "0", "-1", "backends", "0", "-1"}, env);
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(outputValue(run, QStringLiteral("backends")), QStringLiteral("0")) << "stand-ins register nothing";

  QStringList expected;
  for (const QString& name : listingOrder(folder, fileNames)) {
    // Removes the three characters of ".so", because the table and the log use base names.
    const QString base = name.chopped(3);
    // The first allowed winner in listing order is the one expected. If fake5b is listed before
    // fake5a and both may win, only fake5b is expected; with no winners the list stays empty and
    // the log must be empty too.
    if (GetParam().winners.contains(base)) {
      expected << base;
      break;
    }
  }
  EXPECT_EQ(initCalls(log), expected) << "one library initialised, once per process";
}

// Two winners stand for a tie, settled by the folder's listing order. A single winner must be
// loaded wherever the file system happens to list it.
INSTANTIATE_TEST_SUITE_P(
    Folders, CpuVariantChoice,
    ::testing::Values(CpuCase{"TieGoesToTheFirstListed",
                              {"libggml-cpu-fake5a", "libggml-cpu-fake5b"},
                              {"libggml-cpu-fake5a", "libggml-cpu-fake5b"}},
                      CpuCase{"HigherScoreWins",
                              {"libggml-cpu-fake5a", "libggml-cpu-fake9", "libggml-cpu-fake5b"},
                              {"libggml-cpu-fake9"}},
                      CpuCase{"UnscoredAndZeroAreNeverChosen",
                              {"libggml-cpu-unscored", "libggml-cpu-fake0", "libggml-cpu-fake5a"},
                              {"libggml-cpu-fake5a"}},
                      CpuCase{"NothingRunnableLoadsNothing", {"libggml-cpu-unscored", "libggml-cpu-fake0"}, {}},
                      CpuCase{"EmptyFolderLoadsNothing", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct VulkanCase {
  const char* name;
  const char* vulkanFolder;   // below fake-backends
  const char* presetVisible;  // GGML_VK_VISIBLE_DEVICES before the run, or null
  QStringList commands;
  QStringList expectedOutput;  // the child's key=value lines, in order
  // How many lines the init log must hold, which can be fewer than the load commands given.
  int initCalls;
};

void PrintTo(const VulkanCase& c, std::ostream* os) { *os << c.name; }

class VulkanLoading : public ::testing::TestWithParam<VulkanCase> {};

TEST_P(VulkanLoading, IsTriedOnceAndReadsTheVisibleDeviceBack) {
  const VulkanCase& c = GetParam();
  QTemporaryDir dir;
  const QString folder =
      makeBridgeFolder(dir, {fakeBackend(QString::fromLatin1(c.vulkanFolder), QStringLiteral("libggml-vulkan.so"))});
  const QString log = dir.filePath(QStringLiteral("init.log"));
  QProcessEnvironment env;
  env.insert(QStringLiteral("VN_FAKE_BACKEND_LOG"), log);
  // The working stand-in hands over the real processor back end's registration.
  env.insert(QStringLiteral("VN_FAKE_DELEGATE"), stagedFile(QStringLiteral("libggml-cpu-x64.so")));
  // A null preset adds no variable at all, which is not the same as adding an empty one.
  if (c.presetVisible) env.insert(QStringLiteral("GGML_VK_VISIBLE_DEVICES"), QString::fromLatin1(c.presetVisible));

  const ChildRun run = runBridgeChild(QDir(folder).filePath(QStringLiteral("libvarnolet.so")), c.commands, env);
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  // The whole output is compared, so a missing, extra or reordered line fails the case.
  EXPECT_EQ(QString::fromUtf8(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts), c.expectedOutput);
  EXPECT_EQ(initCalls(log).size(), c.initCalls);
}

// In the first case device 2 is written to the variable and read back; the later request for
// device 0 changes neither. A preset of "1,2" with device -1 is kept but names no single device,
// so it reads as -1. A failed load is not tried again, while a first request without the card
// leaves the Vulkan library untried, so the later request for device 3 still loads it.
INSTANTIATE_TEST_SUITE_P(
    Folders, VulkanLoading,
    ::testing::Values(VulkanCase{"RestrictedDeviceIsReadBackAndKept",
                                 "vulkan-working",
                                 nullptr,
                                 {"backends", "1", "2", "visible-vk", "env", "GGML_VK_VISIBLE_DEVICES", "backends", "1",
                                  "0", "visible-vk", "env", "GGML_VK_VISIBLE_DEVICES", "env", "DISABLE_RTSS_LAYER"},
                                 {"backends=1", "visible_vk=2", "env_GGML_VK_VISIBLE_DEVICES=2", "backends=1",
                                  "visible_vk=2", "env_GGML_VK_VISIBLE_DEVICES=2", "env_DISABLE_RTSS_LAYER=1"},
                                 1},
                      VulkanCase{"AListInTheEnvironmentReadsAsNone",
                                 "vulkan-working",
                                 "1,2",
                                 {"backends", "1", "-1", "visible-vk", "env", "GGML_VK_VISIBLE_DEVICES"},
                                 {"backends=1", "visible_vk=-1", "env_GGML_VK_VISIBLE_DEVICES=1,2"},
                                 1},
                      VulkanCase{"AFailedLoadIsNotRepeated",
                                 "vulkan-failing",
                                 nullptr,
                                 {"backends", "1", "2", "visible-vk", "backends", "1", "2", "visible-vk"},
                                 {"backends=0", "visible_vk=-1", "backends=0", "visible_vk=-1"},
                                 1},
                      VulkanCase{"TurningTheCardOnLaterStillLoadsIt",
                                 "vulkan-working",
                                 nullptr,
                                 {"backends", "0", "-1", "visible-vk", "env", "GGML_VK_VISIBLE_DEVICES", "backends",
                                  "1", "3", "visible-vk"},
                                 {"backends=0", "visible_vk=-1", "env_GGML_VK_VISIBLE_DEVICES=(unset)", "backends=1",
                                  "visible_vk=3"},
                                 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct WalkerCase {
  const char* name;
  const char* vulkanFolder;  // below fake-backends, or null for the real bridge alone
  // Passed on as the two arguments of the child's backends-beside-walker command, such as "1" and
  // "2" for the card with device 2.
  QStringList load;          // vulkan flag and device
  const char* presetRtss;    // DISABLE_RTSS_LAYER before the run, or null
  QStringList expectedOutput;
};

void PrintTo(const WalkerCase& c, std::ostream* os) { *os << c.name; }

class EnvironmentBesideALoad : public ::testing::TestWithParam<WalkerCase> {};

// A crash of the book run: the interface thread looked up TMPDIR while a lane
// set the Vulkan switches, and the array it walked had just been freed.
TEST_P(EnvironmentBesideALoad, AnArrayHeldByAnotherThreadStaysWhole) {
  const WalkerCase& c = GetParam();
  QTemporaryDir dir;
  QString library = bridgeLibrary();
  QProcessEnvironment env;
  if (c.vulkanFolder) {
    library = QDir(makeBridgeFolder(dir, {fakeBackend(QString::fromLatin1(c.vulkanFolder),
                                                      QStringLiteral("libggml-vulkan.so"))}))
                  .filePath(QStringLiteral("libvarnolet.so"));
    env.insert(QStringLiteral("VN_FAKE_DELEGATE"), stagedFile(QStringLiteral("libggml-cpu-x64.so")));
  }
  if (c.presetRtss) env.insert(QStringLiteral("DISABLE_RTSS_LAYER"), QString::fromLatin1(c.presetRtss));
  // The load runs first and the variables are read after it, in the same child. VN_CHILD_WALKS is
  // set by the child itself before the load, so reading it last shows that the load kept variables
  // it does not own.
  const QStringList commands = QStringList{"backends-beside-walker"} + c.load +
                               QStringList{"env", "DISABLE_VULKAN_OBS_CAPTURE", "env", "DISABLE_RTSS_LAYER", "env",
                                           "DISABLE_LAYER_AMD_SWITCHABLE_GRAPHICS_1", "env", "GGML_VK_VISIBLE_DEVICES",
                                           "env", "VN_CHILD_WALKS"};
  const ChildRun run = runBridgeChild(library, commands, env);
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(QString::fromUtf8(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts), c.expectedOutput);
}

// held_environment_kept=1 means that no slot of the array held before the load changed. The second
// case is the hard one: DISABLE_RTSS_LAYER already exists as "0" and must read "1" afterwards, yet
// the old array must still point to the old entry. The third case also adds the device variable.
INSTANTIATE_TEST_SUITE_P(
    Loads, EnvironmentBesideALoad,
    ::testing::Values(WalkerCase{"ProcessorOnly",
                                 nullptr,
                                 {"0", "-1"},
                                 nullptr,
                                 {"backends=1", "held_environment_kept=1", "env_DISABLE_VULKAN_OBS_CAPTURE=1",
                                  "env_DISABLE_RTSS_LAYER=1", "env_DISABLE_LAYER_AMD_SWITCHABLE_GRAPHICS_1=1",
                                  "env_GGML_VK_VISIBLE_DEVICES=(unset)", "env_VN_CHILD_WALKS=1"}},
                      WalkerCase{"ASwitchSetOtherwiseIsReplaced",
                                 nullptr,
                                 {"0", "-1"},
                                 "0",
                                 {"backends=1", "held_environment_kept=1", "env_DISABLE_VULKAN_OBS_CAPTURE=1",
                                  "env_DISABLE_RTSS_LAYER=1", "env_DISABLE_LAYER_AMD_SWITCHABLE_GRAPHICS_1=1",
                                  "env_GGML_VK_VISIBLE_DEVICES=(unset)", "env_VN_CHILD_WALKS=1"}},
                      WalkerCase{"CardWithARestrictedDevice",
                                 "vulkan-working",
                                 {"1", "2"},
                                 nullptr,
                                 {"backends=1", "held_environment_kept=1", "env_DISABLE_VULKAN_OBS_CAPTURE=1",
                                  "env_DISABLE_RTSS_LAYER=1", "env_DISABLE_LAYER_AMD_SWITCHABLE_GRAPHICS_1=1",
                                  "env_GGML_VK_VISIBLE_DEVICES=2", "env_VN_CHILD_WALKS=1"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

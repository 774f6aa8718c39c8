// The bridge's pure pieces: crash-log lines and times, memory-map lookups,
// back-end choices, the probe's line and the core count.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <ctime>

#include "bridge/backend_choice.h"
#include "bridge/cpu_topology.h"
#include "bridge/crash_log_line.h"
#include "bridge/fixed_text.h"
#include "bridge/module_map.h"
#include "bridge/probe_line.h"

namespace {

using namespace vn::bridge;

// Feeds tables of inputs to the helpers behind the crash log, the back-end choice and the probe,
// and compares the results with literals or with what gmtime_r answers. No child process is
// started: the memory map and the processor folders are fakes written to temporary directories.
// The tests share only kLeapEvening and writeTopology and can run in any order. They also pin the
// answers for input that cannot be used, such as 0, -1, "?" or an empty optional.
TEST(CrashLogTime, MatchesTheCalendarAcrossLeapYearsAndOffsets) {
  // In UTC these include 1969-12-31 23:59:59 (-1), the leap day 2000-02-29, the last seconds of
  // 2024-02-29 and of 2100-02-28 (2100 is no leap year), and the end of the year 9999.
  const int64_t times[] = {0, -1, 951782400, 1709251199, 1735689599, 4107542399, 253402300799};
  const int64_t offsets[] = {0, 3600, -18000, 19800};
  for (const int64_t t : times) {
    for (const int64_t offset : offsets) {
      // Adding the offset first makes gmtime_r give the shifted wall time whatever zone the
      // machine is in: 0 with -18000 is 1969-12-31 19:00:00.
      const time_t shifted = static_cast<time_t>(t + offset);
      tm expected{};
      gmtime_r(&shifted, &expected);
      const LocalTime got = civilTime(t, offset, 123);
      EXPECT_EQ(got.year, expected.tm_year + 1900) << t << " " << offset;
      EXPECT_EQ(got.month, expected.tm_mon + 1) << t << " " << offset;
      EXPECT_EQ(got.day, expected.tm_mday) << t << " " << offset;
      EXPECT_EQ(got.hour, expected.tm_hour) << t << " " << offset;
      EXPECT_EQ(got.minute, expected.tm_min) << t << " " << offset;
      EXPECT_EQ(got.second, expected.tm_sec) << t << " " << offset;
      EXPECT_EQ(got.millisecond, 123);
    }
  }
}

const LocalTime kLeapEvening{2024, 2, 29, 23, 59, 7, 45};

TEST(CrashLogLine, FollowsTheLinePatternAndDropsWhatDoesNotFit) {
  char line[kLogLineBuffer];
  ASSERT_GT(formatLogLine(line, kLeapEvening, 4242, 4243, "CRUMB", "lane 1 started"), 0u);
  EXPECT_STREQ(line, "2024-02-29 23:59:07.045 pid=4242 tid=4243 CRUMB lane 1 started\r\n");

  const std::string prefix = "2024-02-29 23:59:07.045 pid=4242 tid=4243 CRUMB ";
  const size_t room = kLogLineBuffer - 1 - prefix.size() - 2;
  const std::string fits(room, 'x');
  EXPECT_EQ(formatLogLine(line, kLeapEvening, 4242, 4243, "CRUMB", fits.c_str()), 1399u);
  EXPECT_EQ(std::string(line), prefix + fits + "\r\n");
  const std::string tooLong(room + 1, 'x');
  // With one character more the whole line is refused with 0, not shortened.
  EXPECT_EQ(formatLogLine(line, kLeapEvening, 4242, 4243, "CRUMB", tooLong.c_str()), 0u);
}

TEST(CrashLogLine, NamesDumpsByTimeAndProcess) {
  char name[64];
  ASSERT_TRUE(formatDumpName(name, sizeof name, kLeapEvening, 4242));
  EXPECT_STREQ(name, "crash_20240229_235907_4242.dmp");
  char tiny[8];
  // The full name needs 30 characters and a NUL, so 8 bytes cannot hold it and the call has to say
  // so.
  EXPECT_FALSE(formatDumpName(tiny, sizeof tiny, kLeapEvening, 4242));
}

TEST(CrashLogLine, SignalsCarryTheMatchingExceptionCodes) {
  struct Case {
    int signal;
    int code;
    uint32_t expected;
  };
  // SIGFPE maps to four different values, so the signal number alone is not enough and its code
  // decides. SIGTERM has no matching exception and gives 0.
  const Case cases[] = {{SIGSEGV, SEGV_MAPERR, 0xC0000005}, {SIGBUS, BUS_ADRERR, 0xC0000006},
                        {SIGILL, ILL_ILLOPC, 0xC000001D},   {SIGFPE, FPE_INTDIV, 0xC0000094},
                        {SIGFPE, FPE_INTOVF, 0xC0000095},   {SIGFPE, FPE_FLTDIV, 0xC000008E},
                        {SIGFPE, FPE_FLTINV, 0xC0000090},   {SIGTERM, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(exceptionCodeForSignal(c.signal, c.code), c.expected) << c.signal;
}

TEST(FixedText, FormatsNumbersAndPointersAndFlagsCuts) {
  char buffer[32];
  FixedText text(buffer, sizeof buffer);
  text.put("code=0x").putHex(0xc0000005u, 8).put(" ").putPointer(0).put(" ").putPointer(0xabcu).put(" ").putSigned(-42);
  // These 31 characters and the NUL fill the 32 bytes exactly, so nothing is cut yet and the "!"
  // below is the first character without room.
  EXPECT_STREQ(buffer, "code=0xc0000005 (nil) 0xabc -42");
  EXPECT_FALSE(text.truncated());
  text.put("!");
  EXPECT_TRUE(text.truncated());
  EXPECT_EQ(text.size(), 31u);
}

TEST(FixedText, CutsNeverSplitAUtf8Character) {
  struct Case {
    const char* text;
    size_t max;
    size_t expected;
  };
  // The limit counts bytes. For "a" plus a two-byte character, a limit of 2 would end inside that
  // character, so the cut moves back to 1; a three-byte character under a limit of 2 leaves
  // nothing.
  const Case cases[] = {{"abc", 2, 2},
                        {"abc", 9, 3},
                        {"a\xC3\xA9", 2, 1},
                        {"a\xC3\xA9", 3, 3},
                        {"\xE2\x82\xAC", 2, 0},
                        {"\xE2\x82\xAC"
                         "x",
                         3, 3}};
  for (const Case& c : cases) EXPECT_EQ(utf8PrefixLength(c.text, c.max), c.expected) << c.text << " " << c.max;
}

TEST(ModuleMap, NamesTheFileAndOffsetFromItsFirstMapping) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("maps"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The last path holds spaces and its line has no newline, so the lookup must take everything up
  // to the end of the data as the name.
  file.write(
      "55d0c0000000-55d0c0001000 r--p 00000000 08:01 123                        /usr/bin/prog\n"
      "55d0c0001000-55d0c0005000 r-xp 00001000 08:01 123                        /usr/bin/prog\n"
      "7f0000000000-7f0000002000 r--p 00000000 08:01 456                        /opt/app/libvarnolet.so\n"
      "7f0000002000-7f0000010000 r-xp 00002000 08:01 456                        /opt/app/libvarnolet.so\n"
      "7f0000010000-7f0000020000 rw-p 00000000 00:00 0 \n"
      "7f0000020000-7f0000021000 r-xp 00000000 00:00 0                          [vdso]\n"
      "7f0000030000-7f0000031000 r-xp 00000000 08:01 789                        /opt/app/lib with space.so");
  // Closing flushes QFile's write buffer; the lookups read through descriptors of their own and
  // would miss buffered text.
  file.close();
  struct Case {
    uintptr_t address;
    const char* expected;
  };
  // The first address lies in the library's second mapping, yet its offset counts from the first:
  // 0x7f0000003abc - 0x7f0000000000 = 0x3abc. Anonymous memory, [vdso] and unmapped addresses give
  // "?".
  const Case cases[] = {{0x7f0000003abc, "libvarnolet.so+0x3abc"},
                        {0x55d0c0001234, "prog+0x1234"},
                        {0x7f0000030008, "lib with space.so+0x8"},
                        {0x7f0000010010, "?"},
                        {0x7f0000020010, "?"},
                        {0x10, "?"}};
  for (const Case& c : cases) {
    // A new descriptor starts at offset 0, so no case depends on where the one before stopped
    // reading.
    const int fd = open(path.toUtf8().constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char out[128];
    EXPECT_EQ(describeAddress(fd, c.address, out, sizeof out), std::string(c.expected) != "?");
    EXPECT_STREQ(out, c.expected);
    close(fd);
  }
}

TEST(BackendChoice, TheFirstStrictlyHigherScoreWins) {
  using Scores = std::vector<std::optional<int>>;
  struct Case {
    Scores scores;
    std::optional<size_t> expected;
  };
  // The result is an index. A tie keeps the earlier entry ({5, 5} gives 0), and a missing score or
  // one of 0 or less is not chosen, so {0, 0} gives none.
  const Case cases[] = {{{}, std::nullopt},
                        {{5, 5}, 0},
                        {{std::nullopt, 0, 5}, 2},
                        {{5, 9, 5}, 1},
                        {{std::nullopt}, std::nullopt},
                        {{-3, 2}, 1},
                        {{0, 0}, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(pickCpuVariant(c.scores), c.expected);
}

TEST(BackendChoice, VisibleVulkanDeviceReadsOneNumber) {
  struct Case {
    const char* value;
    int expected;
  };
  // Blanks after the number are accepted, but a list, a sign, trailing letters or a value too big
  // for int all give -1, the same answer as for no value.
  const Case cases[] = {{nullptr, -1}, {"2", 2},   {"0", 0},    {"2 \t", 2}, {"1,2", -1},
                        {"", -1},      {"-1", -1}, {"abc", -1}, {"3x", -1},  {"99999999999", -1}};
  for (const Case& c : cases) EXPECT_EQ(visibleVulkanDevice(c.value), c.expected) << (c.value ? c.value : "(null)");
}

TEST(ProbeLine, EscapesQuotesBackslashesAndControlBytesOnly) {
  EXPECT_EQ(escapeProbeText("a\"b\\c\td\ne\x01"), "a\\\"b\\\\c d e ");
  // Bytes from 0x80 up must pass unchanged; where char is signed they are negative, so a plain
  // "less than 0x20" test would wrongly blank them.
  EXPECT_EQ(escapeProbeText("Radeon\xE2\x84\xA2 / \xC3\xA9"), "Radeon\xE2\x84\xA2 / \xC3\xA9");
}

TEST(ProbeLine, ReadsVulkanIndexFromTheName) {
  const std::pair<const char*, int> cases[] = {{"Vulkan1", 1}, {"Vulkan12", 12}, {"Vulkan0", 0},
                                               {"CPU", -1},    {"Vulkan", -1},   {"vulkan1", -1}};
  for (const auto& [name, expected] : cases) EXPECT_EQ(vulkanIndexOf(name), expected) << name;
}

TEST(ProbeLine, BuildsTheSuccessAndFailureLinesFromFixedPieces) {
  // The structs carry no Vulkan index: the "vk" values below come from the names, -1 for "CPU" and
  // 1 for "Vulkan1". The byte counts exceed 32 bits on purpose.
  const std::vector<ProbeDevice> devices = {
      {"CPU", "Some \"Fast\"\tCPU", 0, 100, 200},
      {"Vulkan1", "Card", 1, 6442450944LL, 8589934592LL},
  };
  EXPECT_EQ(
      probeSuccessLine(16, 8, devices, 42),
      "{\"ok\":true,\"cpu\":{\"logical\":16,\"physical\":8},\"devices\":["
      "{\"name\":\"CPU\",\"desc\":\"Some \\\"Fast\\\" CPU\",\"type\":0,\"vk\":-1,\"freeBytes\":100,\"totalBytes\":200},"
      "{\"name\":\"Vulkan1\",\"desc\":\"Card\",\"type\":1,\"vk\":1,\"freeBytes\":6442450944,\"totalBytes\":8589934592}"
      "],\"elapsedMs\":42}");
  EXPECT_EQ(probeSuccessLine(1, 0, {}, 0),
            "{\"ok\":true,\"cpu\":{\"logical\":1,\"physical\":0},\"devices\":[],\"elapsedMs\":0}");
  EXPECT_EQ(probeFailureLine("missing exports"), "{\"ok\":false,\"error\":\"missing exports\"}");
}

// Returns void because gtest's ASSERT macros need that; a failed one leaves only this helper, not
// the calling test. Both files are flushed when their QFile objects go out of scope.
void writeTopology(const QDir& root, const char* cpu, const char* package, const char* core) {
  const QString folder = root.filePath(QStringLiteral("%1/topology").arg(QLatin1String(cpu)));
  QDir().mkpath(folder);
  QFile p(folder + QStringLiteral("/physical_package_id"));
  ASSERT_TRUE(p.open(QIODevice::WriteOnly));
  p.write(package);
  QFile c(folder + QStringLiteral("/core_id"));
  ASSERT_TRUE(c.open(QIODevice::WriteOnly));
  c.write(core);
}

TEST(CpuTopology, CountsDistinctPackageAndCorePairs) {
  QTemporaryDir dir;
  const QDir root(dir.path());
  writeTopology(root, "cpu0", "0\n", "0\n");
  writeTopology(root, "cpu1", "0\n", "0\n");  // the second thread of core 0
  writeTopology(root, "cpu2", "0\n", "1\n");
  writeTopology(root, "cpu3", "1\n", "0\n");  // core 0 of the second package
  // Starts with "cpu" but is no processor; counting its 9/9 pair would make the result 4.
  writeTopology(root, "cpufreq", "9\n", "9\n");
  root.mkpath(QStringLiteral("cpu4"));  // offline: no topology
  // The pairs are 0/0 twice, 0/1 and 1/0, so three remain once duplicates are dropped.
  EXPECT_EQ(physicalCoreCount(dir.path().toStdString()), 3);
  EXPECT_EQ(physicalCoreCount(dir.filePath(QStringLiteral("missing")).toStdString()), 0);
  EXPECT_GT(logicalProcessorCount(), 0);
}

}  // namespace

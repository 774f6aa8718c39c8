// The crash guard in child processes: session log lines, install rules, log
// rotation, crashes and aborts with their dump files, and lifecycle refusals.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>

#include "tests/bridge/bridge_test_env.h"

namespace {

using namespace vn::bridge::test;

// Drives the crash guard from outside: each test gives a child process a list of commands, lets it
// exit or die, and then examines its output, the session log and the dump files. Separate
// processes are needed because the first install decides for the whole process and because many
// cases end in a fatal signal. kindsAndTexts is the common path for reading the log: it checks
// every line against this pattern and returns just the kind and the text, which tests compare with
// exact lists. Rotation and crash cases are parameterised, so a new case is one more table entry.
const QRegularExpression kLinePattern(
    QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2})\.(\d{3}) pid=(\d+) tid=(\d+) ([A-Z_]+) (.*)\r\n$)"),
    QRegularExpression::DotMatchesEverythingOption);

// Kinds and texts of the log, after checking every line's shape, process and local time.
QStringList kindsAndTexts(const QString& folder, qint64 pid) {
  QStringList out;
  for (const QByteArray& line : readSessionLog(folder)) {
    // A dot in the pattern also matches a newline, so a lone LF inside a text does not break the
    // match; only CR LF ends a line.
    const auto match = kLinePattern.match(QString::fromUtf8(line));
    EXPECT_TRUE(match.hasMatch()) << line.toStdString();
    // EXPECT does not stop the function, so a malformed line is skipped here before its empty
    // captures are used.
    if (!match.hasMatch()) continue;
    EXPECT_EQ(match.captured(8).toLongLong(), pid);
    // The first 23 characters are the date and time with milliseconds. They are parsed as local
    // time, so a UTC stamp would be hours off in most zones and fail the 120-second limit.
    const QDateTime stamped =
        QDateTime::fromString(QString::fromLatin1(line.left(23)), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    EXPECT_LT(std::abs(stamped.secsTo(QDateTime::currentDateTime())), 120) << line.toStdString();
    out << match.captured(10) + QLatin1Char(' ') + match.captured(11);
  }
  return out;
}

QStringList dumpFiles(const QString& folder) {
  return QDir(folder).entryList({QStringLiteral("crash_*.dmp")}, QDir::Files);
}

TEST(CrashGuard, CleanRunLogsStartCrumbsGgmlWarningsAndExit) {
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("diagnostics"));
  const QString overLong(1400, QLatin1Char('y'));
  // Expected to leave no line: the log before install, the second install, the 1400-character text
  // that cannot fit with its prefix, the ggml message of level 2, and the closing "(null)". Levels
  // 3 and 4 are logged without their line ends.
  const ChildRun run = runBridgeChild(bridgeLibrary(), {"log",
                                                        "before install",
                                                        "install",
                                                        folder,
                                                        "varnolet-desktop pid=7",
                                                        "install",
                                                        dir.path(),
                                                        "second",
                                                        "log",
                                                        "lane 0 ready",
                                                        "log",
                                                        overLong,
                                                        "ggml-log",
                                                        "3",
                                                        "careful\r\n",
                                                        "ggml-log",
                                                        "4",
                                                        "broken\n",
                                                        "ggml-log",
                                                        "2",
                                                        "chatty\n",
                                                        "log",
                                                        "(null)"});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(outputValue(run, QStringLiteral("install")), QStringLiteral("1"));
  // outputValue shows only the first answer, so the second one is checked by counting.
  EXPECT_EQ(run.out.count("install=1"), 2) << "the second install also answers 1";
  EXPECT_EQ(kindsAndTexts(folder, run.pid), (QStringList{"START tag=varnolet-desktop pid=7", "CRUMB lane 0 ready",
                                                         "GGML careful", "GGML broken", "EXIT clean"}));
  EXPECT_TRUE(run.err.contains("careful\r\nbroken\nchatty\n")) << "ggml's messages reach standard error unchanged";
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("native_session.log")))) << "the first install decides";
  EXPECT_TRUE(dumpFiles(folder).isEmpty());
}

TEST(CrashGuard, EmptyFolderFirstMeansNoGuardForTheProcess) {
  QTemporaryDir dir;
  const ChildRun run = runBridgeChild(
      bridgeLibrary(), {"install", "", "t", "install", dir.path(), "t", "log", "x", "install", "(null)", "t"});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  // The empty folder answers 0 and settles the matter: the later installs answer 1, though no log
  // file appears even in a usable folder.
  EXPECT_EQ(QString::fromUtf8(run.out), QStringLiteral("install=0\ninstall=1\ninstall=1\n"));
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST(CrashGuard, NullFolderFirstAnswersZero) {
  const ChildRun run = runBridgeChild(bridgeLibrary(), {"install", "(null)", "(null)"});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(QString::fromUtf8(run.out), QStringLiteral("install=0\n"));
}

TEST(CrashGuard, StartTagIsCutTo399Characters) {
  QTemporaryDir dir;
  const QString tag(500, QLatin1Char('t'));
  const ChildRun run = runBridgeChild(bridgeLibrary(), {"install", dir.path(), tag});
  ASSERT_EQ(run.exitCode, 0);
  const QStringList lines = kindsAndTexts(dir.path(), run.pid);
  ASSERT_FALSE(lines.isEmpty());
  // The limit covers "tag=" as well: 4 + 395 = 399 characters of the 504 given.
  EXPECT_EQ(lines.first(), QStringLiteral("START tag=") + QString(395, QLatin1Char('t')));
}

// One log size before the install, and whether that log should be moved to native_session.log.1.
struct RotationCase {
  const char* name;
  qint64 existingBytes;
  bool rotated;
};

// gtest finds this by argument-dependent lookup and prints the case name in messages instead of
// the raw bytes of the struct.
void PrintTo(const RotationCase& c, std::ostream* os) { *os << c.name; }

class LogRotation : public ::testing::TestWithParam<RotationCase> {};

TEST_P(LogRotation, MovesOnlyALogAboveOneMebibyte) {
  QTemporaryDir dir;
  const QString log = dir.filePath(QStringLiteral("native_session.log"));
  const QString old = log + QStringLiteral(".1");
  const QByteArray existing(GetParam().existingBytes, 'o');
  // An older ".1" file is put there too, so the test shows both that a rotation replaces it and
  // that no rotation leaves it alone.
  for (const auto& [path, bytes] : {std::pair{log, existing}, std::pair{old, QByteArray("older")}}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  const ChildRun run = runBridgeChild(bridgeLibrary(), {"install", dir.path(), "r"});
  ASSERT_EQ(run.exitCode, 0);
  QFile current(log);
  ASSERT_TRUE(current.open(QIODevice::ReadOnly));
  const QByteArray now = current.readAll();
  QFile previous(old);
  ASSERT_TRUE(previous.open(QIODevice::ReadOnly));
  if (GetParam().rotated) {
    EXPECT_EQ(previous.readAll(), existing);
    // The new log starts empty after the move, so it holds just this run's two lines.
    EXPECT_EQ(kindsAndTexts(dir.path(), run.pid), (QStringList{"START tag=r", "EXIT clean"}));
  } else {
    EXPECT_EQ(previous.readAll(), QByteArray("older"));
    EXPECT_TRUE(now.startsWith(existing));
    // The filler has no line end, so the first new line is joined to it and kindsAndTexts would
    // reject the result. The filler is cut off first, and the LF that split removed is put back
    // for the pattern.
    EXPECT_TRUE(kLinePattern.match(QString::fromUtf8(now.mid(existing.size()).split('\n').first() + '\n')).hasMatch());
    EXPECT_TRUE(now.mid(existing.size()).contains(" START tag=r\r\n"));
  }
}

// 1024 * 1024 = 1048576 bytes stay in place; one byte more is moved. The last argument builds the
// test names, for which gtest allows no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Sizes, LogRotation,
                         ::testing::Values(RotationCase{"JustAbove", 1048577, true},
                                           RotationCase{"Exactly", 1048576, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// One way to die: the commands after the install, the signal that must end the child, and the full
// list of log lines in order.
struct CrashCase {
  const char* name;
  QStringList commands;
  int signal;
  QStringList lines;  // exact texts, or a pattern when starting with "~"
};

void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.name; }

class CrashPath : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashPath, LeavesItsLinesAndOneDump) {
  const CrashCase& c = GetParam();
  QTemporaryDir dir;
  const ChildRun run = runBridgeChild(bridgeLibrary(), QStringList{"install", dir.path(), "crash-test"} + c.commands);
  ASSERT_TRUE(run.crashed) << run.out.toStdString() << run.err.toStdString();
  // For a crashed child, exitCode holds the number of the signal that ended it.
  EXPECT_EQ(run.exitCode, c.signal);

  const QStringList lines = kindsAndTexts(dir.path(), run.pid);
  // This must stop the test on a mismatch, as the loop indexes both lists by the same i.
  ASSERT_EQ(lines.size(), c.lines.size()) << lines.join(QLatin1Char('|')).toStdString();
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString& want = c.lines[i];
    if (want.startsWith(QLatin1Char('~'))) {
      // match() searches anywhere in the line, so patterns that must cover all of it carry their
      // own ^ and $. They serve texts with addresses that change from run to run.
      EXPECT_TRUE(QRegularExpression(want.mid(1)).match(lines[i]).hasMatch()) << lines[i].toStdString();
    } else {
      EXPECT_EQ(lines[i], want);
    }
  }

  const QStringList dumps = dumpFiles(dir.path());
  // One dump even where two handlers log, as for an uncaught exception followed by SIGABRT.
  ASSERT_EQ(dumps.size(), 1);
  EXPECT_TRUE(
      QRegularExpression(QStringLiteral(R"(^crash_\d{8}_\d{6}_%1\.dmp$)").arg(run.pid)).match(dumps[0]).hasMatch())
      << dumps[0].toStdString();
  QFile dump(QDir(dir.path()).filePath(dumps[0]));
  ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
  const QByteArray body = dump.readAll();
  EXPECT_TRUE(body.contains("backtrace:\n"));
  EXPECT_TRUE(body.contains("libvarnolet.so")) << "the memory map names the bridge";
  EXPECT_EQ(body.contains("signal="), c.signal != SIGABRT) << "only an exception dump carries signal details";
}

const QString kSignalAbort = QStringLiteral("ABORT SIGABRT (abort(), GGML_ASSERT, std::terminate)");
const QString kDumpWritten = QStringLiteral("DUMP minidump written");

// std::terminate and ggml's abort each write a line of their own and then end in abort(), so the
// SIGABRT line and the dump line follow. A plain abort has only those two after START, and an
// access violation has a CRASH line in place of ABORT.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CrashPath,
    ::testing::Values(
        CrashCase{"TestAbort", {"crash", "1"}, SIGABRT, {"START tag=crash-test", kSignalAbort, kDumpWritten}},
        CrashCase{"TestAccessViolation",
                  {"crash", "0"},
                  SIGSEGV,
                  {"START tag=crash-test",
                   QStringLiteral("~^CRASH code=0xc0000005 addr=0x[0-9a-f]+ module=libvarnolet\\.so\\+0x[0-9a-f]+$"),
                   kDumpWritten}},
        CrashCase{"OtherKindsAreAccessViolations",
                  {"crash", "7"},
                  SIGSEGV,
                  {"START tag=crash-test", QStringLiteral("~^CRASH code=0xc0000005 "), kDumpWritten}},
        CrashCase{"UncaughtException",
                  {"throw"},
                  SIGABRT,
                  {"START tag=crash-test", QStringLiteral("ABORT std::terminate (uncaught C++ exception)"),
                   kSignalAbort, kDumpWritten}},
        CrashCase{"GgmlAbort",
                  {"ggml-abort", "tensor shapes differ"},
                  SIGABRT,
                  {"START tag=crash-test", QStringLiteral("~^GGML_ABORT child\\.cpp:7: tensor shapes differ$"),
                   kSignalAbort, kDumpWritten}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CrashGuard, HandlersAreInstalledEvenWhenTheLogCannotBeOpened) {
  QTemporaryDir dir;
  // A directory with the log's name makes opening the log for writing fail, while the folder
  // itself still accepts a dump.
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("native_session.log")));
  const ChildRun run = runBridgeChild(bridgeLibrary(), {"install", dir.path(), "t", "log", "lost", "crash", "1"});
  ASSERT_TRUE(run.crashed);
  EXPECT_EQ(outputValue(run, QStringLiteral("install")), QStringLiteral("1"));
  EXPECT_EQ(dumpFiles(dir.path()).size(), 1) << "the abort handler still wrote its dump";
}

TEST(CrashGuard, LifecycleRefusalsGoToStandardErrorAndTheLog) {
  QTemporaryDir dir;
  const ChildRun run =
      runBridgeChild(bridgeLibrary(), {"install", dir.path(), "t", "backends", "0", "-1", "refusals", tinyModel()});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_EQ(outputValue(run, QStringLiteral("loaded")), QStringLiteral("1"));
  EXPECT_EQ(outputValue(run, QStringLiteral("null_state")), QStringLiteral("1"));
  // Order matters: the count drops from 2 to 1, so one state was really freed between the first
  // and the last refusal, and a refused call did not change it.
  const QStringList refusals = {QStringLiteral("vn_whisper_free refused: 2 states still alive"),
                                QStringLiteral("vn_state_free refused: unknown state"),
                                QStringLiteral("vn_whisper_free refused: 1 states still alive")};
  QStringList stderrRefusals;
  for (const QByteArray& line : run.err.split('\n')) {
    // Other output on standard error is passed over; only lines that begin with a function name of
    // the bridge count.
    if (line.startsWith("vn_")) stderrRefusals << QString::fromUtf8(line);
  }
  EXPECT_EQ(stderrRefusals, refusals);
  QStringList crumbs;
  for (const QString& line : kindsAndTexts(dir.path(), run.pid)) {
    // Six characters, the length of "CRUMB ", are removed so that the texts compare equal to those
    // on standard error.
    if (line.startsWith(QStringLiteral("CRUMB "))) crumbs << line.mid(6);
  }
  EXPECT_EQ(crumbs, refusals);
}

}  // namespace

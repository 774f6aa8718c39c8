// runForOutput with real child processes: output on exit 0, nothing on a
// non-zero exit or a failed start, arguments passed as a list, and a process
// that runs past its time limit killed.
#include "desktop/platform/firewall/process_output.h"
#include "tests/desktop/platform/firewall/script_dir.h"

#include <QElapsedTimer>
#include <QTest>
#include "tests/support/await_task.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace vn::firewall {
namespace {

using namespace std::chrono_literals;
using test::ScriptDir;

// Waits for the task to end and fills in a limit that the quick fixtures stay well below; tests
// pass their own starter or limit where that is the point.
std::optional<QString> run(const QString& exe, const QStringList& args = {},
                           std::chrono::milliseconds limit = 3s,
                           ProcessStarter start = startDirect) {
  return vn::test::await(runForOutput(exe, args, limit, std::move(start)));
}

TEST(RunForOutput, AnswersTheOutputOfAProcessThatExitsWithZero) {
  ScriptDir dir;
  // The text on the error channel must not turn up in the result, while the newline at the end of
  // the output is kept.
  const QString json = dir.write("json", R"(printf '{"v":1,"net":[]}\n'; echo 'noise' >&2)");
  EXPECT_EQ(run(json), QString("{\"v\":1,\"net\":[]}\n"));

  // Malformed UTF-8 is replaced, not fatal.
  const QString bytes = dir.write("bytes", R"(printf 'caf\303\251 \377!')");
  // The valid two-byte é survives, and the single byte 377 becomes the replacement character, with
  // the text around it untouched.
  EXPECT_EQ(run(bytes), QString::fromUtf8("caf\xc3\xa9 \xef\xbf\xbd!"));
}

TEST(RunForOutput, PassesEveryArgumentUnchangedWithoutAShell) {
  ScriptDir dir;
  // Brackets around each argument make an empty one visible as [] and would show a split argument
  // as an extra pair.
  const QString echo = dir.write("echo", R"(for a in "$@"; do printf '[%s]' "$a"; done)");
  const QStringList args{"-Command", "$x = 'a b'; exit $LASTEXITCODE", "; rm -rf nowhere", "",
                         "\"quoted\" `tick` $(whoami)"};
  EXPECT_EQ(run(echo, args),
            QString("[-Command][$x = 'a b'; exit $LASTEXITCODE][; rm -rf nowhere][][\"quoted\" "
                    "`tick` $(whoami)]"));
}

TEST(RunForOutput, GivesNoneForANonZeroExitACrashOrAProgramThatDoesNotStart) {
  ScriptDir dir;
  // Output printed before a failure is dropped, so a caller does not get half an answer.
  EXPECT_EQ(run(dir.write("fails", "printf 'partial'; exit 3")), std::nullopt);
  EXPECT_EQ(run(dir.write("crashes", "printf 'partial'; kill -9 $$")), std::nullopt);
  EXPECT_EQ(run(dir.path("missing")), std::nullopt);
  // Success without output is an empty string that is present, which differs from none.
  EXPECT_EQ(run(dir.write("silent", "exit 0")), QString());
}

TEST(RunForOutput, KillsAProcessThatRunsPastItsLimit) {
  ScriptDir dir;
  // The shell records its process id and then exec replaces it with sleep under the same id, so
  // the id in the file is that of the process to be killed.
  const QString slow = dir.write("slow", R"(echo $$ > "$D/pid"; exec sleep 30)");
  QElapsedTimer elapsed;
  elapsed.start();
  EXPECT_EQ(run(slow, {}, 300ms), std::nullopt);
  EXPECT_LT(elapsed.elapsed(), 2000);
  const pid_t pid = dir.read("pid").trimmed().toInt();
  // An id of zero would make the kill below address the process group of the test itself.
  ASSERT_GT(pid, 0);
  // Killed and reaped once the event loop has seen it end.
  EXPECT_TRUE(QTest::qWaitFor([pid] { return ::kill(pid, 0) != 0; }, 3000));
}

TEST(RunForOutput, RefusesAProcessWhoseOutputIsNotConnected) {
  ScriptDir dir;
  const QString sleeper = dir.write("sleeper", "exec sleep 30");
  qint64 pid = 0;
  // Sends the child's output to that of the test, so there is nothing for runForOutput to collect.
  auto forwarded = [&pid](const QString& exe, const QStringList& args) {
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedOutputChannel);
    process->start(exe, args);
    pid = process->processId();
    return process;
  };
  QElapsedTimer elapsed;
  elapsed.start();
  EXPECT_EQ(run(sleeper, {}, 3s, forwarded), std::nullopt);
  // Well under the 3 s limit, so the process was refused and not timed out.
  EXPECT_LT(elapsed.elapsed(), 1000);
  ASSERT_GT(pid, 0);
  // Refusing also ends the child, which would otherwise sleep on for 30 s.
  EXPECT_TRUE(QTest::qWaitFor([pid] { return ::kill(static_cast<pid_t>(pid), 0) != 0; }, 3000));
}

}  // namespace
}  // namespace vn::firewall

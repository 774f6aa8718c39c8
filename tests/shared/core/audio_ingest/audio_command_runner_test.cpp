// The process runner with real FFmpeg runs: results, time-outs, cancellation
// by predicate and by cancel(), a program that cannot start, and probes
// that run side by side and beside the lease.
#include "shared/core/audio_ingest/audio_command_runner.h"

#include "tests/shared/core/audio_ingest/audio_ingest_fixture.h"

#include "tests/support/wait_until.h"

#include <QCoro/QCoroSignal>

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <memory>
#include <stdexcept>
#include <vector>

#include <pthread.h>
#include <sched.h>

namespace vn::audioingest {
namespace {

using test::AudioIngestFixture;
using test::command;
using vn::test::await;

class AudioCommandRunnerTest : public AudioIngestFixture {};

// Decodes an endless tone: runs until stopped, at the tone's own pace (not
// as fast as it can) so the wait costs no processor time.
const QStringList kEndless{"-v", "error", "-re", "-f", "lavfi", "-i", "sine", "-f", "null", "-"};

TEST_F(AudioCommandRunnerTest, AFinishedRunReportsItsCodeAndLog) {
  AudioCommandRunner runner = realRunner();
  const AudioCommandResult ok = await(runner(command({"-v", "error", "-f", "lavfi", "-i", "sine=duration=0.2", "-f", "null", "-"})));
  EXPECT_TRUE(ok.success);
  EXPECT_EQ(ok.output, "");
  const AudioCommandResult bad = await(runner(command({"-v", "error", "-i", media("none.mp3"), "-f", "null", "-"})));
  EXPECT_FALSE(bad.success);
  EXPECT_TRUE(bad.logs.contains("No such file")) << bad.logs.toStdString();
  const AudioCommandResult probe = await(runner(command({"-v", "error", "-f", "lavfi", "-show_format", "-print_format", "json",
                                                         "sine=duration=0.1"}, true)));
  EXPECT_TRUE(probe.success);
  EXPECT_TRUE(probe.output.contains("\"format\"")) << probe.output.toStdString();
}

TEST_F(AudioCommandRunnerTest, ARunPastItsLimitIsStoppedAndReportedAsATimeOut) {
  FfmpegProcessOptions options;
  options.ffmpegTimeout = std::chrono::milliseconds(300);
  options.probeTimeout = std::chrono::milliseconds(300);
  options.ffprobeProgram = ffmpegProgram(false);  // an endless FFmpeg run stands in for a hung probe
  AudioCommandRunner runner = realRunner(options);
  EXPECT_EQ(errorOf([&] { await(runner(command(kEndless))); }), "Audio normalization timed out.");
  EXPECT_EQ(errorOf([&] { await(runner(command(kEndless, true))); }), "Audio probe timed out.");
  EXPECT_TRUE(lease_->idle());
}

TEST_F(AudioCommandRunnerTest, APredicateTurningTrueCancelsTheRunWithinItsPoll) {
  FfmpegProcessOptions options;
  options.ffprobeProgram = ffmpegProgram(false);  // an endless FFmpeg run stands in for a slow probe
  AudioCommandRunner runner = realRunner(options);
  QElapsedTimer clock;
  clock.start();
  auto token = std::make_shared<AudioIngestCancellationToken>([&clock] { return clock.elapsed() > 200; });
  EXPECT_EQ(errorOf([&] { await(runner(command(kEndless, true, token))); }), "Audio probe was cancelled.");
  EXPECT_LT(clock.elapsed(), 5000);
  EXPECT_TRUE(token->signal().isOpen());
  EXPECT_TRUE(lease_->idle());
}

TEST_F(AudioCommandRunnerTest, CancelEndsTheWaitAtOnceAndTheRunBeforeTheError) {
  AudioCommandRunner runner = realRunner();
  auto token = std::make_shared<AudioIngestCancellationToken>();
  QTimer::singleShot(100, [token] { token->cancel(); });
  EXPECT_EQ(errorOf([&] { await(runner(command(kEndless, false, token))); }), "Audio normalization was cancelled.");
  EXPECT_EQ(errorOf([&] { await(runner(command(kEndless, false, token))); }), "Audio operation was cancelled.");
}

TEST_F(AudioCommandRunnerTest, AProgramThatCannotStartFails) {
  FfmpegProcessOptions options;
  options.ffmpegProgram = at("no-such-ffmpeg");
  AudioCommandRunner runner = realRunner(options);
  EXPECT_TRUE(errorOf([&] { await(runner(command({"-version"}))); }).contains("could not be started"));
  EXPECT_TRUE(lease_->idle());
}

// A probe stand-in that marks its start in the file named first and ends
// once the file named second exists (or after ten seconds).
QString heldProbe(const QString& path) {
  QFile script(path);
  EXPECT_TRUE(script.open(QIODevice::WriteOnly));
  script.write("#!/bin/sh\n: > \"$1\"\ni=0\nwhile [ ! -e \"$2\" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n");
  script.close();
  script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return path;
}

struct Started {
  std::optional<AudioCommandResult> result;
};

std::shared_ptr<Started> startRun(AudioCommandRunner& runner, AudioCommand command) {
  auto started = std::make_shared<Started>();
  QCoro::Task<AudioCommandResult> running = runner(std::move(command));
  QCoro::connect(std::move(running), QCoreApplication::instance(),
                 [started](AudioCommandResult r) { started->result = std::move(r); });
  return started;
}

// The runner over the held probe stand-in, while heavy work holds the
// runner's lease until leaseReleased() lets it go.
class HeldLeaseTest : public AudioCommandRunnerTest {
 protected:
  AudioCommandRunner runnerWhileTheLeaseIsHeld() {
    AudioProcessingLease::Work<int> heavy = [done = heavyDone_](LeaseHold) -> QCoro::Task<int> {
      if (!done->isOpen()) co_await qCoro(done.get(), &async::AsyncGate::done);
      co_return 1;
    };
    QCoro::connect(lease_->run<int>(heavy), QCoreApplication::instance(), [this](int) { heavyEnded_ = true; });
    FfmpegProcessOptions options;
    options.ffprobeProgram = heldProbe(at("held-probe.sh"));
    return realRunner(options);
  }
  // Whether the heavy work was still running, and then ended when let go.
  bool leaseReleased() {
    const bool wasRunning = !heavyEnded_;
    heavyDone_->open();
    return wasRunning && vn::test::waitUntil([this] { return heavyEnded_; }) && lease_->idle();
  }

  std::shared_ptr<async::AsyncGate> heavyDone_ = std::make_shared<async::AsyncGate>();
  bool heavyEnded_ = false;
};

TEST_F(HeldLeaseTest, ProbesRunSideBySideAndBesideWorkThatHoldsTheLease) {
  AudioCommandRunner runner = runnerWhileTheLeaseIsHeld();
  const QString go = at("go");
  // Two probes: a machine of two processors has two probe lanes.
  std::vector<std::shared_ptr<Started>> probes;
  for (int i = 0; i < 2; ++i) probes.push_back(startRun(runner, command({at(QStringLiteral("started-%1").arg(i)), go}, true)));
  EXPECT_TRUE(vn::test::waitUntil([&] { return QFile::exists(at("started-0")) && QFile::exists(at("started-1")); }))
      << "the probes waited for one another or for the lease";
  QFile(go).open(QIODevice::WriteOnly);
  EXPECT_TRUE(vn::test::waitUntil([&] { return probes[0]->result && probes[1]->result; }));
  for (const auto& probe : probes) EXPECT_TRUE(probe->result && probe->result->success);
  EXPECT_TRUE(leaseReleased());
}

QCoro::Task<int> probeHolding(AudioCommandRunner runner, AudioCommand probe, LeaseHold hold,
                              std::optional<AudioCommandResult>* result) {
  probe.hold = std::move(hold);
  QCoro::Task<AudioCommandResult> running = runner(std::move(probe));
  *result = co_await std::move(running);
  co_return 1;
}

// The hold of another lease proves nothing to this runner: its probe runs in
// a probe lane, not queued behind the work that holds the runner's lease.
TEST_F(HeldLeaseTest, AProbeWithTheHoldOfAnotherLeaseRunsInAProbeLane) {
  AudioCommandRunner runner = runnerWhileTheLeaseIsHeld();
  auto other = std::make_shared<AudioProcessingLease>();
  std::optional<AudioCommandResult> result;
  AudioProcessingLease::Work<int> asking = [this, runner, &result](LeaseHold hold) {
    return probeHolding(runner, command({at("started"), at("go")}, true), std::move(hold), &result);
  };
  bool askingEnded = false;
  QCoro::connect(other->run<int>(asking), QCoreApplication::instance(), [&askingEnded](int) { askingEnded = true; });
  EXPECT_TRUE(vn::test::waitUntil([&] { return QFile::exists(at("started")); }))
      << "the probe waited for the runner's lease";
  QFile(at("go")).open(QIODevice::WriteOnly);
  EXPECT_TRUE(vn::test::waitUntil([&] { return askingEnded; }));
  EXPECT_TRUE(result && result->success);
  EXPECT_TRUE(other->idle());
  EXPECT_TRUE(leaseReleased());
}

// Real FFmpeg runs in a lease it is given; a runner or service that would
// make one up is refused.
TEST_F(AudioCommandRunnerTest, TheRealRunnerNeedsTheLeaseItRunsIn) {
  EXPECT_THROW(ffmpegProcessRunner(nullptr), std::invalid_argument);
  EXPECT_THROW(AudioIngestService(AudioIngestService::Options{}), std::invalid_argument);
  EXPECT_NO_THROW(AudioIngestService(test::withRunner(test::cannedRunner({true, "{}", ""}))));
}

// The processors a process may run on, from its status file.
QString allowedCpusOf(const QString& status) {
  for (const QString& line : status.split(QLatin1Char('\n'))) {
    if (line.startsWith(QStringLiteral("Cpus_allowed_list:"))) return line.mid(18).trimmed();
  }
  return {};
}

// Starting a child forks this program and waits for the child's program to
// run, which held the main thread tens of milliseconds a time while a review
// probed its files. A child takes the processor affinity of the thread that
// started it, so the main thread alone held to one processor shows whether
// that thread started it.
TEST_F(AudioCommandRunnerTest, ChildrenAreStartedOffTheMainThread) {
  cpu_set_t all;
  ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof all, &all), 0);
  if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "one processor: every thread runs on it";
  QFile script(at("status-probe.sh"));
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write("#!/bin/sh\ncat /proc/self/status\n");
  script.close();
  script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  FfmpegProcessOptions options;
  options.ffprobeProgram = script.fileName();
  AudioCommandRunner runner = realRunner(options);
  const AudioCommandResult before = await(runner(command({}, true)));
  ASSERT_TRUE(before.success) << before.logs.toStdString();
  const QString free = allowedCpusOf(before.output);

  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);
  const AudioCommandResult during = await(runner(command({}, true)));
  pthread_setaffinity_np(pthread_self(), sizeof all, &all);
  ASSERT_TRUE(during.success) << during.logs.toStdString();
  EXPECT_EQ(allowedCpusOf(during.output), free) << "the main thread started the child";
  EXPECT_NE(allowedCpusOf(during.output), QString::number(first));
}

}  // namespace
}  // namespace vn::audioingest

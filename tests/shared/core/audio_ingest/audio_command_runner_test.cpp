// The process runner with real FFmpeg runs: results, time-outs, cancellation
// by predicate and by cancel(), and a program that cannot start.
#include "shared/core/audio_ingest/audio_command_runner.h"

#include "tests/shared/core/audio_ingest/audio_ingest_fixture.h"

#include <QElapsedTimer>
#include <QTimer>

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
  AudioCommandRunner runner = ffmpegProcessRunner();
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
  AudioCommandRunner runner = ffmpegProcessRunner(options);
  EXPECT_EQ(errorOf([&] { await(runner(command(kEndless))); }), "Audio normalization timed out.");
  EXPECT_EQ(errorOf([&] { await(runner(command(kEndless, true))); }), "Audio probe timed out.");
  EXPECT_TRUE(AudioProcessingLease::idle());
}

TEST_F(AudioCommandRunnerTest, APredicateTurningTrueCancelsTheRunWithinItsPoll) {
  FfmpegProcessOptions options;
  options.ffprobeProgram = ffmpegProgram(false);  // an endless FFmpeg run stands in for a slow probe
  AudioCommandRunner runner = ffmpegProcessRunner(options);
  QElapsedTimer clock;
  clock.start();
  auto token = std::make_shared<AudioIngestCancellationToken>([&clock] { return clock.elapsed() > 200; });
  EXPECT_EQ(errorOf([&] { await(runner(command(kEndless, true, token))); }), "Audio probe was cancelled.");
  EXPECT_LT(clock.elapsed(), 5000);
  EXPECT_TRUE(token->signal().isOpen());
  EXPECT_TRUE(AudioProcessingLease::idle());
}

TEST_F(AudioCommandRunnerTest, CancelEndsTheWaitAtOnceAndTheRunBeforeTheError) {
  AudioCommandRunner runner = ffmpegProcessRunner();
  auto token = std::make_shared<AudioIngestCancellationToken>();
  QTimer::singleShot(100, [token] { token->cancel(); });
  EXPECT_EQ(errorOf([&] { await(runner(command(kEndless, false, token))); }), "Audio normalization was cancelled.");
  EXPECT_EQ(errorOf([&] { await(runner(command(kEndless, false, token))); }), "Audio operation was cancelled.");
}

TEST_F(AudioCommandRunnerTest, AProgramThatCannotStartFails) {
  FfmpegProcessOptions options;
  options.ffmpegProgram = at("no-such-ffmpeg");
  AudioCommandRunner runner = ffmpegProcessRunner(options);
  EXPECT_TRUE(errorOf([&] { await(runner(command({"-version"}))); }).contains("could not be started"));
  EXPECT_TRUE(AudioProcessingLease::idle());
}

}  // namespace
}  // namespace vn::audioingest

// The audio decoder over real FFmpeg on generated tones: window lengths,
// argument checks, failing inputs, the whole-file cache and its sharing,
// cancellation and time-outs on an input that never delivers (a FIFO with no
// writer), and the sweep of leftover cache files.
#include "shared/core/whisper/decoder/audio_decoder.h"

#include "shared/core/ingest/ingest_exceptions.h"
#include "shared/core/storage/app_paths.h"
#include "tests/support/audio/audio_fixtures.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/fixed_paths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>

namespace vn::whisperdecoder {
namespace {

using vn::test::await;

// Real FFmpeg that counts its runs.
struct CountingRunner {
  // Takes the lease by value and moves it on, so `real` is an ordinary FFmpeg runner bound to the
  // test's lease; `runner()` only wraps it.
  explicit CountingRunner(std::shared_ptr<audioingest::AudioProcessingLease> lease,
                          audioingest::FfmpegProcessOptions options = {})
      : real(audioingest::ffmpegProcessRunner(std::move(lease), options)) {}
  // The returned function points back to this object, so the counter must outlive every decoder
  // that holds it. The tests declare the counter before the decoder, which is therefore destroyed
  // first.
  audioingest::AudioCommandRunner runner() {
    return [this](audioingest::AudioCommand command) {
      // Counted before FFmpeg starts, so a run that fails counts too; the failed-decode test
      // relies on that.
      ++runs;
      // Read here because the next line moves the command away. Only the latest run's flag is
      // kept.
      lastNoTimeLimit = command.noTimeLimit;
      return real(std::move(command));
    };
  }
  audioingest::AudioCommandRunner real;
  int runs = 0;
  bool lastNoTimeLimit = false;
};

// A runner that writes `bytes` to the output path and reports success.
audioingest::AudioCommandRunner writingRunner(QByteArray bytes) {
  // The body never awaits and QCoro tasks start eagerly, so it has finished when the call returns
  // and reads the captured `bytes` while the lambda is still alive.
  return [bytes](audioingest::AudioCommand command) -> QCoro::Task<audioingest::AudioCommandResult> {
    // Both argument lists the decoder builds end with the output path, as the shape test at the
    // end pins down; this runner depends on that order.
    QFile out(command.arguments.last());
    if (out.open(QIODevice::WriteOnly)) out.write(bytes);
    co_return audioingest::AudioCommandResult{true, {}, {}, 0};
  };
}

// What one decode ended with: its chunk, or its failure's text.
struct Outcome {
  DecodedAudioChunk chunk;
  // Empty after a success; after a failure `chunk` keeps its default value instead.
  QString failure;
};

// Turning the failure into a value lets a caller await two decodes in turn and see both endings,
// where an exception from the first would skip the second. Exceptions of other types still pass
// through.
QCoro::Task<Outcome> outcomeOf(QCoro::Task<DecodedAudioChunk> task) {
  Outcome outcome;
  try {
    outcome.chunk = co_await std::move(task);
  } catch (const ingest::AudioDecodeException& e) {
    outcome.failure = e.message();
  }
  co_return outcome;
}

// A coroutine's parameters live in its frame, so the input and the hold are taken by value to last
// across the awaits. The decoder comes as a pointer and must outlive the task.
QCoro::Task<std::pair<Outcome, Outcome>> bothWithHold(AudioDecoder* decoder, QString input, qint64 firstStart,
                                                      qint64 secondStart, qint64 durationMs,
                                                      audioingest::LeaseHold hold) {
  QCoro::Task<Outcome> first = outcomeOf(decoder->decodeChunkWithTiming(input, firstStart, durationMs, {}, hold));
  // Started before the first task is awaited. Awaiting the first one earlier would let its decode
  // finish, and the second request would then find a filled cache instead of joining a running
  // decode.
  QCoro::Task<Outcome> second = outcomeOf(decoder->decodeChunkWithTiming(input, secondStart, durationMs, {}, hold));
  std::pair<Outcome, Outcome> both;
  both.first = co_await std::move(first);
  both.second = co_await std::move(second);
  co_return both;
}

// Two windows of one input asked at once inside one hold of the decoder's
// lease, as the book run asks them.
std::pair<Outcome, Outcome> twoAtOnce(audioingest::AudioProcessingLease& lease, AudioDecoder& decoder,
                                      const QString& input, qint64 firstStart, qint64 secondStart, qint64 durationMs) {
  // This lambda is not a coroutine itself: it passes its captures as arguments to `bothWithHold`,
  // whose frame copies them, so nothing depends on how long the lambda lives.
  audioingest::AudioProcessingLease::Work<std::pair<Outcome, Outcome>> work =
      [&decoder, input, firstStart, secondStart, durationMs](audioingest::LeaseHold hold) {
        return bothWithHold(&decoder, input, firstStart, secondStart, durationMs, std::move(hold));
      };
  // Blocks until both windows have ended, which keeps the captured decoder reference valid
  // throughout.
  return await(lease.run<std::pair<Outcome, Outcome>>(std::move(work)));
}

class AudioDecoderTest : public ::testing::Test {
 protected:
  // Three seconds at 16 samples a millisecond make 48000 samples; the sizes expected below follow
  // from that.
  void SetUp() override { vn::test::makeSineFile(tone(), 3000); }
  QString tone() const { return dir.filePath(QStringLiteral("tone.wav")); }
  // Opening a FIFO for reading blocks until a writer opens it, so FFmpeg hangs before it reads a
  // byte. A second call finds the FIFO already there and returns the same path, as the cancel
  // test's loop does.
  QString fifo() const {
    const QString path = dir.filePath(QStringLiteral("never.wav"));
    ::mkfifo(QFile::encodeName(path).constData(), 0600);
    return path;
  }
  // Gives "(none)" when the decode succeeds, so a comparison with an expected message also fails
  // on an unexpected success. Only decode exceptions are caught; others end the test.
  static QString failure(QCoro::Task<DecodedAudioChunk> task) {
    try {
      await(std::move(task));
    } catch (const ingest::AudioDecodeException& e) {
      return e.message();
    }
    return QStringLiteral("(none)");
  }
  // An empty `input` stands for the generated tone, and the decode runs on the fixture's
  // per-window decoder.
  QString failure(qint64 start, qint64 duration, const QString& input = {}) {
    return failure(decoder.decodeChunkWithTiming(input.isEmpty() ? tone() : input, start, duration));
  }
  // Lists files only, so a folder inside the decode folder does not show up here; the sweep test
  // therefore reads the folder with its own filter.
  QStringList rawFiles() const { return QDir(AudioDecoder::decodeFolder(*paths_)).entryList(QDir::Files); }
  // A decoder over the test's data folder, in the test's lease.
  AudioDecoder::Options decoderOptions(bool wholeFile, audioingest::AudioCommandRunner runner = {}) const {
    return AudioDecoder::Options{wholeFile, std::move(runner), paths_, lease_};
  }

  QTemporaryDir dir;
  // Order matters from here on: the paths need `dir`, and `decoder` is built from `paths_` and
  // `lease_`, so both must be declared above it.
  std::shared_ptr<storage::AppPaths> paths_ = vn::test::pathsIn(dir.filePath(QStringLiteral("support")));
  std::shared_ptr<audioingest::AudioProcessingLease> lease_ = std::make_shared<audioingest::AudioProcessingLease>();
  AudioDecoder decoder{decoderOptions(false)};
};

TEST_F(AudioDecoderTest, AWindowGivesSixteenSamplesAMillisecond) {
  // 1500 ms times 16 is 24000 samples.
  EXPECT_EQ(await(decoder.decodeChunk(tone(), 1000, 1500)).size(), 24000u);
  const DecodedAudioChunk tail = await(decoder.decodeChunkWithTiming(tone(), 2500, 1000));
  // The window runs from 2500 to 3500 ms but the tone ends at 3000, which leaves about 500 ms, or
  // 8000 samples. The upper bound is the full window asked for, the lower one allows some slack at
  // the cut.
  EXPECT_LE(tail.samples.size(), 16000u);
  EXPECT_GE(tail.samples.size(), 7000u);
  // The duration is worked out from the samples that came back, not from the 1000 ms asked for.
  EXPECT_EQ(tail.durationMs, DecodedAudioChunk::durationOf(tail.samples.size()));
  EXPECT_TRUE(await(decoder.decodeChunk(tone(), 5000, 1000)).empty());  // past the end: empty output
  EXPECT_TRUE(rawFiles().isEmpty());
}

TEST_F(AudioDecoderTest, BadArgumentsAndInputsFail) {
  EXPECT_EQ(failure(-1, 1000), QStringLiteral("Decode start cannot be negative."));
  EXPECT_EQ(failure(0, 0), QStringLiteral("Decode duration must be positive."));
  // Only the start is compared, because the rest is FFmpeg's own error text.
  EXPECT_TRUE(failure(0, 1000, dir.filePath(QStringLiteral("missing.wav"))).startsWith(QLatin1String("ffmpeg decode failed (rc=1):\n")));
  EXPECT_TRUE(rawFiles().isEmpty());
}

TEST_F(AudioDecoderTest, OutputThatIsNotWholeFloatsOrIsEmpty) {
  // Ten bytes are two and a half 32-bit floats, so they cannot be split into whole samples.
  AudioDecoder tenBytes(decoderOptions(false, writingRunner(QByteArray(10, '\0'))));
  EXPECT_EQ(failure(tenBytes.decodeChunkWithTiming(tone(), 0, 1000)), QStringLiteral("FFmpeg returned invalid PCM output."));
  AudioDecoder empty(decoderOptions(false, writingRunner({})));
  const DecodedAudioChunk none = await(empty.decodeChunkWithTiming(tone(), 0, 1000));
  EXPECT_TRUE(none.samples.empty());
  EXPECT_EQ(none.durationMs, 0);
  // The same empty output is an ordinary answer for one window, which may lie past the end, but a
  // failure for a whole file.
  AudioDecoder wholeEmpty(decoderOptions(true, writingRunner({})));
  EXPECT_EQ(failure(wholeEmpty.decodeChunkWithTiming(tone(), 0, 1000)), QStringLiteral("FFmpeg returned no PCM output."));
  EXPECT_TRUE(rawFiles().isEmpty());
}

TEST_F(AudioDecoderTest, WholeFileModeDecodesEachInputOnceAndSlicesIt) {
  CountingRunner counting{lease_};
  AudioDecoder whole(decoderOptions(true, counting.runner()));
  // Two windows asked before the first decode ends share its run.
  const auto [first, second] = twoAtOnce(*lease_, whole, tone(), 1000, 2000, 1500);
  EXPECT_EQ(counting.runs, 1);
  EXPECT_EQ(first.chunk.samples.size(), 24000u);
  EXPECT_EQ(second.chunk.samples.size(), 16000u);  // the end of the audio: fewer, not padded
  const DecodedAudioChunk a = await(whole.decodeChunkWithTiming(tone(), 1000, 1500));
  // The window is far longer than the audio and is cut at its end: 3000 ms, 48000 samples.
  const DecodedAudioChunk b = await(whole.decodeChunkWithTiming(tone(), 0, 30000));
  // The whole-file command asks for no time limit.
  EXPECT_TRUE(counting.lastNoTimeLimit);
  EXPECT_EQ(a.samples.size(), 24000u);
  EXPECT_EQ(a.durationMs, 1500);
  EXPECT_EQ(b.samples.size(), 48000u);
  EXPECT_EQ(b.durationMs, 3000);
  // A start exactly at the end and one well past it both give an empty chunk, not a failure.
  EXPECT_TRUE(await(whole.decodeChunkWithTiming(tone(), 3000, 1000)).samples.empty());
  EXPECT_TRUE(await(whole.decodeChunkWithTiming(tone(), 9000, 1000)).samples.empty());
  // Cached 16-bit samples agree with the per-window floats.
  const std::vector<float> floats = await(decoder.decodeChunk(tone(), 1000, 1500));
  ASSERT_EQ(floats.size(), a.samples.size());
  // Every 997th sample is enough: 25 comparisons over 24000 samples. The tolerance is about 33
  // steps of a 16-bit sample, far more than rounding alone needs.
  for (size_t i = 0; i < floats.size(); i += 997) EXPECT_NEAR(floats[i], a.samples[i], 1e-3);
  // Still one run: the float decode above used the fixture's decoder, which does not pass through
  // this counter.
  EXPECT_EQ(counting.runs, 1);

  ASSERT_EQ(rawFiles().size(), 1);
  EXPECT_TRUE(rawFiles().first().startsWith(QLatin1String("varnolet_pcm_")));
  EXPECT_TRUE(rawFiles().first().endsWith(QLatin1String(".s16le")));
  await(whole.release(tone()));
  EXPECT_TRUE(rawFiles().isEmpty());
  await(whole.release(tone()));  // nothing left to release
  // Release dropped the cached entry along with its file, so this request has to run FFmpeg again.
  await(whole.decodeChunkWithTiming(tone(), 0, 100));
  EXPECT_EQ(counting.runs, 2);
  await(whole.dispose());
  EXPECT_TRUE(rawFiles().isEmpty());
}

TEST_F(AudioDecoderTest, AFailedWholeFileDecodeLeavesNoEntryAndNoFile) {
  CountingRunner counting{lease_};
  AudioDecoder whole(decoderOptions(true, counting.runner()));
  const QString missing = dir.filePath(QStringLiteral("missing.wav"));
  const auto [first, second] = twoAtOnce(*lease_, whole, missing, 0, 1000, 1000);
  EXPECT_TRUE(first.failure.startsWith(QLatin1String("ffmpeg full decode failed (rc=1):\n")));
  EXPECT_TRUE(second.failure.startsWith(QLatin1String("ffmpeg full decode failed (rc=1):\n")));
  // Both requests waited on one run and both received its failure.
  EXPECT_EQ(counting.runs, 1);
  EXPECT_TRUE(rawFiles().isEmpty());
  EXPECT_NE(failure(whole.decodeChunkWithTiming(missing, 0, 1000)), QStringLiteral("(none)"));
  EXPECT_EQ(counting.runs, 2);  // decoded again after the failure
}

TEST_F(AudioDecoderTest, ACancelWhileFfmpegRunsEndsItAsACancelledDecode) {
  audioingest::FfmpegProcessOptions options;
  options.terminateGrace = std::chrono::milliseconds(200);  // FFmpeg blocked opening a FIFO ignores SIGTERM
  for (const bool wholeFile : {false, true}) {
    SCOPED_TRACE(wholeFile);
    AudioDecoder blocked(decoderOptions(wholeFile, audioingest::ffmpegProcessRunner(lease_, options)));
    // Declared inside the loop so that each mode starts counting from zero.
    int asked = 0;
    // True from the watcher's second poll on: FFmpeg is running by then.
    CancellationTest cancelled = [&asked] { return ++asked > 3; };
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(failure(blocked.decodeChunkWithTiming(fifo(), 0, 1000, cancelled)), QStringLiteral("Audio decode was cancelled."));
    // The FIFO never delivers, so only the cancel can end the decode; the bound leaves room for
    // the 200 ms grace before FFmpeg is killed.
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_TRUE(rawFiles().isEmpty());
  }
  int asked = 0;
  // True from the first question on, so even a readable input ends as cancelled.
  EXPECT_EQ(failure(decoder.decodeChunkWithTiming(tone(), 0, 1000, [&asked] { return ++asked > 0; })),
            QStringLiteral("Audio decode was cancelled."));
}

TEST_F(AudioDecoderTest, ADecoderNeedsTheLeaseItDecodesIn) {
  AudioDecoder::Options options = decoderOptions(false);
  // Everything else in the options stays valid, so the exception can only come from the absent
  // lease.
  options.lease.reset();
  EXPECT_THROW(AudioDecoder{std::move(options)}, std::invalid_argument);
}

TEST_F(AudioDecoderTest, AWindowPastItsTimeLimitTimesOut) {
  audioingest::FfmpegProcessOptions options;
  options.ffmpegTimeout = std::chrono::milliseconds(300);
  options.terminateGrace = std::chrono::milliseconds(200);
  AudioDecoder slow(decoderOptions(false, audioingest::ffmpegProcessRunner(lease_, options)));
  // No cancellation is passed, so the 300 ms limit is what ends this decode, and its message
  // differs from the cancelled one.
  EXPECT_EQ(failure(slow.decodeChunkWithTiming(fifo(), 0, 1000)), QStringLiteral("FFmpeg decode timed out."));
  EXPECT_TRUE(rawFiles().isEmpty());
}

// Same private temporary folder, another documents root: another instance.
class OtherRoot : public vn::test::FixedPaths {
 public:
  OtherRoot(QString support, QString temp) : FixedPaths(std::move(support)), temp_(std::move(temp)) {}
  QString temporary() const override { return temp_; }

 private:
  QString temp_;
};

TEST_F(AudioDecoderTest, TheSweepTakesOnlyThisRootsCacheFiles) {
  const QString mine = AudioDecoder::decodeFolder(*paths_);
  // The first two names are cache files the sweep removes; the other two must survive it.
  for (const char* name : {"varnolet_pcm_1.s16le", "pcm_full_2.s16le", "pcm_3.f32le", "notes.txt"}) {
    QFile file(mine + QLatin1Char('/') + QLatin1String(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  // A folder whose name starts like a cache file must stay as well.
  ASSERT_TRUE(QDir(mine).mkdir(QStringLiteral("varnolet_pcm_folder")));
  const QString sharedTemp = paths_->source()->temporary();
  const storage::AppPaths other(std::make_shared<OtherRoot>(dir.filePath(QStringLiteral("other")), sharedTemp));
  const QString theirs = AudioDecoder::decodeFolder(other);
  // Without this the check on the live file would prove nothing: the two roots share a temporary
  // folder, and only separate decode folders keep the sweep away from the other's files.
  ASSERT_NE(theirs, mine);
  QFile live(theirs + QStringLiteral("/varnolet_pcm_9.s16le"));
  ASSERT_TRUE(live.open(QIODevice::WriteOnly));

  EXPECT_EQ(await(AudioDecoder::cleanupStaleTempFiles(paths_)), 2);
  EXPECT_EQ(QDir(mine).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            (QStringList{QStringLiteral("notes.txt"), QStringLiteral("pcm_3.f32le"), QStringLiteral("varnolet_pcm_folder")}));
  EXPECT_TRUE(QFile::exists(live.fileName()));
  EXPECT_EQ(await(AudioDecoder::cleanupStaleTempFiles(paths_)), 0);
  struct stat status {};
  ASSERT_EQ(::stat(QFile::encodeName(mine).constData(), &status), 0);
  // The mask drops the file type bits; what remains must give access to the owner alone.
  EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST(AudioDecoderShapeTest, ArgumentsInputsAndDurations) {
  // `-ss` and `-t` stand after `-i`, which makes them output options to FFmpeg. Milliseconds
  // become seconds with three decimals: 12500 gives 12.500.
  EXPECT_EQ(AudioDecoder::windowArguments(QStringLiteral("in"), 12500, 20000, QStringLiteral("out")).join(' '),
            QStringLiteral("-y -i in -ss 12.500 -t 20.000 -map 0:a:0 -vn -sn -dn -ac 1 -ar 16000 -c:a pcm_f32le -f "
                           "f32le out"));
  EXPECT_EQ(AudioDecoder::wholeFileArguments(QStringLiteral("in"), QStringLiteral("out")).join(' '),
            QStringLiteral("-y -i in -map 0:a:0 -vn -sn -dn -ac 1 -ar 16000 -c:a pcm_s16le -f s16le out"));
  // One millisecond holds 16 samples, so 20 are cut to 16, while the 10 below stay 10 and are not
  // padded.
  EXPECT_EQ(AudioDecoder::normalizeChunkSamples(std::vector<float>(20, 0.f), 1).size(), 16u);
  EXPECT_EQ(AudioDecoder::normalizeChunkSamples(std::vector<float>(10, 0.f), 1).size(), 10u);
  EXPECT_THROW(AudioDecoder::normalizeChunkSamples({}, 1), ingest::AudioDecodeException);
  EXPECT_THROW(AudioDecoder::normalizeChunkSamples({1.f}, 0), ingest::AudioDecodeException);
  // Rounds to the nearest millisecond with halves going up: 500 / 16 is 31.25 and gives 31, 8 / 16
  // is 0.5 and gives 1, 7 / 16 is below half and gives 0.
  const std::pair<std::size_t, qint64> durations[] = {{480000, 30000}, {500, 31}, {8, 1}, {7, 0}, {0, 0}, {16, 1}};
  for (const auto& [count, ms] : durations) EXPECT_EQ(DecodedAudioChunk::durationOf(count), ms) << count;

  QTemporaryDir dir;
  const QString odd = QStringLiteral("http:tone.wav");  // a name FFmpeg would read as a protocol
  QFile file(dir.filePath(odd));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  const QString previous = QDir::currentPath();
  // The relative name is resolved against the current folder, which belongs to the whole process,
  // so it is put back right after the check.
  QDir::setCurrent(dir.path());
  EXPECT_EQ(AudioDecoder::ffmpegInput(odd), dir.filePath(odd));
  QDir::setCurrent(previous);
  EXPECT_EQ(AudioDecoder::ffmpegInput(QStringLiteral("https://host/a.mp3")), QStringLiteral("https://host/a.mp3"));
}

}  // namespace
}  // namespace vn::whisperdecoder

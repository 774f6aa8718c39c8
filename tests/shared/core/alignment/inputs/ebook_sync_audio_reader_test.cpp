// Reading windows of a source: the length checks, failed decodes, and the
// sequential reader's blocks.
#include "shared/core/alignment/inputs/ebook_sync_audio_reader.h"
#include "shared/core/alignment/inputs/ebook_sync_pipeline_exception.h"
#include "tests/support/await_task.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vn::alignmentinputs {
namespace {

using vn::test::await;

EbookSyncSource sourceOf(qint64 durationMs) {
  EbookSyncSource source;
  source.audioPath = QStringLiteral("a.wav");
  source.durationMs = durationMs;
  return source;
}

// A decode that answers `shortBy` samples fewer than asked.
EbookSyncDecode answering(qint64 shortBy) {
  // Audio is counted at 16 samples per millisecond. A negative shortBy returns more than asked,
  // and the lower bound of zero keeps the size from wrapping. The coroutine reads shortBy through
  // the lambda object, which therefore has to outlive the task.
  return [shortBy](QString, qint64, qint64 durationMs) -> QCoro::Task<std::vector<float>> {
    co_return std::vector<float>(static_cast<size_t>(std::max<qint64>(durationMs * 16 - shortBy, 0)), 0.f);
  };
}

// Gives "code|message" for a pipeline failure and an empty string on success; other exceptions
// pass through and fail the test.
QString failureOf(QCoro::Task<std::vector<float>> task) {
  try {
    await(std::move(task));
  } catch (const EbookSyncPipelineException& e) {
    return e.code() + QLatin1Char('|') + e.message();
  }
  return QString();
}

TEST(EbookSyncWindowTest, SampleCountsWithinOneHundredMillisecondsAreAccepted) {
  // 1000 ms are 16000 samples and the tolerance of 100 ms is 1600, so a shortage of 1599 passes
  // and one of 1601 below does not.
  EXPECT_EQ(await(readEbookSyncWindow(sourceOf(60000), 0, 1000, answering(1599), nullptr)).size(), 16000u - 1599u);
  EXPECT_EQ(await(readEbookSyncWindow(sourceOf(60000), 0, 1000, answering(0), nullptr)).size(), 16000u);
  const QString incomplete = QStringLiteral("audio_decode_failed|Audio chunk could not be decoded completely.");
  EXPECT_EQ(failureOf(readEbookSyncWindow(sourceOf(60000), 0, 1000, answering(1601), nullptr)), incomplete);
  // The tolerance works in one direction only: a single sample too many is refused.
  EXPECT_EQ(failureOf(readEbookSyncWindow(sourceOf(60000), 0, 1000, answering(-1), nullptr)), incomplete);
  // 50 ms are 800 samples, so this decode returns nothing. The shortage is within 1600, yet an
  // empty result still fails.
  EXPECT_EQ(failureOf(readEbookSyncWindow(sourceOf(60000), 0, 50, answering(800), nullptr)), incomplete);
}

TEST(EbookSyncWindowTest, UnboundedWindowsAndFailedDecodes) {
  // The 90 s source is long enough for both, so the window length itself is refused, and with a
  // logic_error rather than a pipeline failure.
  for (const qint64 d : {qint64{0}, qint64{60501}}) {
    EXPECT_THROW(await(readEbookSyncWindow(sourceOf(90000), 0, d, answering(0), nullptr)), std::logic_error) << d;
  }
  const EbookSyncDecode broken = [](QString, qint64, qint64) -> QCoro::Task<std::vector<float>> {
    throw std::runtime_error("ffmpeg exploded");
    // Never reached, but the co_return makes the lambda a coroutine, so the exception surfaces
    // when the task is awaited and not at the call.
    co_return std::vector<float>{};
  };
  EXPECT_EQ(failureOf(readEbookSyncWindow(sourceOf(60000), 0, 1000, broken, nullptr)),
            QStringLiteral("audio_decode_failed|Audio chunk could not be decoded."));
  EbookSyncSource withId = sourceOf(60000);
  // The decode would deliver every sample; the source id combined with the null last argument is
  // what makes the read fail.
  withId.sourceId = QStringLiteral("s");
  EXPECT_EQ(failureOf(readEbookSyncWindow(withId, 0, 1000, answering(0), nullptr)),
            QStringLiteral("audio_decode_failed|Audio chunk could not be decoded."));
}

TEST(EbookSyncWindowTest, TheDecodeGetsTheFileOffset) {
  // A value no decode is asked for, so an unchanged -1 would show that the decode never ran.
  qint64 seenStart = -1;
  EbookSyncSource source = sourceOf(30000);
  source.fileOffsetMs = 60000;
  const EbookSyncDecode recording = [&seenStart](QString, qint64 startMs, qint64 d) -> QCoro::Task<std::vector<float>> {
    seenStart = startMs;
    co_return std::vector<float>(static_cast<size_t>(d * 16), 0.f);
  };
  await(readEbookSyncWindow(source, 500, 1000, recording, nullptr));
  // The start is relative to the source: 60000 + 500.
  EXPECT_EQ(seenStart, 60500);
}

struct Block {
  qint64 startMs;
  qint64 durationMs;
};

// Each sample holds its own millisecond on the source, so a view shows where it came from.
class SequentialReaderTest : public ::testing::Test {
 protected:
  // The lambda uses blocks and shortBlockBy, which are declared after the reader and so
  // constructed later. That works because it runs only during a read, not while the reader is
  // being built.
  SequentialPcmReader reader{[this](EbookSyncSource, qint64 startMs, qint64 durationMs) -> QCoro::Task<std::vector<float>> {
    blocks.push_back({startMs, durationMs});
    const qint64 n = std::max<qint64>(durationMs - shortBlockBy, 0) * 16;
    std::vector<float> samples(static_cast<size_t>(n));
    // The integer division gives 16 neighbouring samples the same millisecond. A float holds whole
    // numbers of this size exactly, so the tests can compare with ==.
    for (qint64 i = 0; i < n; ++i) samples[static_cast<size_t>(i)] = static_cast<float>(startMs + i / 16);
    co_return samples;
  }};
  std::vector<Block> blocks;
  qint64 shortBlockBy = 0;
};

TEST_F(SequentialReaderTest, ABookOfFortyFiveSecondsIsDecodedOnce) {
  const EbookSyncSource source = sourceOf(45000);
  // Neighbouring windows overlap by one second, and the last ends exactly at 45000.
  const std::pair<qint64, qint64> windows[] = {{0, 20500}, {19500, 21000}, {39500, 5500}};
  for (const auto& [start, duration] : windows) {
    // A span owns no samples, so it is examined before the next read can replace the block behind
    // it.
    const std::span<const float> view = await(reader.read(source, start, duration));
    ASSERT_EQ(view.size(), static_cast<size_t>(duration * 16));
    EXPECT_EQ(view.front(), static_cast<float>(start));
    EXPECT_EQ(view.back(), static_cast<float>(start + duration - 1));
  }
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].startMs, 0);
  EXPECT_EQ(blocks[0].durationMs, 45000);
}

TEST_F(SequentialReaderTest, AWindowPastTheBlockDecodesANewOne) {
  const EbookSyncSource source = sourceOf(200000);
  await(reader.read(source, 0, 20500));
  await(reader.read(source, 19500, 21000));
  EXPECT_EQ(blocks.size(), 1u);
  // The first read asked for 20500 ms but decoded 60500, which also covers the second window,
  // ending at 40500.
  EXPECT_EQ(blocks[0].durationMs, 60500);
  // This window ends at 80500, past the block. The new block starts at the window's own start, so
  // the second from 59500 to 60500 is decoded twice and the view stays contiguous.
  const std::span<const float> view = await(reader.read(source, 59500, 21000));
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[1].startMs, 59500);
  EXPECT_EQ(view.front(), 59500.f);
}

TEST_F(SequentialReaderTest, AShortBlockAtTheEndFails) {
  // 10 ms is well under the 100 ms a single window read tolerates, but the reader must serve the
  // full interval and fails instead of returning a shorter view.
  shortBlockBy = 10;
  try {
    await(reader.read(sourceOf(45000), 39500, 5500));
    ADD_FAILURE() << "served";
  } catch (const EbookSyncPipelineException& e) {
    EXPECT_EQ(e.code(), QStringLiteral("audio_decode_failed"));
    EXPECT_EQ(e.message(), QStringLiteral("Audio decode cache did not contain the requested interval."));
  }
}

}  // namespace
}  // namespace vn::alignmentinputs

// The audio decoder over real FFmpeg on a generated tone: window lengths,
// argument checks, a failing input, and the argument list.
#include "shared/core/whisper/decoder/audio_decoder.h"

#include "shared/core/ingest/ingest_exceptions.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/path_source.h"
#include "tests/support/audio/audio_fixtures.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/fixed_paths.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vn::whisperdecoder {
namespace {

using vn::test::await;

class AudioDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    storage::setCurrentPathSource(std::make_shared<vn::test::FixedPaths>(dir.filePath(QStringLiteral("support"))));
    vn::test::makeSineFile(tone(), 3000);
  }
  void TearDown() override { storage::setCurrentPathSource(std::make_shared<storage::PlatformPaths>()); }
  QString tone() const { return dir.filePath(QStringLiteral("tone.wav")); }
  QString failure(qint64 start, qint64 duration, const QString& input = {}) {
    try {
      await(decoder.decodeChunk(input.isEmpty() ? tone() : input, start, duration));
    } catch (const ingest::AudioDecodeException& e) {
      return e.message();
    }
    return QStringLiteral("(none)");
  }

  QTemporaryDir dir;
  AudioDecoder decoder;
};

TEST_F(AudioDecoderTest, AWindowGivesSixteenSamplesAMillisecond) {
  EXPECT_EQ(await(decoder.decodeChunk(tone(), 1000, 1500)).size(), 24000u);
  const std::vector<float> tail = await(decoder.decodeChunk(tone(), 2500, 1000));
  EXPECT_LE(tail.size(), 16000u);
  EXPECT_GE(tail.size(), 7000u);
  EXPECT_TRUE(await(decoder.decodeChunk(tone(), 5000, 1000)).empty());  // past the end: empty output
  EXPECT_TRUE(QDir(storage::AppPaths::privateTemp()).entryList(QDir::Files).isEmpty());
}

TEST_F(AudioDecoderTest, BadArgumentsAndInputsFail) {
  EXPECT_EQ(failure(-1, 1000), QStringLiteral("Decode start cannot be negative."));
  EXPECT_EQ(failure(0, 0), QStringLiteral("Decode duration must be positive."));
  EXPECT_TRUE(failure(0, 1000, dir.filePath(QStringLiteral("missing.wav"))).startsWith(QLatin1String("ffmpeg decode failed (rc=1):\n")));
}

TEST(AudioDecoderShapeTest, ArgumentsAndNormalising) {
  EXPECT_EQ(AudioDecoder::windowArguments(QStringLiteral("in"), 12500, 20000, QStringLiteral("out")).join(' '),
            QStringLiteral("-y -i in -ss 12.500 -t 20.000 -map 0:a:0 -vn -sn -dn -ac 1 -ar 16000 -c:a pcm_f32le -f "
                           "f32le out"));
  EXPECT_EQ(AudioDecoder::normalizeChunkSamples(std::vector<float>(20, 0.f), 1).size(), 16u);
  EXPECT_EQ(AudioDecoder::normalizeChunkSamples(std::vector<float>(10, 0.f), 1).size(), 10u);
  EXPECT_THROW(AudioDecoder::normalizeChunkSamples({}, 1), ingest::AudioDecodeException);
}

}  // namespace
}  // namespace vn::whisperdecoder

// Normalising a bundle transcript and stamping transcript files on disk.
#include "shared/core/storage/file_digest.h"
#include "shared/core/sync/transcript_normalise.h"
#include "tests/support/await_task.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vn::sync {
namespace {

QByteArray bytes(const char* text) { return QByteArray(text); }

TEST(NormaliseTranscriptJson, KeepsUnchangedBytesAndRewritesFittedOnes) {
  // The odd spacing and the final newline are the point: parsing and writing this again would give
  // other bytes and so another hash, though no word changed.
  const QByteArray spaced = bytes("[ [ {\"w\": \"a\", \"s\": 0, \"e\": 500, \"c\": 0.9} ] ]\n");
  const auto same = normaliseTranscriptJson(spaced, 10'000, 10'000);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->bytes, spaced);
  EXPECT_EQ(same->sha256, storage::sha256Hex(spaced));

  // The middle line loses its only word and disappears with it, so later lines move up by one. The
  // hash belongs to the rewritten bytes, not to the input.
  const auto fitted = normaliseTranscriptJson(
      bytes(R"([[{"w":"a","s":0,"e":0,"x":1}],[{"w":"[_BEG_]","s":10,"e":20}],[{"w":"b","s":9990,"e":10080}]])"), 10'000,
      10'000);
  ASSERT_TRUE(fitted);
  EXPECT_EQ(fitted->bytes, bytes(R"([[{"w":"a","s":0,"e":40,"x":1}],[{"w":"b","s":9990,"e":10000}]])"));
  EXPECT_EQ(fitted->sha256, storage::sha256Hex(fitted->bytes));

  // The first two are valid JSON that the fitting refuses; the others fail as text. The byte order
  // mark needs its own check, since the JSON library skips one at the start and "[]" alone would
  // pass.
  const QByteArray refused[] = {
      bytes("{}"),
      bytes("[[{\"w\":\"a\",\"s\":10.5,\"e\":20}]]"),
      bytes("[[{\"w\":\"\xC0\xAF\",\"s\":1,\"e\":2}]]"),  // an overlong form
      bytes("\xEF\xBB\xBF[]"),                          // a byte order mark
      bytes("[[{\"w\":\"\\ud800\",\"s\":1,\"e\":2}]]"),   // a lone surrogate escape
      bytes("[["),
  };
  for (const QByteArray& input : refused) EXPECT_FALSE(normaliseTranscriptJson(input, 10'000, 10'000)) << input.toStdString();
  EXPECT_FALSE(normaliseTranscriptJson(bytes("[]"), 0, 10));
}

TEST(TranscriptFileStamp, StampsReadableFilesAndNothingElse) {
  QTemporaryDir dir;
  const QString good = dir.filePath("good.json");
  QFile file(good);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(R"([[{"w":"a","s":0,"e":5},{"w":"b","s":10,"e":15}]])");
  // Closing flushes the buffered text to disk; without it the stamp could read an empty or partial
  // file.
  file.close();
  const auto stamp = test::await(transcriptFileStamp(good));
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->words, 2);
  EXPECT_FALSE(test::await(transcriptFileStamp(good, 3)));
  EXPECT_FALSE(test::await(transcriptFileStamp(dir.filePath("missing.json"))));

  // One byte over 64 MiB is refused by its size alone (a sparse file is never read).
  const QString huge = dir.filePath("huge.json");
  QFile big(huge);
  ASSERT_TRUE(big.open(QIODevice::WriteOnly));
  // Resizing sets the length without writing content, so the test stays quick. The size comes from
  // the constant, which keeps the case exactly one byte over if the limit moves.
  ASSERT_TRUE(big.resize(kMaxTranscriptFileBytes + 1));
  big.close();
  EXPECT_FALSE(test::await(transcriptFileStamp(huge)));
  // The direct variant has to apply the same size limit as the awaited one.
  EXPECT_FALSE(transcriptFileStampNow(huge));
}

}  // namespace
}  // namespace vn::sync

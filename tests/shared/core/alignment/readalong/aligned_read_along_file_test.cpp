// The aligned read-along file: which words are accepted, the cleaned blocks,
// quality and gaps, the final and partial key lists, and a failed write that
// leaves the earlier artefact in place.
#include "shared/core/alignment/readalong/aligned_read_along_file.h"

#include "shared/core/alignment/inputs/ebook_sync_pipeline_exception.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vn::readalong {
namespace {

using ebook::EbookWordMap;

// Two-block fixture. In block a, "Hello" sits at offsets 0 to 5, "brave" at 6 to 11 and "world" at
// 12 to 17, so the display starts passed to word() must be 0, 6 or 12 to match. No test times
// block b, which makes it the block without words.
ebook::EbookDocument document() {
  ebook::EbookDocument doc;
  doc.version = 5;
  doc.format = QStringLiteral("epub");
  doc.language = QStringLiteral("en");
  ebook::EbookBlock a;
  a.id = QStringLiteral("a");
  a.text = QStringLiteral("Hello brave world");
  // The front role and the unspoken range are set only so that the cleaning test can see them turn
  // into body and an empty list.
  a.role = ebook::EbookBlockRole::front;
  a.unspoken = {{0, 5}};
  ebook::EbookBlock b;
  b.id = QStringLiteral("b");
  b.order = 1;
  b.text = QStringLiteral("Silent block");
  doc.blocks = {a, b};
  return doc;
}

// The display end is derived from the length of the text: word("brave", 600, 800, 6) covers
// offsets 6 to 11. The default confidence of 0.9 lies above the 0.65 limit the tests pass, so a
// word is refused for its confidence only when a test lowers it.
EbookWordMap word(const char* text, qint64 start, qint64 end, qint64 displayStart, double confidence = 0.9) {
  const QString w = QString::fromLatin1(text);
  return EbookWordMap{0, w, displayStart, displayStart + w.size(), start, end, confidence, false};
}

ReadAlongRegion region(qint64 start, qint64 end, std::vector<EbookWordMap> words) {
  ReadAlongRegion r;
  r.startMs = start;
  r.endMs = end;
  // Must be read before the move below, which may leave the vector empty. The flag is only a
  // starting value, since measureQuality sets it again from the accepted start times.
  r.gap = words.empty();
  r.words = std::move(words);
  return r;
}

ReadAlongInputs inputs() {
  ReadAlongInputs in;
  in.job.id = QStringLiteral("j");
  in.job.ebookHash = QStringLiteral("hash");
  in.book.id = QStringLiteral("b");
  in.book.ebookPath = QStringLiteral("C:\\books\\b.epub");
  in.sourceIdentity = QStringLiteral("ident");
  in.modelIdentity = QStringLiteral("model");
  return in;
}

// Lists the keys in file order. This relies on ordered_json, which keeps insertion order; the
// default json type sorts its keys and would hide a change of order.
std::vector<std::string> keys(const nlohmann::ordered_json& object) {
  std::vector<std::string> out;
  for (auto it = object.begin(); it != object.end(); ++it) out.push_back(it.key());
  return out;
}

nlohmann::ordered_json readJson(const QString& path) {
  QFile f(path);
  // EXPECT is used because ASSERT needs a function that returns void. If the file does not open,
  // the empty text makes parse throw.
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return nlohmann::ordered_json::parse(f.readAll().toStdString());
}

TEST(AcceptedWordsTest, OverlapsLowConfidenceAndWrongTextAreSkipped) {
  // "hello" ends at 500, so "brave", starting at 400, overlaps it and is dropped. "world" at
  // 0.6499 falls just under the 0.65 limit. That leaves one word.
  const std::vector<ReadAlongRegion> regions{region(0, 3000, {word("hello", 0, 500, 0), word("brave", 400, 800, 6),
                                                              word("world", 900, 1200, 12, 0.6499)})};
  const AcceptedWords accepted = acceptDisplayWords(document(), regions, 10000, 0.65, true);
  ASSERT_EQ(accepted.count(), 1);
  EXPECT_EQ(accepted.perBlock[0][0].word, QStringLiteral("Hello"));  // the printed form

  EbookWordMap wrong = word("brave", 600, 800, 0);  // its range holds "Hello"
  const AcceptedWords checked = acceptDisplayWords(document(), {region(0, 3000, {wrong})}, 10000, 0.65, true);
  EXPECT_EQ(checked.count(), 0);
  // With nothing accepted, the final variant throws, while acceptDisplayWords above simply returns
  // a count of zero.
  EXPECT_THROW(acceptFinalWords(document(), {region(0, 3000, {})}, 10000, 0.65),
               alignmentinputs::EbookSyncPipelineException);
}

TEST(AcceptedWordsTest, BlocksAreCleanedAndKeepTheirText) {
  const std::vector<ReadAlongRegion> regions{region(0, 3000, {word("hello", 100, 500, 0), word("brave", 600, 800, 6)})};
  const ebook::EbookDocument aligned =
      buildAlignedDocument(document(), acceptDisplayWords(document(), regions, 10000, 0.65, true));
  ASSERT_EQ(aligned.blocks.size(), 2u);
  // The block takes its span from its words: the start of the first, 100, and the end of the last,
  // 800.
  EXPECT_EQ(aligned.blocks[0].startMs, 100);
  EXPECT_EQ(aligned.blocks[0].endMs, 800);
  EXPECT_DOUBLE_EQ(*aligned.blocks[0].confidence, 0.9);
  EXPECT_EQ(aligned.blocks[0].role, ebook::EbookBlockRole::body);
  EXPECT_TRUE(aligned.blocks[0].unspoken.empty());
  EXPECT_EQ(aligned.blocks[1].text, QStringLiteral("Silent block"));
  // A block with no accepted word stays in the document with its text, but its time and confidence
  // are unset rather than zero.
  EXPECT_FALSE(aligned.blocks[1].startMs.has_value());
  EXPECT_FALSE(aligned.blocks[1].confidence.has_value());
}

TEST(ReadAlongQualityTest, GapsAndThresholds) {
  AcceptedWords accepted;
  // The accepted words are filled in by hand, with only the start times and the spoken token count
  // that the expected figures rest on.
  accepted.starts = {1000, 4000};
  accepted.spokenTokens = 4;
  std::vector<ReadAlongRegion> regions{region(0, 1000, {}), region(1000, 2000, {}), region(2000, 4000, {}),
                                       region(4000, 5000, {})};
  // 4 of 5 decoded words, 2 of 2.5 s matched: exactly 0.8 both.
  ReadAlongQuality q = measureQuality(regions, accepted, 5, 2500);
  // A region owns the starts from its own start up to, but not including, its end. The start at
  // 1000 therefore belongs to the second region, and the one at 4000 to the fourth.
  EXPECT_TRUE(regions[0].gap);   // its word starts exactly at its end
  EXPECT_FALSE(regions[1].gap);  // its word starts at its start
  EXPECT_TRUE(regions[2].gap);
  EXPECT_FALSE(regions[3].gap);
  EXPECT_DOUBLE_EQ(q.decodedWordCoverage, 0.8);
  EXPECT_DOUBLE_EQ(q.matchedRegionCoverage, 0.8);
  // Exactly 0.8 on both measures still passes, so a comparison that also refused equality would
  // break this.
  EXPECT_FALSE(q.publicationBlocker.has_value());
  q = measureQuality(regions, accepted, 0, 2500);
  // Zero decoded words gives a coverage of 0 instead of a division by zero, and that blocks
  // publication.
  EXPECT_EQ(q.decodedWordCoverage, 0);
  EXPECT_EQ(q.publicationBlocker, QStringLiteral("quality_rejected"));
}

// Each test gets a new fixture object, hence its own temporary folder and fresh regions. One
// region holds two words and the other none, so 1000 of 2000 ms are matched.
class ArtifactTest : public ::testing::Test {
 protected:
  QString path() const { return dir.filePath(QStringLiteral("b.j.ebook-sync.aligned.json")); }
  QTemporaryDir dir;
  std::vector<ReadAlongRegion> regions{region(0, 1000, {word("hello", 100, 500, 0), word("brave", 600, 800, 6)}),
                                       region(1000, 2000, {})};
};

TEST_F(ArtifactTest, FinalFileHasItsKeysInOrder) {
  const AcceptedWords accepted = acceptFinalWords(document(), regions, 2000, 0.65);
  const ReadAlongArtifact artifact = writeFinalArtifact(path(), document(), regions, accepted, 2000, 2, inputs());
  // A blocker does not stop the write: the file is still produced and carries the reason, as the
  // checks below read it from disk.
  EXPECT_EQ(artifact.publicationBlocker, QStringLiteral("quality_rejected"));  // half the audio matched
  EXPECT_FALSE(QFile::exists(path() + QStringLiteral(".tmp")));
  const auto json = readJson(path());
  EXPECT_EQ(keys(json), (std::vector<std::string>{"version", "format", "language", "blocks", "sync"}));
  EXPECT_EQ(json["version"], 5);
  const auto& sync = json["sync"];
  EXPECT_EQ(keys(sync), (std::vector<std::string>{
                            "jobId", "ebookHash", "sourceEbookPath", "sourceIdentity", "sourceSnapshot",
                            "pipelineVersion", "modelIdentity", "thresholdsIdentity", "publicationBlocker", "partial",
                            "previewOnly", "acceptedWords", "meanAcousticConfidence", "decodedWordCoverage",
                            "matchedRegionCoverage", "measurement", "regions"}));
  // Only the file name is stored; the folder part of the Windows path given in inputs() is
  // dropped.
  EXPECT_EQ(sync["sourceEbookPath"], "b.epub");
  EXPECT_EQ(sync["thresholdsIdentity"], "provisional");
  EXPECT_EQ(sync["pipelineVersion"], 3);
  EXPECT_EQ(sync["measurement"], kMeasurement);
  EXPECT_EQ(sync["acceptedWords"], 2);
  // Comparing the dumped text fixes the key order as well as the values, and shows that the
  // regions are stored without their words.
  EXPECT_EQ(sync["regions"].dump(), R"([{"startMs":0,"endMs":1000,"gap":false},{"startMs":1000,"endMs":2000,"gap":true}])");
}

// The final file is read back after it is written: one that no longer reads
// as the document with every block is refused as invalid.
TEST_F(ArtifactTest, AFinalFileThatDoesNotReadBackWholeIsInvalid) {
  const AcceptedWords accepted = acceptFinalWords(document(), regions, 2000, 0.65);
  struct Case {
    const char* why;
    // Runs on the path it is handed after the file is written and before it is read back, so each
    // case can damage the file in between.
    std::function<void(const QString&)> change;
  };
  const Case cases[] = {
      {"cut short", [](const QString& p) { QFile f(p); ASSERT_TRUE(f.open(QIODevice::ReadWrite)); f.resize(f.size() / 2); }},
      {"a block gone",
       [](const QString& p) {
         // This case and the next leave well-formed JSON behind, so a read-back that only parsed
         // the file would miss them.
         auto json = readJson(p);
         json["blocks"].erase(json["blocks"].begin());
         QFile f(p);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
         f.write(QByteArray::fromStdString(json.dump()));
       }},
      {"another version",
       [](const QString& p) {
         auto json = readJson(p);
         json["version"] = 4;
         QFile f(p);
         ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
         f.write(QByteArray::fromStdString(json.dump()));
       }},
  };
  for (const Case& c : cases) {
    try {
      writeFinalArtifact(path(), document(), regions, accepted, 2000, 2, inputs(), c.change);
      // Reached only when the damaged file was accepted without an exception.
      ADD_FAILURE() << c.why << ": accepted";
    } catch (const alignmentinputs::EbookSyncPipelineException& e) {
      EXPECT_EQ(e.code(), QStringLiteral("artifact_invalid")) << c.why;
      EXPECT_EQ(e.message(), QStringLiteral("Staged e-book failed validation.")) << c.why;
    }
  }
  // Left alone, the same file reads back.
  EXPECT_NO_THROW(writeFinalArtifact(path(), document(), regions, accepted, 2000, 2, inputs(), [](const QString&) {}));
}

TEST_F(ArtifactTest, PartialFileHasItsKeysAndAFailedWriteKeepsIt) {
  // Unlike the final writer, this one takes the regions and the confidence limit and picks the
  // words itself. Its keys have timedUntilMs in place of previewOnly, and no coverage, measurement
  // or regions.
  const auto partial = writePartialArtifact(path(), document(), regions, 2000, 0.65, 1000, inputs());
  ASSERT_TRUE(partial.has_value());
  EXPECT_TRUE(partial->partial);
  const auto json = readJson(path());
  EXPECT_EQ(keys(json["sync"]),
            (std::vector<std::string>{"jobId", "ebookHash", "sourceEbookPath", "sourceIdentity", "sourceSnapshot",
                                      "pipelineVersion", "modelIdentity", "thresholdsIdentity", "publicationBlocker",
                                      "partial", "timedUntilMs", "acceptedWords", "meanAcousticConfidence"}));
  EXPECT_EQ(json["sync"]["timedUntilMs"], 1000);
  EXPECT_EQ(json["sync"]["partial"], true);

  // A folder now occupies the name of the temporary file, so that file cannot be opened for
  // writing.
  ASSERT_TRUE(QDir().mkpath(path() + QStringLiteral(".tmp")));  // the next write cannot go through
  const AcceptedWords accepted = acceptFinalWords(document(), regions, 2000, 0.65);
  EXPECT_ANY_THROW(writeFinalArtifact(path(), document(), regions, accepted, 2000, 2, inputs()));
  // The earlier partial file must be unchanged, which holds only if the target is not touched
  // before the temporary file is complete.
  EXPECT_EQ(readJson(path()), json);

  // A partial with no words is not an error: the result is empty and no file appears, whereas
  // acceptFinalWords throws in that case.
  EXPECT_FALSE(writePartialArtifact(dir.filePath(QStringLiteral("none.json")), document(), {region(0, 1000, {})},
                                    2000, 0.65, 1000, inputs()));
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("none.json"))));
}

}  // namespace
}  // namespace vn::readalong

// The book's audio sources, the canonical digest and the source identity
// over real files in a temporary books folder.
#include "shared/core/alignment/inputs/ebook_sync_benchmark.h"
#include "shared/core/storage/file_digest.h"
#include "shared/core/alignment/inputs/ebook_sync_pipeline_exception.h"
#include "shared/core/alignment/inputs/ebook_sync_sources.h"
#include "tests/shared/core/alignment/jobs/ebook_sync_fixture.h"

#include <QCryptographicHash>

#include <nlohmann/json.hpp>

namespace vn::alignmentinputs {
namespace {

using vn::test::await;

db::Book bookOf(qint64 durationMs) {
  db::Book book;
  book.id = QStringLiteral("b");
  book.audioPath = QStringLiteral("b.mp3");
  book.durationMs = durationMs;
  return book;
}

// startMs and endMs are positions inside the audio file; the defaults describe a chapter that owns
// its whole file.
db::BookChapter chapterOf(qint64 index, const QString& path, qint64 durationMs, qint64 startMs = 0,
                          std::optional<qint64> endMs = std::nullopt) {
  db::BookChapter c;
  c.bookId = QStringLiteral("b");
  c.chapterId = QStringLiteral("c%1").arg(index);
  c.chapterIndex = index;
  c.audioPath = path;
  c.durationMs = durationMs;
  c.startMs = startMs;
  c.endMs = endMs;
  return c;
}

TEST(EbookSyncSourcesTest, SourcesFollowTheBookTopology) {
  const QTemporaryDir dir;
  const auto paths = vn::test::pathsIn(dir.path());
  const auto one = ebookSyncSources(*paths, bookOf(50000), {chapterOf(0, QStringLiteral("a.mp3"), 1234)});
  ASSERT_EQ(one.size(), 1u);
  // With a single chapter the book's duration wins over the chapter's 1234.
  EXPECT_EQ(one[0].durationMs, 50000);
  EXPECT_EQ(one[0].startMs, 0);

  const auto files = ebookSyncSources(*paths, bookOf(35000), {chapterOf(0, QStringLiteral("a.mp3"), 10000),
                                                              chapterOf(1, QStringLiteral("b.mp3"), 20000),
                                                              chapterOf(2, QStringLiteral("c.mp3"), 5000)});
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[1].startMs, 10000);
  // Starts are running sums of the earlier durations: 10000 + 20000.
  EXPECT_EQ(files[2].startMs, 30000);
  EXPECT_EQ(files[2].durationMs, 5000);
  // startMs is the place in the book and fileOffsetMs the place in the file, so a chapter with its
  // own file has offset 0 wherever it falls in the book.
  EXPECT_EQ(files[1].fileOffsetMs, 0);
  EXPECT_TRUE(files[1].audioPath.endsWith(QLatin1String("b.mp3")));

  // Both chapters share one file, so the second needs an offset of 60000 to be read from the right
  // place.
  const auto ranges = ebookSyncSources(*paths, bookOf(90000),
                                       {chapterOf(0, QStringLiteral("a.mp3"), 60000, 0, 60000),
                                        chapterOf(1, QStringLiteral("a.mp3"), 30000, 60000, 90000)});
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_EQ(ranges[0].fileOffsetMs, 0);
  EXPECT_EQ(ranges[1].fileOffsetMs, 60000);
  EXPECT_EQ(ranges[1].startMs, 60000);
  EXPECT_EQ(ranges[1].durationMs, 30000);
}

TEST(EbookSyncBenchmarkTest, DigestIsCanonical) {
  // ordered_json keeps the keys as written. A plain json object would sort them while parsing, and
  // the two inputs would already be equal before digest saw them.
  const auto forward = nlohmann::ordered_json::parse(R"({"b":1,"a":{"y":null,"x":[2,"t"]}})");
  const auto backward = nlohmann::ordered_json::parse(R"({"a":{"x":[2,"t"],"y":null},"b":1})");
  EXPECT_EQ(EbookSyncBenchmark::digest(forward), EbookSyncBenchmark::digest(backward));
  // The canonical text has sorted keys at each depth and no spaces, keeps nulls and leaves array
  // order alone.
  const QByteArray text = R"({"a":{"x":[2,"t"],"y":null},"b":1})";
  EXPECT_EQ(EbookSyncBenchmark::digest(forward),
            QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex()));
}

// The book and its chapters live only in memory and are passed straight to the identity call; just
// the files they name are real.
class EbookSyncIdentityTest : public alignmentjobs::test::EbookSyncFixture {
 protected:
  void SetUp() override {
    // Must run first: it creates the books folder that writeFile needs.
    EbookSyncFixture::SetUp();
    // Lets the bare names stored in the book and chapter rows resolve to the files written below.
    useAppBooksFolder();
    writeFile(QStringLiteral("b.mp3"), "audio bytes");
    writeFile(QStringLiteral("b.epub"), "ebook bytes");
    writeFile(QStringLiteral("b.ebook.document.json"), "{}");
    book_ = bookOf(60000);
    book_.ebookPath = QStringLiteral("b.epub");
    // Taken from the same bytes as b.epub; any difference makes the identity call fail with
    // source_changed.
    book_.ebookHash = storage::sha256Hex("ebook bytes");
    chapters_ = {chapterOf(0, QStringLiteral("b.mp3"), 60000)};
  }
  QString identity() { return await(ebookSyncSourceIdentity(book_, chapters_, nullptr, paths)); }
  // Empty when an identity was produced, so a comparison with an expected code also fails if
  // nothing was thrown.
  QString failure() {
    try {
      identity();
    } catch (const EbookSyncPipelineException& e) {
      return e.code() + QLatin1Char('|') + e.message();
    }
    return QString();
  }

  db::Book book_;
  std::vector<db::BookChapter> chapters_;
};

TEST_F(EbookSyncIdentityTest, IdentityCoversAudioEbookDocumentAndChapters) {
  const QString first = identity();
  // The length of a SHA-256 in hex.
  EXPECT_EQ(first.size(), 64);
  EXPECT_EQ(identity(), first);
  chapters_[0].startMs = 5;
  EXPECT_NE(identity(), first);
  // Undone so that only the document differs from the first state in the next comparison.
  chapters_[0].startMs = 0;
  writeFile(QStringLiteral("b.ebook.document.json"), "{\"v\":1}");
  EXPECT_NE(identity(), first);
  writeFile(QStringLiteral("b.mp3"), "other audio");
  // The document goes back to its first content, leaving the audio as the only change.
  writeFile(QStringLiteral("b.ebook.document.json"), "{}");
  EXPECT_NE(identity(), first);
}

TEST_F(EbookSyncIdentityTest, MissingOrChangedInputsFailWithTheirCodes) {
  // The file changes while the hash in book_ stays, so the two no longer agree.
  writeFile(QStringLiteral("b.epub"), "edited");
  EXPECT_EQ(failure(), QStringLiteral("source_changed|E-book bytes no longer match this sync."));
  // The matching bytes return first; otherwise the hash mismatch could hide the missing document.
  writeFile(QStringLiteral("b.epub"), "ebook bytes");
  QFile::remove(inBooks(QStringLiteral("b.ebook.document.json")));
  EXPECT_EQ(failure(), QStringLiteral("source_missing|A source file is unavailable."));
  QFile::remove(inBooks(QStringLiteral("b.mp3")));
  EXPECT_EQ(failure(), QStringLiteral("source_missing|A source file is unavailable."));
}

}  // namespace
}  // namespace vn::alignmentinputs

// Which cover and e-book files of a real books folder go into a bundle.
#include "shared/core/library_sync/bundle_export/bundle_export_parts.h"

#include "shared/core/alignment/jobs/ebook_sync_source_snapshot.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/file_digest.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/fixed_paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vn::sync {
namespace {

using test::await;

// The eight-byte PNG signature and four filler bytes. Nothing after the signature is a picture, so
// a cover accepted with these bytes was judged by its start and not by decoding it.
const QByteArray kPng("\x89PNG\r\n\x1A\n....", 12);
// The dot after \xE0 also ends the hex escape; a hex digit in that place would be read as part of
// it.
const QByteArray kJpeg("\xFF\xD8\xFF\xE0....", 8);
// Not a real archive. The export goes by the digest, which giveEbook computes from these same
// bytes.
const QByteArray kEpub("epub bytes");

// Builds a books folder in a temporary directory and a book row that names files in it. A test
// changes the files, the row or both, then collects and looks at what was taken. The row and the
// files must agree for an e-book to be taken, so the helpers below change both together.
class BundleExportPartsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    books = paths->initBooksDir();
    book.id = QStringLiteral("b1");
    book.title = QStringLiteral("A Book");
    // The audio file is named but never written: collecting the cover and the e-book works without
    // it.
    book.audioPath = QStringLiteral("b1.mp3");
    book.durationMs = 60000;
    book.readAlongSource = QStringLiteral("transcript");
    // The starting state, with no e-book. giveAligned moves it to "complete", and the reader-only
    // case sets its own value.
    book.ebookAlignmentState = QStringLiteral("none");
  }
  QString inBooks(const QString& name) const { return QDir(books).filePath(name); }
  void write(const QString& name, const QByteArray& bytes) {
    // Asset names carry a subfolder, such as b1.ebook.assets/12_345.png, which has to exist before
    // the file can be opened.
    QDir().mkpath(QFileInfo(inBooks(name)).absolutePath());
    QFile f(inBooks(name));
    // A fatal assertion leaves only this helper. The test goes on without the file, but is already
    // marked as failed.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // A file of `size` bytes that takes no room on disk.
  void writeSparse(const QString& name, qint64 size) {
    QDir().mkpath(QFileInfo(inBooks(name)).absolutePath());
    QFile f(inBooks(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Growing an empty file sets its length without writing content; the twenty 20 MiB assets of
    // the total-size case would otherwise mean writing 400 MiB.
    ASSERT_TRUE(f.resize(size));
  }
  // One document block as JSON text, so that callers can join several with commas inside a
  // "blocks" array. The times 10 and 20 are there to be seen vanishing when a document is rebuilt
  // from an aligned file.
  static std::string block(const QString& id, const QString& asset = {}) {
    nlohmann::ordered_json b{{"id", id.toStdString()}, {"chapter", 0}, {"order", 0}, {"type", "paragraph"},
                             {"text", "words"}, {"startMs", 10}, {"endMs", 20}, {"words", nlohmann::json::array()}};
    if (!asset.isEmpty()) b["asset"] = asset.toStdString();
    return b.dump();
  }
  // Writes a source and its document and points the row at them with a matching digest. Calling it
  // again overwrites the row's e-book fields and the document, which undoes an earlier change to
  // either. The format stays "epub" whatever the source is called, so a name like b1.docx differs
  // from a good one by its extension alone.
  void giveEbook(const QString& sourceName = QStringLiteral("b1.epub"), const QStringList& assets = {},
                 int parserRevision = 1) {
    write(sourceName, kEpub);
    book.ebookPath = sourceName;
    book.ebookFormat = QStringLiteral("epub");
    book.ebookHash = storage::sha256Hex(kEpub);
    std::string blocks = block(QStringLiteral("p1"));
    // The asset 12_345.png becomes a block with id "i-12_345.png" and asset
    // "b1.ebook.assets/12_345.png". The leading comma is right because p1 always comes first. Only
    // the reference is made here; the asset file is up to the test.
    for (const QString& asset : assets) blocks += "," + block(QStringLiteral("i-") + asset, QStringLiteral("b1.ebook.assets/") + asset);
    const std::string document = R"({"version":3,"format":"epub","parserRevision":)" + std::to_string(parserRevision) +
                                 R"(,"blocks":[)" + blocks + "]}";
    write(QStringLiteral("b1.ebook.document.json"), QByteArray::fromStdString(document));
  }
  // An aligned file bound to this book, over the blocks of giveEbook without assets.
  void giveAligned(const QString& snapshot, int parserRevision = 1) {
    // giveEbook has to run first: the digest read below is empty until then.
    book.ebookAlignmentState = QStringLiteral("complete");
    book.ebookAlignmentArtifactPath = QStringLiteral("b1.j1.ebook-sync.aligned.json");
    nlohmann::ordered_json aligned = nlohmann::ordered_json::parse(
        R"({"version":5,"format":"epub","parserRevision":)" + std::to_string(parserRevision) + R"(,"blocks":[)" +
        block(QStringLiteral("p1")) + "]}");
    // The path names a folder on some other machine, yet the file is accepted as this book's: the
    // binding does not rest on where the source once lay. The snapshot does count, and one changed
    // character in it is enough to lose the aligned file.
    aligned["sync"] = {{"sourceIdentity", "id"},
                       {"ebookHash", book.ebookHash->toStdString()},
                       {"sourceEbookPath", "C:\\Users\\x\\b1.epub"},
                       {"sourceSnapshot", snapshot.toStdString()},
                       {"pipelineVersion", 4},
                       {"documentStamp", "stamp-1"}};
    write(*book.ebookAlignmentArtifactPath, QByteArray::fromStdString(aligned.dump()));
  }
  // Waits for the collecting task to finish, so a test can read the parts at once and change files
  // between two calls.
  BundleCoverAndEbook collect() { return await(collectEbookAndCover(paths, book, {})); }

  QTemporaryDir dir;
  // Must stay below dir: members are initialised in the order they are declared, and this one
  // reads the directory's path.
  std::shared_ptr<storage::AppPaths> paths = test::pathsIn(dir.path());
  QString books;
  db::Book book;
};

// Runs each file through the cover check alone. A cover needs a known extension, leading bytes
// that fit that extension, and a size from one byte up to kMaxBundleCoverBytes.
TEST_F(BundleExportPartsTest, CoverIsTakenByExtensionSizeAndLeadingBytes) {
  struct Case {
    QString name;
    QByteArray bytes;
    // Empty means the file must be refused.
    std::optional<QString> mime;
  };
  // The extension is matched without regard to case (c1). The WebP bytes need an explicit length,
  // since the zeros would end a plain C string: c3 has 4 + 4 + 7 = 15 bytes, while c4 stops at 11,
  // one short of the full "WEBP" mark. c5 holds good PNG bytes under a JPEG name, and c6 is a
  // genuine GIF start of a type that is not taken. c8 is one byte over the limit and c9 exactly on
  // it, so the limit itself is allowed.
  const std::vector<Case> cases{
      {QStringLiteral("c1.PNG"), kPng, QStringLiteral("image/png")},
      {QStringLiteral("c2.jpeg"), kJpeg, QStringLiteral("image/jpeg")},
      {QStringLiteral("c3.webp"), QByteArray("RIFF\0\0\0\0WEBPVP8", 15), QStringLiteral("image/webp")},
      {QStringLiteral("c4.webp"), QByteArray("RIFF\0\0\0\0WEB", 11), std::nullopt},
      {QStringLiteral("c5.jpg"), kPng, std::nullopt},
      {QStringLiteral("c6.gif"), QByteArray("GIF89a......"), std::nullopt},
      {QStringLiteral("c7.png"), QByteArray(), std::nullopt},
      {QStringLiteral("c8.png"), kPng + QByteArray(kMaxBundleCoverBytes + 1 - kPng.size(), 'x'), std::nullopt},
      {QStringLiteral("c9.png"), kPng + QByteArray(kMaxBundleCoverBytes - kPng.size(), 'x'), QStringLiteral("image/png")},
  };
  for (const Case& c : cases) {
    write(c.name, c.bytes);
    book.coverPath = c.name;
    const auto cover = collectBundleCover(*paths, book);
    // Fatal, because a cover that was wrongly taken would be compared below with a type that is
    // not there.
    ASSERT_EQ(cover.has_value(), c.mime.has_value()) << c.name.toStdString();
    if (!cover) continue;
    EXPECT_EQ(cover->mime, c.mime);
    EXPECT_EQ(cover->role, QStringLiteral("cover"));
    EXPECT_EQ(cover->srcPath, inBooks(c.name));
    EXPECT_EQ(cover->size, c.bytes.size());
  }
}

TEST_F(BundleExportPartsTest, ACoverReachedThroughALinkIsNeverTaken) {
  write(QStringLiteral("real.png"), kPng);
  // The link must really exist. Without it the cover would be missing, and the check below would
  // pass for the wrong reason.
  ASSERT_TRUE(QFile::link(inBooks(QStringLiteral("real.png")), inBooks(QStringLiteral("link.png"))));
  book.coverPath = QStringLiteral("link.png");
  EXPECT_FALSE(collectBundleCover(*paths, book).has_value());
}

TEST_F(BundleExportPartsTest, EbookGoesWithItsDocumentWhenTheSourceDigestMatches) {
  write(QStringLiteral("cover.png"), kPng);
  book.coverPath = QStringLiteral("cover.png");
  // The upper-case extension is deliberate: the block and the path inside the bundle both carry it
  // in lower case, while the file on disk keeps its name.
  giveEbook(QStringLiteral("Book.EPUB"));
  book.ebookAlignmentState = QStringLiteral("reader_only");
  const auto parts = collect();
  ASSERT_TRUE(parts.cover && parts.ebook);
  const BundleEbookParts& ebook = *parts.ebook;
  EXPECT_EQ(ebook.block.sourceExt, QStringLiteral("epub"));
  EXPECT_TRUE(ebook.block.readerOnly);
  EXPECT_EQ(ebook.block.documentVersion, 3);
  // These four describe an aligned file, so a book that can only be read must leave them all
  // unset.
  EXPECT_FALSE(ebook.block.alignedVersion || ebook.block.pipelineVersion || ebook.block.quality || ebook.block.timeline);
  // Flattens the parts into one list with a fixed start: source, then document. An aligned file
  // comes third, as a later case relies on.
  const auto all = ebook.parts();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].role, QStringLiteral("ebook_source"));
  EXPECT_EQ(all[0].path, QStringLiteral("ebook/source.epub"));
  EXPECT_EQ(all[1].role, QStringLiteral("ebook_document"));
  EXPECT_EQ(all[1].srcPath, inBooks(QStringLiteral("b1.ebook.document.json")));
}

TEST_F(BundleExportPartsTest, AnEbookThatFailsItsChecksIsLeftOutAndTheCoverKept) {
  write(QStringLiteral("cover.png"), kPng);
  book.coverPath = QStringLiteral("cover.png");
  // Each entry breaks one thing and leaves the rest in order. The two renamed sources are written
  // with a matching digest, so only their extension can be the reason for refusal. The last
  // document is valid JSON whose single block has nothing but an id.
  const std::vector<std::pair<const char*, std::function<void()>>> spoilers{
      {"digest", [&] { book.ebookHash = QString(64, QLatin1Char('0')); }},
      {"no extension", [&] { giveEbook(QStringLiteral("b1")); }},
      {"docx", [&] { giveEbook(QStringLiteral("b1.docx")); }},
      {"no document", [&] { QFile::remove(inBooks(QStringLiteral("b1.ebook.document.json"))); }},
      {"bad document", [&] { write(QStringLiteral("b1.ebook.document.json"), R"({"version":1,"blocks":[{"id":"x"}]})"); }},
  };
  for (const auto& [why, spoil] : spoilers) {
    // Repairs what the previous round broke, the digest, the source name and the document, before
    // the next fault goes in.
    giveEbook();
    spoil();
    const auto parts = collect();
    // A faulty e-book must not cost the book its cover; the two are judged apart.
    EXPECT_TRUE(parts.cover.has_value()) << why;
    EXPECT_FALSE(parts.ebook.has_value()) << why;
  }
}

TEST_F(BundleExportPartsTest, TheAlignedFileGoesOnlyWhenBoundToThisBook) {
  giveEbook();
  // The quality comes from the book row, not from the aligned file, and is exported only together
  // with that file.
  book.ebookAlignmentQuality = 0.75;
  // Taken before giveAligned changes the alignment state and the artifact path. The file is still
  // expected to match afterwards, so the snapshot must not depend on those two fields.
  const QString snapshot = alignmentjobs::ebookSyncSourceSnapshot(book, {});
  giveAligned(snapshot);
  auto parts = collect();
  ASSERT_TRUE(parts.ebook && parts.ebook->aligned);
  // The version is the top-level one in the aligned file, and the pipeline version comes from its
  // "sync" object.
  EXPECT_EQ(parts.ebook->block.alignedVersion, 5);
  EXPECT_EQ(parts.ebook->block.pipelineVersion, 4);
  EXPECT_EQ(parts.ebook->block.quality, 0.75);
  ASSERT_TRUE(parts.ebook->block.timeline);
  // One entry for the single block p1.
  EXPECT_EQ(parts.ebook->block.timeline->size(), 1u);
  EXPECT_EQ(parts.ebook->parts()[2].role, QStringLiteral("ebook_aligned"));

  // Same length, but with another last character, so the file no longer belongs to this book.
  // Writing it replaces the matching one.
  giveAligned(snapshot.left(snapshot.size() - 1) + QLatin1Char('#'));
  parts = collect();
  // Only the aligned file and the values that go with it are dropped; source and document still
  // go.
  ASSERT_TRUE(parts.ebook);
  EXPECT_FALSE(parts.ebook->aligned);
  EXPECT_FALSE(parts.ebook->block.alignedVersion || parts.ebook->block.quality);
}

TEST_F(BundleExportPartsTest, AnAlignedFileOfAnOlderParserCarriesTheDocumentRebuiltFromIt) {
  // The document on disk is of parser revision 2 and the aligned file of revision 1, so their
  // blocks cannot be assumed to correspond. The bundle then needs a document that fits the aligned
  // file.
  giveEbook(QStringLiteral("b1.epub"), {}, 2);
  giveAligned(alignmentjobs::ebookSyncSourceSnapshot(book, {}), 1);
  const auto parts = collect();
  ASSERT_TRUE(parts.ebook && parts.ebook->aligned);
  // The rebuilt document has version 1, where the one on disk says 3.
  EXPECT_EQ(parts.ebook->block.documentVersion, 1);
  ASSERT_TRUE(parts.ebook->document.bytes);
  // The rebuilt document exists only as bytes in memory, so there is no file time to report.
  EXPECT_FALSE(parts.ebook->document.mtimeMs);
  const auto rebuilt = nlohmann::json::parse(parts.ebook->document.bytes->toStdString());
  EXPECT_EQ(rebuilt["version"], 1);
  // Lifted out of the aligned file's "sync" object, which itself is not carried over.
  EXPECT_EQ(rebuilt["documentStamp"], "stamp-1");
  EXPECT_FALSE(rebuilt.contains("sync"));
  // The aligned block had 10 here. Timing belongs to the alignment, so the plain document gets
  // null.
  EXPECT_TRUE(rebuilt["blocks"][0]["startMs"].is_null());
  EXPECT_EQ(rebuilt["blocks"][0]["words"], nlohmann::json::array());
}

TEST_F(BundleExportPartsTest, AssetsFollowTheNameSizeTotalAndContentRules) {
  // Only the first two pass. "cover.png" does not have an accepted kind of name, and the last
  // three are well named but fail on what they hold: a script element in capitals, an event
  // handler, and no bytes at all.
  const QStringList names{QStringLiteral("12_345.png"),        QStringLiteral("0123456789abcdef.svg"),
                          QStringLiteral("cover.png"),         QStringLiteral("1_1.svg"),
                          QStringLiteral("1_2.svg"),           QStringLiteral("1_3.png")};
  // The document refers to all six, so none of them can be missing from the result for want of a
  // reference.
  giveEbook(QStringLiteral("b1.epub"), names);
  write(QStringLiteral("b1.ebook.assets/12_345.png"), kPng);
  write(QStringLiteral("b1.ebook.assets/0123456789abcdef.svg"), "<svg><rect/></svg>");
  write(QStringLiteral("b1.ebook.assets/cover.png"), kPng);
  write(QStringLiteral("b1.ebook.assets/1_1.svg"), "<svg><SCRIPT>x()</SCRIPT></svg>");
  write(QStringLiteral("b1.ebook.assets/1_2.svg"), "<svg onload=\"x()\"></svg>");
  write(QStringLiteral("b1.ebook.assets/1_3.png"), QByteArray());
  const auto parts = collect();
  ASSERT_TRUE(parts.ebook);
  QStringList taken;
  for (const BundlePart& asset : parts.ebook->assets) taken << QFileInfo(asset.path).fileName();
  // Sorted by name, not in the order of the document, which lists 12_345.png first.
  EXPECT_EQ(taken, (QStringList{QStringLiteral("0123456789abcdef.svg"), QStringLiteral("12_345.png")}));
}

TEST_F(BundleExportPartsTest, AssetsStopAtThreeHundredMebibytes) {
  QStringList names;
  // Starting at 10 gives each number two digits, so sorting by name is the same as sorting by
  // number.
  for (int i = 10; i < 30; ++i) names << QStringLiteral("1_%1.png").arg(i);
  giveEbook(QStringLiteral("b1.epub"), names);
  // No PNG signature is written into these, and they are still taken: unlike a cover, a PNG asset
  // is not judged by its leading bytes.
  for (const QString& name : names) writeSparse(QStringLiteral("b1.ebook.assets/") + name, 20LL * 1024 * 1024);
  const auto parts = collect();
  ASSERT_TRUE(parts.ebook);
  // 15 × 20 MiB is exactly 300 MiB, which is still allowed; the sixteenth file would make 320.
  // Counting from 1_10, the fifteenth is 1_24.
  ASSERT_EQ(parts.ebook->assets.size(), 15u);
  EXPECT_EQ(QFileInfo(parts.ebook->assets.back().path).fileName(), QStringLiteral("1_24.png"));
}

TEST(BundleSvgText, EventHandlersAndNamespacedScriptsAreRefused) {
  EXPECT_TRUE(isExportableSvgText("<svg><circle r='1'/></svg>"));
  // Spellings that a plain search for "<script" or "onclick=" would miss: a namespace prefix,
  // mixed case inside a link, and spaces around the equals sign. Links to embedded data and to the
  // web are refused as well.
  for (const char* text : {"<svg:script>", "<svg><a xlink:href='JavaScript:x'/>", "<svg><g onclick = 'x'>",
                           "<svg><image href='data:image/png;base64,'/>", "<svg><image href='https://x'/>"}) {
    EXPECT_FALSE(isExportableSvgText(text)) << text;
  }
}

}  // namespace
}  // namespace vn::sync

// Writing whole bundles from plans and opening them again: entry order,
// the e-book decision, sources that change, cancellation, the planned
// manifest, the cross-check, and verified extraction.
#include "shared/core/storage/file_digest.h"
#include "shared/core/sync/bundle/bundle_reader.h"
#include "shared/core/sync/bundle/bundle_writer.h"
#include "shared/core/sync/bundle/stored_zip_reader.h"
#include "shared/core/sync/bundle/stored_zip_writer.h"
#include "shared/core/sync/wire_errors.h"
#include "tests/shared/core/sync/bundle/bundle_test_support.h"
#include "tests/support/await_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace vn::sync {
namespace {

using namespace vn::sync::bundletest;

// Source files, the bundle and any extracted files share one temporary folder, so a stray file
// from a failed write can be found by listing it.
class BundleIoTest : public ::testing::Test {
 protected:
  QString path(const QString& name) const { return dir_.filePath(name); }
  QString bundle() const { return path("book.varnolet"); }
  // Matches the name ending of files still being written; a finished or failed run must leave
  // none.
  QStringList leftovers() const {
    return QDir(dir_.path()).entryList({"*.part"}, QDir::Files);
  }
  std::vector<QString> entryNames(const QString& file) {
    std::vector<QString> names;
    const StoredZipReader reader = StoredZipReader::open(file);
    for (const ZipEntry& e : reader.entries()) names.push_back(e.name);
    return names;
  }
  // The hash is passed apart from the bytes so that a test can state one that the file on disk
  // does not have.
  BundleWritePlan withEbook(const QByteArray& source, const QString& hash) {
    BundleWritePlan plan = smallBookPlan(dir_.path());
    writeAll(path("book.epub"), source);
    plan.manifest.ebook = BundleEbook{hash, "epub", "epub", true, 1, std::nullopt, std::nullopt, std::nullopt,
                                      std::nullopt, std::nullopt};
    plan.parts.push_back(BundlePart::onDisk("ebook/source.epub", "ebook_source", path("book.epub")));
    plan.parts.push_back(BundlePart::inMemory("ebook/document.json", "ebook_document", R"({"version":1,"blocks":[]})"));
    return plan;
  }

  QTemporaryDir dir_;
};

TEST_F(BundleIoTest, WritesEntriesInOrderAndOpensThemAgain) {
  BundleWritePlan plan = smallBookPlan(dir_.path());
  // Reversing the parts shows that the entry order comes from the writer and not from the order in
  // the plan.
  std::reverse(plan.parts.begin(), plan.parts.end());
  std::vector<std::pair<qint64, qint64>> progress;
  writeBundle(plan, bundle(), {}, [&](qint64 done, qint64 total) { progress.emplace_back(done, total); });
  // The mimetype entry comes first and the manifest last, with the small transcripts and the cover
  // ahead of the audio.
  EXPECT_EQ(entryNames(bundle()), (std::vector<QString>{"mimetype", "transcripts/0.json", "transcripts/1.json", "cover.png",
                                                        "audio/0.mp3", "audio/1.mp3", "audio/2.mp3", "manifest.json"}));
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().first, progress.back().second);
  EXPECT_TRUE(leftovers().isEmpty());

  const OpenedBundle opened = openBundle(bundle(), BundleReaderApp::desktop, QStringLiteral("1.0.1"));
  EXPECT_EQ(opened.manifest.audio().size(), 3u);
  EXPECT_EQ(opened.manifest.audio()[1].sha256, storage::sha256Hex(readAll(path("a1.mp3"))));
  EXPECT_EQ(opened.manifest.requirements, (BundleRequires{"1.0.0", "0.1.0"}));
  // The planned manifest is worked out from the sources without writing a bundle, and must equal
  // the one read back, including the digests and the order of the files.
  const BundleManifest planned = test::await(plannedManifest(plan, [](QString file) -> QCoro::Task<QString> {
    co_return storage::hashFileSha256Now(file).digest;
  }));
  EXPECT_EQ(planned.files, opened.manifest.files);
  EXPECT_EQ(planned, opened.manifest);
}

TEST_F(BundleIoTest, NumbersInPathsOrderEntriesAndOffsetsFollowTheirFiles) {
  BundleWritePlan plan = smallBookPlan(dir_.path());
  // Relies on the position of that transcript in the plan from smallBookPlan; a change of order
  // there would remove a different part.
  plan.parts.erase(plan.parts.begin() + 4);  // the second transcript
  // Compared as text, "10" would sort before "2". The expected order 0, 2, 9, 10 needs the number
  // in the path to be read as a number.
  for (int i : {10, 2, 9}) {
    BundlePart t = BundlePart::inMemory(QStringLiteral("transcripts/%1.json").arg(i), "transcript", "[]");
    t.chapterId = QStringLiteral("c%1").arg(i);
    plan.parts.push_back(t);
  }
  std::vector<BundlePart> ordered = inEntryOrder(plan.parts);
  QStringList paths;
  for (const BundlePart& p : ordered) paths << p.path;
  EXPECT_EQ(paths, (QStringList{"transcripts/0.json", "transcripts/2.json", "transcripts/9.json", "transcripts/10.json",
                                "cover.png", "audio/0.mp3", "audio/1.mp3", "audio/2.mp3"}));

  BundleWritePlan offsets = smallBookPlan(dir_.path());
  // Each offset is tied to something in the bundle: one to a chapter's transcript, the other to an
  // e-book. This plan has neither a transcript for c2 nor an e-book, so both offsets are dropped
  // without an error.
  offsets.manifest.transcriptOffset = BundleTranscriptOffset{120, "c2", "0123456789abcdef", 10, 1.0};
  offsets.manifest.ebookNarrationOffset = BundleEbookOffset{300, QString(64, QLatin1Char('e'))};
  writeBundle(offsets, bundle(), {}, {});
  const BundleManifest written = openBundle(bundle(), BundleReaderApp::desktop, std::nullopt).manifest;
  EXPECT_FALSE(written.transcriptOffset);  // chapter c2 has no transcript in the bundle
  EXPECT_FALSE(written.ebookNarrationOffset);
  // Chapter c1 does have a transcript, so the same offset now survives unchanged. This write also
  // replaces the bundle left by the one before.
  offsets.manifest.transcriptOffset->chapterId = "c1";
  writeBundle(offsets, bundle(), {}, {});
  EXPECT_EQ(openBundle(bundle(), BundleReaderApp::desktop, std::nullopt).manifest.transcriptOffset,
            offsets.manifest.transcriptOffset);
}

TEST_F(BundleIoTest, AnEbookIsWrittenOnlyWhenItsSourceMatches) {
  const QByteArray source("epub bytes");
  writeBundle(withEbook(source, storage::sha256Hex(source)), bundle(), {}, {});
  const BundleManifest included = openBundle(bundle(), BundleReaderApp::desktop, std::nullopt).manifest;
  ASSERT_TRUE(included.ebook);
  EXPECT_TRUE(included.ebookSource());

  // The two ways a source can fail to match: its bytes do not have the stated hash, or the file is
  // gone. Either way the bundle is still written, just without the e-book.
  for (const bool vanished : {false, true}) {
    BundleWritePlan plan = withEbook(source, vanished ? storage::sha256Hex(source) : QString(64, QLatin1Char('0')));
    if (vanished) QFile::remove(path("book.epub"));
    qint64 total = -1;
    qint64 last = -1;
    writeBundle(plan, bundle(), {}, [&](qint64 done, qint64 all) {
      last = done;
      total = all;
    });
    const BundleManifest m = openBundle(bundle(), BundleReaderApp::desktop, std::nullopt).manifest;
    EXPECT_FALSE(m.ebook) << vanished;
    // The document part goes too, although it is held in memory and could have been written; an
    // e-book is included whole or not at all.
    for (const BundleFile& f : m.files) EXPECT_FALSE(f.role.startsWith("ebook_")) << vanished;
    // The total has to leave out the dropped parts, otherwise progress would stop short of it.
    EXPECT_EQ(last, total) << vanished;
  }
}

TEST_F(BundleIoTest, FailuresLeaveNoPartFileAndNoNewDestination) {
  BundleWritePlan grown = smallBookPlan(dir_.path());
  // The file grows by one byte after the plan was made, so what the plan recorded no longer holds.
  // The old bytes are read in full before writeAll opens the file.
  writeAll(path("a1.mp3"), readAll(path("a1.mp3")) + "x");
  EXPECT_THROW(writeBundle(grown, bundle(), {}, {}), BundleSourceChanged);
  EXPECT_FALSE(QFileInfo::exists(bundle()));
  EXPECT_TRUE(leftovers().isEmpty());
  // The hasher here digests the path text instead of the file, which is enough because the call
  // has to throw.
  EXPECT_THROW(test::await(plannedManifest(grown, [](QString f) -> QCoro::Task<QString> { co_return storage::sha256Hex(f); })),
               BundleSourceChanged);

  // A cancel that comes once every part is written still leaves nothing.
  BundleWritePlan plan = smallBookPlan(dir_.path());
  // Set by the last progress report and read by the cancel check, so the cancel arrives at an
  // exact point without any timing.
  bool allWritten = false;
  EXPECT_THROW(writeBundle(plan, bundle(), [&] { return allWritten; },
                           [&](qint64 done, qint64 total) { allWritten = done == total; }),
               BundleCancelled);
  EXPECT_FALSE(QFileInfo::exists(bundle()));
  EXPECT_TRUE(leftovers().isEmpty());

  // An earlier file at the destination stays as it was.
  writeAll(bundle(), "old");
  BundlePart bad = BundlePart::inMemory("x/0", "notes", "n");
  plan.parts.push_back(bad);
  // Differs from the part above only in letter case. Such a pair is refused, as the two would be
  // one file on a file system that ignores case.
  plan.parts.push_back(BundlePart::inMemory("X/0", "notes", "n"));
  EXPECT_THROW(writeBundle(plan, bundle(), {}, {}), WireArgumentError);
  EXPECT_EQ(readAll(bundle()), "old");
  EXPECT_TRUE(leftovers().isEmpty());
}

// Rewrites the manifest entry of a written bundle, keeping the container valid.
void replaceManifest(const QString& folder, const QString& file, const QByteArray& manifest) {
  const StoredZipReader reader = StoredZipReader::open(file);
  // Built as a second file because the entries are still being read from the first.
  const QString rebuilt = folder + "/rebuilt.varnolet";
  StoredZipWriter writer;
  writer.create(rebuilt);
  // Entries are copied in their old order and the writer computes fresh checksums, so a later
  // failure comes from the manifest's content and not from a broken container.
  for (const ZipEntry& entry : reader.entries()) {
    writer.addBytes(entry.name, entry.name == "manifest.json" ? manifest : reader.readSmall(entry));
  }
  writer.finish();
  // QFile::rename does not overwrite an existing file, so the old bundle has to go first.
  QFile::remove(file);
  QFile::rename(rebuilt, file);
}

TEST_F(BundleIoTest, OpeningCrossChecksManifestAndContainer) {
  writeBundle(smallBookPlan(dir_.path()), bundle(), {}, {});
  const QByteArray manifest = openBundle(bundle(), BundleReaderApp::desktop, std::nullopt).manifestBytes;
  auto json = nlohmann::ordered_json::parse(manifest.toStdString());
  // Puts the given bytes in as the manifest, opens the bundle and turns the outcome into text.
  // Every call replaces the whole manifest, so the cases do not affect one another.
  const auto opened = [&](const QByteArray& bytes) -> std::string {
    replaceManifest(dir_.path(), bundle(), bytes);
    try {
      openBundle(bundle(), BundleReaderApp::desktop, std::nullopt);
      return "ok";
    } catch (const BundleDamaged& e) {
      return e.where().toStdString();
    } catch (const BundleManifestException& e) {
      return e.toString().toStdString();
    }
  };
  EXPECT_EQ(opened(manifest), "ok");
  // Valid JSON, but the manifest must be an object.
  EXPECT_EQ(opened("[1]"), "manifest json");
  // C0 AF is an overlong form that UTF-8 forbids, and it is reported as an encoding error before
  // any JSON error.
  EXPECT_EQ(opened("{\"a\":\"\xC0\xAF\"}"), "manifest utf8");
  // A byte order mark is valid UTF-8, so this passes the encoding check and is refused as JSON.
  EXPECT_EQ(opened("\xEF\xBB\xBF{}"), "manifest json");
  auto sized = json;
  // One byte more than the container's entry holds, while the manifest stays well formed, so only
  // the comparison with the container can notice.
  sized["files"][0]["size"] = sized["files"][0]["size"].get<qint64>() + 1;
  EXPECT_EQ(opened(QByteArray::fromStdString(sized.dump())), "cross-check size");
  auto fewer = json;
  // The audio list still refers to the removed file, so the manifest contradicts itself and is
  // refused before it is compared with the container.
  fewer["files"].erase(fewer["files"].size() - 1);  // the last audio file
  EXPECT_EQ(opened(QByteArray::fromStdString(fewer.dump())), "BundleManifestException(damaged: audio.fileId)");
  auto lessCover = json;
  for (std::size_t i = 0; i < lessCover["files"].size(); ++i) {
    if (lessCover["files"][i]["role"] == "cover") lessCover["files"].erase(i);
  }
  // The cover is still in the container but no longer listed, which makes it an extra entry.
  EXPECT_EQ(opened(QByteArray::fromStdString(lessCover.dump())), "cross-check extra");
  auto moreCover = json;
  for (auto& f : moreCover["files"]) {
    if (f["role"] == "cover") {
      // Path and type change together so the manifest stays consistent in itself. Now cover.jpg is
      // listed but absent and cover.png is present but unlisted; the missing one is what gets
      // reported.
      f["path"] = "cover.jpg";
      f["mime"] = "image/jpeg";
    }
  }
  EXPECT_EQ(opened(QByteArray::fromStdString(moreCover.dump())), "cross-check missing");
  auto newer = json;
  newer["requires"]["minDesktopApp"] = "9.0.0";
  EXPECT_EQ(opened(QByteArray::fromStdString(newer.dump())), "ok");  // no own version given
}

TEST_F(BundleIoTest, ExtractionChecksEveryByteAndLeavesNothingOnFailure) {
  writeBundle(smallBookPlan(dir_.path()), bundle(), {}, {});
  OpenedBundle opened = openBundle(bundle(), BundleReaderApp::desktop, std::nullopt);
  QDir(dir_.path()).mkdir("out");
  // Keeps only the last part of the path, so "transcripts/0.json" lands in out/0.json. Transcripts
  // and audio differ in extension and do not collide.
  const BundleDestination into = [&](const BundleFile& f) { return path("out/" + f.path.section('/', -1)); };
  const auto outFiles = [&] { return QDir(path("out")).entryList(QDir::Files); };

  std::vector<std::pair<qint64, qint64>> progress;
  // With no files asked for and the last argument true, the run checks the whole bundle and writes
  // nothing, yet still reports progress up to the total.
  extractVerified(opened, {}, into, {}, [&](qint64 d, qint64 t) { progress.emplace_back(d, t); }, true);
  EXPECT_TRUE(outFiles().isEmpty());
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().first, progress.back().second);

  BundleFile extra;
  extra.role = "notes";
  extra.path = "x/0";
  try {
    extractVerified(opened, {extra}, into, {}, {}, false);
    FAIL();
  } catch (const WireArgumentError& e) {
    EXPECT_EQ(e.message(), "optional files stay put");
  }
  // A real transcript record with only the path changed, so it gets past the check on optional
  // files and fails at the lookup.
  BundleFile absent = opened.manifest.transcripts().front();
  absent.path = "transcripts/7.json";
  try {
    extractVerified(opened, {absent}, into, {}, {}, false);
    FAIL();
  } catch (const WireArgumentError& e) {
    EXPECT_EQ(e.message(), "not in this bundle");
  }

  // One flipped audio byte stops the run before any transcript is written.
  QByteArray bytes = readAll(bundle());
  const ZipEntry* audio = opened.reader.find("audio/1.mp3");
  // Flips the lowest bit of a byte inside the stored audio data. Length and offsets stay the same,
  // so the entries read earlier remain valid and only the checksum can tell.
  bytes[qsizetype(audio->dataOffset + 5)] ^= 1;
  writeAll(bundle(), bytes);
  try {
    // Only transcripts are asked for, but the last argument has the rest of the bundle checked
    // first, which is how the damaged audio is found.
    extractVerified(opened, opened.manifest.transcripts(), into, {}, {}, true);
    FAIL();
  } catch (const BundleDamaged& e) {
    EXPECT_EQ(e.where(), "crc");
  }
  EXPECT_TRUE(outFiles().isEmpty());

  // A failure on the third of five files takes back the first two.
  const std::vector<BundleFile> five{opened.manifest.transcripts()[0], opened.manifest.transcripts()[1],
                                     opened.manifest.audio()[1], opened.manifest.audio()[0], *opened.manifest.cover()};
  // Without the check of the whole bundle, the damage is met only when audio/1.mp3 is reached,
  // after two transcripts have been extracted. Those must be removed again.
  EXPECT_THROW(extractVerified(opened, five, into, {}, {}, false), BundleDamaged);
  EXPECT_TRUE(outFiles().isEmpty()) << outFiles().join(",").toStdString();
  EXPECT_TRUE(QDir(path("out")).entryList({"*.part"}, QDir::Files).isEmpty());
}

}  // namespace
}  // namespace vn::sync

// Local audio inspection over a library database file, real FFprobe and
// FFmpeg runs on files made here, and the real source resolver: container
// chapters before decoding and the probe kept for the next inspection, one
// run per source, covers, fingerprints, book fingerprints and duplicates.
#include "shared/core/audio_ingest/local_audio_inspection_service.h"

#include "shared/core/db/daos/book_inspection_dao.h"
#include "tests/support/audio/ingest_fixtures.h"
#include "tests/shared/core/audio_ingest/library_book_fixture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace vn::audioingest {
namespace {

using vn::test::await;

// Runs the inspection service on real audio files and checks what it writes to the book, source
// and chapter rows. Each test makes files with FFmpeg, seeds a book over them, calls
// inspectSource, inspectBook or inspectPreDecodeContainers, and reads the rows back. The fixture's
// counters show how often a probe or FFmpeg run was needed, which is how reuse and sharing are
// proved. Two tests call the fingerprint functions directly with hand-made values.
const QDateTime kAdded = test::kBookAdded;

class LocalAudioInspectionTest : public test::LibraryBookFixture {
 protected:
  // The base set-up must come first, since the service is built from the DAO and ingest service it
  // creates.
  void SetUp() override {
    LibraryBookFixture::SetUp();
    service_ = std::make_unique<LocalAudioInspectionService>(dao_, paths(), ingest_);
  }
  // The service goes before the base closes the database it works on.
  void TearDown() override {
    service_.reset();
    LibraryBookFixture::TearDown();
  }

  // A book without a cover yields the books folder itself with a trailing slash, so check
  // coverPath first when the difference matters.
  QString coverFile(const QString& bookId) { return books() + "/" + book(bookId).coverPath.value_or(QString()); }

  std::unique_ptr<LocalAudioInspectionService> service_;
};

std::vector<std::pair<qint64, QString>> twelveChapters() {
  std::vector<std::pair<qint64, QString>> list;
  // Starts are 500 ms apart, from 0 to 5500, which fills the 6 second file. The third chapter has
  // an empty title to exercise the fallback name.
  for (int i = 0; i < 12; ++i) list.emplace_back(i * 500, i == 2 ? QString() : "Scene " + QString::number(i + 1));
  return list;
}

TEST_F(LocalAudioInspectionTest, RebuildsContainerChaptersBeforeDecodingAndReusesTheProbe) {
  test::makeChapteredM4b(media("book.m4b"), 6.0, twelveChapters());
  addBook("b", "book", {media("book.m4b")});
  // True means that chapters were rebuilt. The single \"Part 1\" row from addBook gives way to the
  // twelve of the container.
  EXPECT_TRUE(await(service_->inspectPreDecodeContainers("b")));
  const std::vector<db::BookChapter> rebuilt = chapters("b");
  ASSERT_EQ(rebuilt.size(), 12u);
  EXPECT_EQ(rebuilt[0].title, "Scene 1");
  // The untitled chapter is named from its position: index 2 becomes \"Chapter 3\".
  EXPECT_EQ(rebuilt[2].title, "Chapter 3");
  EXPECT_EQ(rebuilt[11].startMs, 5500);
  EXPECT_EQ(book("b").chapterCount, 12);
  // The early pass leaves the source unmarked, so the full inspection below still does its work.
  EXPECT_FALSE(source("b-s0").metadataInspected);
  EXPECT_EQ(probes_, 1);

  await(service_->inspectSource("b", "b-s0"));
  EXPECT_EQ(probes_, 1);  // the probe taken before decoding
  const db::AudioSourceRecord inspected = source("b-s0");
  EXPECT_TRUE(inspected.metadataInspected);
  EXPECT_EQ(inspected.fingerprint, await(audio::AudioSourceResolver::fingerprintFile(media("book.m4b"))));
  EXPECT_EQ(book("b").title, "The Album");  // the album tag replaces the title made from the file name
  // The full inspection does not add the container's chapters a second time.
  EXPECT_EQ(chapters("b").size(), 12u);

  // Inspected once: later calls stop before any probe.
  await(service_->inspectSource("b", "b-s0"));
  EXPECT_EQ(probes_, 1);
}

TEST_F(LocalAudioInspectionTest, BooksWithoutContainersRunNothingBeforeDecoding) {
  test::makeTone(media("01.mp3"), 0.5);
  test::makeTone(media("02.mp3"), 0.5);
  addBook("b", "Tones", {media("01.mp3"), media("02.mp3")});
  EXPECT_FALSE(await(service_->inspectPreDecodeContainers("b")));
  EXPECT_FALSE(await(service_->inspectPreDecodeContainers("missing")));
  // Neither the two MP3 files nor the unknown book id costs a command; the decision needs just the
  // paths.
  EXPECT_EQ(probes_ + ffmpegRuns_, 0);
  EXPECT_EQ(inspectedChaptersOf(AudioProbe{}).size(), 0u);
  // The extension is matched without regard to case and must follow a dot in the file name itself:
  // a bare \"m4b\" does not count, nor does a dot in a folder name. The m4a extension is not among
  // the containers.
  for (const auto& [path, container] : std::vector<std::pair<QString, bool>>{
           {"a.M4B", true}, {"C:\\x.y\\b.mp4", true}, {"c.mka", true}, {"d.MKV", true}, {"e.m4a", false},
           {"f.mp3", false}, {"m4b", false}, {"dir.m4b/file", false}}) {
    EXPECT_EQ(shouldInspectContainerBeforeDecode(path), container) << path.toStdString();
  }
}

TEST_F(LocalAudioInspectionTest, ConcurrentCallsForOneSourceShareOneRun) {
  test::makeTone(media("one.mp3"), 0.5);
  addBook("b", "one", {media("one.mp3")});
  // A QCoro task starts running when it is created, so the first call is under way before the
  // second is made. Awaiting the first before creating the second would test nothing about
  // sharing.
  QCoro::Task<void> first = service_->inspectSource("b", "b-s0");
  // The second call names an input that does not exist. It still succeeds with no further probe,
  // because it joins the running inspection instead of using its own arguments.
  QCoro::Task<void> second = service_->inspectSource("b", "b-s0", {false, nullptr, media("elsewhere.mp3"), {}});
  await(std::move(first));
  await(std::move(second));
  EXPECT_EQ(probes_, 1);
  EXPECT_TRUE(source("b-s0").metadataInspected);

  // The same for a whole book.
  test::makeTone(media("two.mp3"), 0.5);
  addBook("c", "two", {media("two.mp3")});
  QCoro::Task<LocalAudioInspectionResult> a = service_->inspectBook("c");
  QCoro::Task<LocalAudioInspectionResult> b = service_->inspectBook("c");
  // An empty result means that no other book has the same audio.
  EXPECT_EQ(await(std::move(a)), LocalAudioInspectionResult{});
  EXPECT_EQ(await(std::move(b)), LocalAudioInspectionResult{});
  // The count carries on from the first half: one probe for book b and one for book c.
  EXPECT_EQ(probes_, 2);
}

TEST_F(LocalAudioInspectionTest, FailedInspectionLeavesTheSourceForTheNextCaller) {
  test::makeTone(media("gone.mp3"), 0.5);
  addBook("b", "gone", {media("gone.mp3")});
  // Renaming makes the file unreachable while its source row stays as it was.
  ASSERT_TRUE(QFile::rename(media("gone.mp3"), media("away.mp3")));
  const QString message = errorOf([&] { await(service_->inspectSource("b", "b-s0")); });
  EXPECT_EQ(message, audio::AudioSourceResolver::kUnavailable);
  EXPECT_FALSE(source("b-s0").metadataInspected);
  // The whole-book call passes on the same error as the single source.
  EXPECT_EQ(errorOf([&] { (void)await(service_->inspectBook("b")); }), message);

  ASSERT_TRUE(QFile::rename(media("away.mp3"), media("gone.mp3")));
  // The failure is not remembered: once the file is back, a new call inspects it normally.
  await(service_->inspectSource("b", "b-s0"));
  EXPECT_TRUE(source("b-s0").metadataInspected);
}

TEST_F(LocalAudioInspectionTest, TakesTheEmbeddedPictureAsTheCover) {
  test::makeMp3WithCover(media("cover.mp3"), 0.5);
  addBook("b", "cover", {media("cover.mp3")});
  await(service_->inspectSource("b", "b-s0"));
  ASSERT_TRUE(book("b").coverPath.has_value());
  // The stored path is relative to the books folder and starts with the book id, which is why
  // coverFile puts the folder in front.
  EXPECT_TRUE(book("b").coverPath->startsWith("b_cover_"));
  EXPECT_GT(QFileInfo(coverFile("b")).size(), 0);
  // One run is enough to extract the picture.
  EXPECT_EQ(ffmpegRuns_, 1);
}

TEST_F(LocalAudioInspectionTest, FallsBackToTheImageBesideTheFile) {
  test::makeMp3WithCover(media("cover.mp3"), 0.5);
  // The image shares its base name with the audio file and lies in the same folder. Its bytes are
  // plain text, so the comparison below proves a byte-for-byte copy with no decoding.
  QFile image(media("cover.jpg"));
  ASSERT_TRUE(image.open(QIODevice::WriteOnly));
  image.write("sidecar image");
  image.close();
  addBook("b", "cover", {media("cover.mp3")});
  // The MP3 does carry a picture, so extraction is tried and fails, and that failure leads to the
  // image beside it.
  failFfmpeg_ = true;
  await(service_->inspectSource("b", "b-s0"));
  // At least one attempt is required; the exact number of tries is left open.
  EXPECT_GE(ffmpegRuns_, 1);
  QFile copied(coverFile("b"));
  ASSERT_TRUE(copied.open(QIODevice::ReadOnly)) << coverFile("b").toStdString();
  EXPECT_EQ(copied.readAll(), "sidecar image");
}

TEST_F(LocalAudioInspectionTest, ABookWithACoverTemplateGetsNoCover) {
  test::makeMp3WithCover(media("cover.mp3"), 0.5);
  addBook("b", "cover", {media("cover.mp3")},
          [](db::BooksCompanion::InsertOptions& o) { o.coverTemplateId = std::optional<QString>("sunrise"); });
  await(service_->inspectSource("b", "b-s0"));
  EXPECT_EQ(book("b").coverPath, std::nullopt);
  // The template is checked before extraction, so no FFmpeg run is spent on a picture that would
  // not be used.
  EXPECT_EQ(ffmpegRuns_, 0);
  EXPECT_TRUE(source("b-s0").metadataInspected);
}

TEST_F(LocalAudioInspectionTest, TagsFillWhatTheBookLacks) {
  // The title differs from the file name, so the test can tell the tag from the title the book was
  // seeded with.
  test::makeTone(media("tagged.mp3"), 0.5,
                 {"-metadata", "artist=Ann Author", "-metadata", "genre=Mystery", "-metadata", "date=1999",
                  "-metadata", "title=Tagged Title", "-c:a", "libmp3lame"});
  addBook("b", "tagged", {media("tagged.mp3")});
  await(service_->inspectSource("b", "b-s0"));
  const db::Book found = book("b");
  EXPECT_EQ(found.title, "Tagged Title");  // one file: its title tag
  EXPECT_EQ(found.author, "Ann Author");
  EXPECT_EQ(found.genre, "Mystery");
  EXPECT_EQ(found.releaseYear, 1999);
  // The measured length replaces the nominal 1000 set by addBook. The margin of 100 ms allows for
  // the padding that MP3 encoding adds to a half-second tone.
  EXPECT_NEAR(double(found.durationMs), 500.0, 100.0);
}

TEST_F(LocalAudioInspectionTest, WithoutAContentFingerprintTheMetadataFingerprintIsStored) {
  test::makeTone(media("real.mp3"), 0.5);
  // The source row names a file that is not there; the caller hands over
  // the input it has, so neither a lease nor the row gives a fingerprint.
  addBook("b", "meta", {media("listed.mp3")});
  shareProbes_ = true;  // the probe below is the inspection's own again
  // The third option is the input to read in place of the file named by the source row.
  await(service_->inspectSource("b", "b-s0", {true, nullptr, media("real.mp3"), {}}));
  const AudioProbe probe = await(ingest_->probeInput(media("real.mp3")));
  const std::optional<QString> stored = source("b-s0").fingerprint;
  ASSERT_TRUE(stored.has_value());
  // The size is absent from the expected value because addBook found no file at the listed path
  // and left the row's size unset.
  EXPECT_EQ(*stored, metadataFingerprint(std::nullopt, probe));
  // SHA-256 written as hex is 64 characters.
  EXPECT_EQ(stored->size(), 64);
}

TEST_F(LocalAudioInspectionTest, MetadataFingerprintJoinsElevenValuesByNul) {
  AudioProbe probe;
  probe.durationMs = 61000;
  probe.codecName = "mp3";
  probe.formatName = "mp3";
  probe.sampleRate = 44100;
  probe.channels = 2;
  probe.title = "T";
  // Each chapter's start is its second member, yet it comes first in the text: {30000, 0, \"One\"}
  // is written as 0:30000:One.
  probe.chapters = {{30000, 0, "One"}, {61000, 30000, ""}};
  // Position carries the meaning, so an absent value is written as \"null\" and an empty chapter
  // title leaves its trailing colon. Changing the order, a separator or the leading marker changes
  // every fingerprint of this kind.
  const QString text = QStringList{"reference-content-v1", "1234", "61000", "mp3", "null", "mp3", "44100", "2", "T",
                                   "null", "0:30000:One|30000:61000:"}
                           .join(QChar(0));
  const QString expected =
      QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
  EXPECT_EQ(metadataFingerprint(1234, probe), expected);
  // A size that differs by one byte is enough for another fingerprint, and so is the loss of the
  // chapters below.
  EXPECT_NE(metadataFingerprint(1235, probe), expected);
  probe.chapters.clear();
  EXPECT_NE(metadataFingerprint(1234, probe), expected);
}

TEST_F(LocalAudioInspectionTest, BookFingerprintFromOneOrSeveralSources) {
  // A single source's fingerprint is passed through as it is, prefix included, without hashing
  // again.
  EXPECT_EQ(bookFingerprintOfSources({"reference-v2:abc"}), "reference-v2:abc");
  const QByteArray joined = "a|b|c";
  const QString expected = QString::fromLatin1(QCryptographicHash::hash(joined, QCryptographicHash::Sha256).toHex());
  // The values are sorted before joining, so the order of a book's files does not matter: c, a, b
  // hashes the same text as a, b, c.
  EXPECT_EQ(bookFingerprintOfSources({"c", "a", "b"}), expected);

  // The digit in the name sets the length: x1 lasts 0.4 s, x2 0.5 s and x3 0.6 s. The three files
  // therefore hold different audio.
  for (const QString name : {"x1.mp3", "x2.mp3", "x3.mp3"}) test::makeTone(media(name), 0.3 + name.mid(1, 1).toInt() * 0.1);
  addBook("three", "x", {media("x1.mp3"), media("x2.mp3"), media("x3.mp3")});
  EXPECT_EQ(await(service_->inspectBook("three")), LocalAudioInspectionResult{});
  QStringList sources;
  for (const QString id : {"three-s0", "three-s1", "three-s2"}) sources << *source(id).fingerprint;
  // The expected value must be sorted the same way, since the order of the fingerprints does not
  // follow the file names.
  sources.sort();
  const QString three =
      QString::fromLatin1(QCryptographicHash::hash(sources.join('|').toUtf8(), QCryptographicHash::Sha256).toHex());
  EXPECT_EQ(book("three").audioFingerprint, three);

  test::makeTone(media("solo.mp3"), 0.5);
  addBook("solo", "solo", {media("solo.mp3")});
  (void)await(service_->inspectBook("solo"));
  EXPECT_EQ(book("solo").audioFingerprint, source("solo-s0").fingerprint);
  // An unknown book gives an empty result, not an error.
  EXPECT_EQ(await(service_->inspectBook("missing")), LocalAudioInspectionResult{});
}

TEST_F(LocalAudioInspectionTest, ReportsOtherBooksWithTheSameAudio) {
  test::makeTone(media("same.mp3"), 0.5);
  addBook("b", "same", {media("same.mp3")});
  // Only the book itself has the fingerprint: no duplicate.
  EXPECT_EQ(await(service_->inspectBook("b")), LocalAudioInspectionResult{});
  const QString fingerprint = *book("b").audioFingerprint;

  test::makeTone(media("live.mp3"), 0.4);
  test::makeTone(media("gone.mp3"), 0.4);
  addBook("live", "live", {media("live.mp3")});
  // A deletion date makes this a soft-deleted book, which is reported in a field of its own.
  addBook("gone", "gone", {media("gone.mp3")},
          [](db::BooksCompanion::InsertOptions& o) { o.deletedAt = std::optional<QDateTime>(kAdded.addDays(1)); });
  // The two files are 0.4 s long and differ from the 0.5 s one, so the match is planted by writing
  // b's fingerprint into both rows.
  await(dao_->inspection().updateFingerprint("live", fingerprint));
  await(dao_->inspection().updateFingerprint("gone", fingerprint));
  // The book's own stored fingerprint does not hide the others.
  const LocalAudioInspectionResult result = await(service_->inspectBook("b"));
  EXPECT_EQ(result.duplicateBookId, "live");
  EXPECT_EQ(result.deletedDuplicateBookId, "gone");
}

}  // namespace
}  // namespace vn::audioingest

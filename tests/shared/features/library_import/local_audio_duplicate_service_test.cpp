// Duplicate audio detection over a library database file and real files:
// chapters playing the same content twice, the book fingerprint, and the
// other books with the same audio.
#include "shared/core/db/daos/audio_source_dao.h"
#include "shared/core/db/daos/book_import_dao.h"
#include "shared/core/db/daos/book_inspection_dao.h"
#include "shared/features/library_import/local_audio_duplicate_service.h"

#include "shared/core/audio/audio_source_resolver.h"
#include "tests/shared/core/audio_ingest/library_book_fixture.h"
#include "tests/support/audio/audio_fixtures.h"

#include <QCryptographicHash>
#include <QFile>

namespace vn::libraryimport {
namespace {

using audioingest::test::LibraryBookFixture;
using vn::test::await;

class DuplicateServiceTest : public LibraryBookFixture {
 protected:
  void SetUp() override {
    LibraryBookFixture::SetUp();
    service_ = std::make_unique<LocalAudioDuplicateService>(dao_, std::make_shared<audio::AudioSourceResolver>(dao_, log_->paths()));
  }
  void TearDown() override {
    service_.reset();
    LibraryBookFixture::TearDown();
  }
  QString tone(const QString& name, int ms) {
    vn::test::makeSineFile(media(name), ms);
    return media(name);
  }
  QString copyOf(const QString& from, const QString& name) {
    EXPECT_TRUE(QFile::copy(from, media(name)));
    return media(name);
  }
  void storeFingerprint(const QString& sourceId, const QString& fingerprint) {
    db::AudioSourceStateUpdate state;
    state.fingerprint = fingerprint;
    await(dao_->audioSources().updateAudioSourceState(sourceId, "available", state));
  }
  QString fingerprintOf(const QString& path) { return *await(audio::AudioSourceResolver::fingerprintFile(path)); }
  static QString sha(const QString& text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
  }

  std::unique_ptr<LocalAudioDuplicateService> service_;
};

TEST_F(DuplicateServiceTest, OneSourceGivesItsOwnFingerprint) {
  addBook("b", "One", {tone("one.mp3", 400)});
  storeFingerprint("b-s0", "reference-v2:stored");
  const LocalAudioDuplicateResult result = await(service_->inspect("b"));
  EXPECT_EQ(result, LocalAudioDuplicateResult{});
  EXPECT_EQ(book("b").audioFingerprint, "reference-v2:stored");
}

TEST_F(DuplicateServiceTest, RemovesTheChapterOfALaterSourceWithTheSameContent) {
  const QString first = tone("a.mp3", 400);
  addBook("b", "Three", {first, tone("b.mp3", 500), copyOf(first, "a copy.mp3")});
  const LocalAudioDuplicateResult result = await(service_->inspect("b"));
  EXPECT_TRUE(result.removedDuplicates);
  EXPECT_EQ(result.kind, LocalAudioDuplicateKind::none);
  const std::vector<db::BookChapter> kept = chapters("b");
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].audioSourceId, "b-s0");
  EXPECT_EQ(kept[1].audioSourceId, "b-s1");
  EXPECT_EQ(kept[1].chapterIndex, 1);
  EXPECT_EQ(findSource("b-s2"), std::nullopt);
  // Fingerprints computed on the way are stored on the rows.
  EXPECT_EQ(source("b-s0").fingerprint, fingerprintOf(first));
  QStringList both{fingerprintOf(first), fingerprintOf(media("b.mp3"))};
  both.sort();
  EXPECT_EQ(book("b").audioFingerprint, sha(both.join('|')));
}

TEST_F(DuplicateServiceTest, ASingleChapterKeepsBothSourcesOfTheSameContent) {
  const QString own = tone("own.mp3", 400);
  const QString copy = copyOf(own, "copy.mp3");
  const auto row = [](const QString& id, const QString& path) {
    return db::AudioSourceRecordsCompanion::insert(id, "desktop_path", path, QFileInfo(path).fileName(),
                                                   audioingest::test::kBookAdded);
  };
  db::BooksCompanion::InsertOptions options;
  options.audioSourceId = std::optional<QString>("own");
  db::BookChaptersCompanion::InsertOptions chapterOptions;
  chapterOptions.audioSourceId = std::optional<QString>("copy");
  await(dao_->imports().insertReferencedBook(
      db::BooksCompanion::insert("b", "One", "own.mp3", 400, audioingest::test::kBookAdded, options),
      {db::BookChaptersCompanion::insert("b", 0, "One", "copy.mp3", 400, chapterOptions)},
      {row("own", own), row("copy", copy)}));
  const LocalAudioDuplicateResult result = await(service_->inspect("b"));
  EXPECT_FALSE(result.removedDuplicates);
  EXPECT_EQ(chapters("b").size(), 1u);
  EXPECT_TRUE(findSource("copy").has_value());
  EXPECT_EQ(book("b").audioFingerprint, sha(fingerprintOf(own) + "|" + fingerprintOf(own)));
}

TEST_F(DuplicateServiceTest, ABookAudioFingerprintIsReplacedByTheSourceFingerprint) {
  const QString file = tone("one.mp3", 400);
  addBook("b", "One", {file});
  storeFingerprint("b-s0", QString(64, 'a'));
  (void)await(service_->inspect("b"));
  EXPECT_EQ(source("b-s0").fingerprint, fingerprintOf(file));
  EXPECT_EQ(book("b").audioFingerprint, fingerprintOf(file));
}

TEST_F(DuplicateServiceTest, ReportsALiveMatchBeforeADeletedOneAndNeverTheBookItself) {
  addBook("b", "Mine", {tone("mine.mp3", 400)});
  storeFingerprint("b-s0", "reference-v2:same");
  EXPECT_EQ(await(service_->inspect("b")).kind, LocalAudioDuplicateKind::none);  // itself only

  addBook("gone", "Gone", {tone("gone.mp3", 300)},
          [](db::BooksCompanion::InsertOptions& o) { o.deletedAt = std::optional<QDateTime>(audioingest::test::kBookAdded); });
  await(dao_->inspection().updateFingerprint("gone", "reference-v2:same"));
  LocalAudioDuplicateResult result = await(service_->inspect("b"));
  EXPECT_EQ(result.kind, LocalAudioDuplicateKind::deleted);
  ASSERT_TRUE(result.match.has_value());
  EXPECT_EQ(result.match->id, "gone");

  addBook("live", "Live", {tone("live.mp3", 300)});
  await(dao_->inspection().updateFingerprint("live", "reference-v2:same"));
  result = await(service_->inspect("b"));
  EXPECT_EQ(result.kind, LocalAudioDuplicateKind::live);
  EXPECT_EQ(result.match->id, "live");
  EXPECT_EQ(await(service_->inspect("missing")), LocalAudioDuplicateResult{});
}

}  // namespace
}  // namespace vn::libraryimport

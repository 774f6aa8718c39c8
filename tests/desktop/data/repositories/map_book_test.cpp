// mapBook: the screen book of a books-table row, field by field.
#include "desktop/data/repositories/map_book.h"
#include "shared/core/storage/app_paths.h"
#include "tests/support/data_folder/fixed_paths.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vn::repositories {
namespace {

// A data folder whose books folder is not known yet: stored paths are
// mapped as they are.
class MapBook : public ::testing::Test {
 protected:
  // The time last played is passed in separately, because the row does not hold it.
  Book mapped(const db::Book& r, const std::optional<QDateTime>& played) const { return mapBook(*paths, r, played); }

  QTemporaryDir dir;
  // Built from dir, so it has to be declared after it.
  std::shared_ptr<storage::AppPaths> paths = vn::test::pathsIn(dir.path());
};

// A book that is fully imported, with no transcript, ebook, cover or provider. Each test takes a
// new copy and sets just the fields it checks, so a case does not carry over into the next.
db::Book row() {
  db::Book b;
  b.id = QStringLiteral("3f2a9c1e-0000-4000-8000-000000000001");
  b.title = QStringLiteral("Persuasion");
  b.author = QStringLiteral("Jane Austen");
  // Written with backslashes on purpose: the file name must come out right wherever the test runs,
  // although Qt treats a backslash as a separator only on Windows.
  b.audioPath = QStringLiteral("C:\\Users\\me\\Audio\\persuasion.m4b");
  b.durationMs = 30'000'000;
  b.lastPositionMs = 1'234'567;
  b.addedAt = QDateTime::fromSecsSinceEpoch(1'760'000'000);
  b.audioImportState = QStringLiteral("ready");
  b.audioImportProgress = 100;
  b.readAlongSource = QStringLiteral("transcript");
  b.ebookAlignmentState = QStringLiteral("none");
  return b;
}

TEST_F(MapBook, CopiesTheRowAndNamesItsFile) {
  db::Book r = row();
  r.genre = QStringLiteral("Romance");
  r.releaseYear = 1817;
  r.chapterCount = 24;
  r.audioFingerprint = QStringLiteral("abc");
  r.coverTemplateId = QStringLiteral("t3");
  const QDateTime played = QDateTime::fromSecsSinceEpoch(1'760'100'000);
  const Book b = mapped(r, played);
  EXPECT_EQ(b.id, r.id);
  EXPECT_EQ(b.title, "Persuasion");
  EXPECT_EQ(b.author, "Jane Austen");
  EXPECT_EQ(b.genre, "Romance");
  EXPECT_EQ(b.releaseYear, 1817);
  EXPECT_EQ(b.chapterCount, 24);
  EXPECT_EQ(b.fingerprint, "abc");
  EXPECT_EQ(b.coverTemplateId, "t3");
  EXPECT_EQ(b.duration.count(), 30'000'000);
  EXPECT_EQ(b.position.count(), 1'234'567);
  EXPECT_EQ(b.addedAt, r.addedAt);
  EXPECT_EQ(b.lastPlayedAt, played);
  EXPECT_EQ(b.fileName, "persuasion.m4b");
  EXPECT_EQ(b.formatLabel, "M4B");
  // The row holds a progress of 100, but once the state is "ready" the screen book has no progress
  // to show.
  EXPECT_FALSE(b.importProgress);
  EXPECT_FALSE(b.importError);
  EXPECT_FALSE(b.narrator);
  EXPECT_FALSE(b.fileSizeBytes);
  EXPECT_FALSE(b.coverPath);
  EXPECT_EQ(b.source, BookSource::added);
}

TEST_F(MapBook, AuthorTranscriptAndSource) {
  // An author of nothing but spaces and tabs counts as missing, just like no author at all.
  const struct {
    std::optional<QString> author;
    QString shown;
  } authors[] = {{std::nullopt, "Unknown author"}, {QStringLiteral("  \t"), "Unknown author"}, {QStringLiteral("Saki"), "Saki"}};
  for (const auto& c : authors) {
    db::Book r = row();
    r.author = c.author;
    EXPECT_EQ(mapped(r, std::nullopt).author, c.shown);
  }

  // The same row is built up step by step: no transcript path gives none, a path alone gives
  // partial, and the path with the ready flag gives synced.
  db::Book r = row();
  EXPECT_EQ(mapped(r, std::nullopt).transcript, TranscriptStatus::none);
  r.transcriptPath = QStringLiteral("x.transcript.json");
  EXPECT_EQ(mapped(r, std::nullopt).transcript, TranscriptStatus::partial);
  r.transcriptReady = true;
  EXPECT_EQ(mapped(r, std::nullopt).transcript, TranscriptStatus::synced);

  // A provider name without a source of its own falls back to added, as audiobookshelf does here.
  const struct {
    std::optional<QString> provider;
    BookSource source;
  } sources[] = {{std::nullopt, BookSource::added},
                 {QStringLiteral("librivox"), BookSource::librivox},
                 {QStringLiteral("internet_archive"), BookSource::internetArchive},
                 {QStringLiteral("audiobookshelf"), BookSource::added}};
  for (const auto& c : sources) {
    db::Book s = row();
    s.sourceProvider = c.provider;
    EXPECT_EQ(mapped(s, std::nullopt).source, c.source) << c.provider.value_or("none").toStdString();
  }
}

TEST_F(MapBook, EbookStates) {
  // The path is what decides first: "aligned" without an ebook attached is still none. With one
  // attached, four state words mean synced and three mean syncing; the two others here, "none" and
  // "reader_only", show it as attached.
  const struct {
    bool attached;
    QString state;
    EbookStatus status;
  } cases[] = {{false, "aligned", EbookStatus::none},     {true, "aligned", EbookStatus::synced},
               {true, "synced", EbookStatus::synced},     {true, "ready", EbookStatus::synced},
               {true, "complete", EbookStatus::synced},   {true, "queued", EbookStatus::syncing},
               {true, "processing", EbookStatus::syncing}, {true, "running", EbookStatus::syncing},
               {true, "none", EbookStatus::attached},     {true, "reader_only", EbookStatus::attached}};
  for (const auto& c : cases) {
    db::Book r = row();
    if (c.attached) r.ebookPath = QStringLiteral("book.ebook.epub");
    r.ebookAlignmentState = c.state;
    EXPECT_EQ(mapped(r, std::nullopt).ebook, c.status) << c.state.toStdString() << " " << c.attached;
  }
}

TEST_F(MapBook, ImportStateFormatAndCoverSeed) {
  db::Book importing = row();
  importing.audioImportState = QStringLiteral("importing");
  // The row counts in percent and the screen book in fractions, so 37 becomes 0.37.
  importing.audioImportProgress = 37;
  EXPECT_DOUBLE_EQ(mapped(importing, std::nullopt).importProgress.value(), 0.37);
  EXPECT_FALSE(mapped(importing, std::nullopt).importError);

  db::Book failed = row();
  failed.audioImportState = QStringLiteral("import_failed");
  // A failed import keeps the progress it had reached, 12 percent as 0.12, next to its error text.
  failed.audioImportProgress = 12;
  failed.audioImportError = QStringLiteral("The audio could not be read.");
  const Book f = mapped(failed, std::nullopt);
  EXPECT_DOUBLE_EQ(f.importProgress.value(), 0.12);
  EXPECT_EQ(f.importError, "The audio could not be read.");

  db::Book bare = row();
  // Without a dot in the name the label is blank and not the whole file name.
  bare.audioPath = QStringLiteral("no_extension");
  EXPECT_EQ(mapped(bare, std::nullopt).formatLabel, "");
  bare.audioPath = QStringLiteral("/music/track.mp3");
  EXPECT_EQ(mapped(bare, std::nullopt).formatLabel, "MP3");

  // Stable from run to run, non-negative, different for different ids.
  EXPECT_EQ(coverSeedOf(QStringLiteral("pride-and-prejudice")), coverSeedOf(QStringLiteral("pride-and-prejudice")));
  // The mask drops the top bit of the 32-bit value, turning 2166136261 into 18652613. Without it
  // the number would not fit a non-negative int.
  EXPECT_EQ(coverSeedOf(QStringLiteral("")), int(2166136261u & 0x7fffffffu));
  EXPECT_NE(coverSeedOf(QStringLiteral("a")), coverSeedOf(QStringLiteral("b")));
  // A short id, a long one and one shaped like a real id, to try the sign over different amounts
  // of input.
  for (const char* id : {"a", "zzzzzzzzzzzzzzzzzzzz", "3f2a9c1e-0000-4000-8000-000000000001"}) {
    EXPECT_GE(coverSeedOf(QString::fromLatin1(id)), 0);
  }
  EXPECT_EQ(mapped(row(), std::nullopt).coverSeed, coverSeedOf(row().id));
}

TEST_F(MapBook, StoredPathsAreReRootedOntoTheBooksFolderOfTheGivenPaths) {
  db::Book r = row();
  // The folder part belongs to another data folder. Only the file name may survive the mapping,
  // joined to the current books folder.
  r.coverPath = QStringLiteral("C:\\Users\\me\\Varnolet\\books\\persuasion_cover_1.jpg");
  QTemporaryDir other;
  const std::shared_ptr<storage::AppPaths> rooted = vn::test::pathsIn(other.path());
  // Makes the books folder known to these paths. The fixture's own paths skip this step, which is
  // why the last check gets the stored path back unchanged.
  const QString books = rooted->initBooksDir();
  // Calls mapBook directly, because the fixture's helper would use its own paths and not the
  // rooted ones.
  const Book b = mapBook(*rooted, r, std::nullopt);
  EXPECT_EQ(b.coverPath, books + "/persuasion_cover_1.jpg");
  EXPECT_EQ(b.fileName, "persuasion.m4b");
  // The paths of another data folder, whose books folder is not known, leave it as stored.
  EXPECT_EQ(mapped(r, std::nullopt).coverPath, r.coverPath);
}

}  // namespace
}  // namespace vn::repositories

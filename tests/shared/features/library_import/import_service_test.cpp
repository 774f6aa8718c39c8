// The managed copy import over a library database file, real files, the real
// desktop picker and the real local inspection (FFprobe): destinations,
// progress figures, the switch to the copies, failures recorded on the book,
// restarts that reuse complete copies, and the one-at-a-time queue.
#include "shared/features/library_import/import_service.h"

#include "shared/core/audio/audio_fingerprint.h"
#include "shared/core/audio_ingest/local_audio_inspection_service.h"
#include "shared/core/audio_ingest/local_audio_picker.h"
#include "shared/core/db/daos/dao_errors.h"
#include "tests/shared/core/audio_ingest/audio_fixtures.h"
#include "tests/shared/core/audio_ingest/library_book_fixture.h"

#include <QCryptographicHash>
#include <QFile>

namespace vn::libraryimport {
namespace {

using audioingest::test::LibraryBookFixture;
using vn::test::await;

// The desktop picker, recording which destinations it copied to.
class RecordingPicker : public audioingest::DesktopLocalAudioPicker {
 public:
  QStringList copies;
  QCoro::Task<qint64> copySourceToOwned(QString destination, audioingest::CommittedLocalAudioSource source) override {
    copies << QFileInfo(destination).fileName();
    QCoro::Task<qint64> copying = DesktopLocalAudioPicker::copySourceToOwned(destination, source);
    co_return co_await std::move(copying);
  }
};

class ImportServiceTest : public LibraryBookFixture {
 protected:
  void SetUp() override {
    LibraryBookFixture::SetUp();
    await(db_->customStatement("CREATE TABLE progress_log(book TEXT, progress INTEGER)"));
    await(db_->customStatement(
        "CREATE TRIGGER log_progress AFTER UPDATE OF audio_import_progress ON books BEGIN "
        "INSERT INTO progress_log VALUES (NEW.id, NEW.audio_import_progress); END"));
    inspection_ = std::make_shared<audioingest::LocalAudioInspectionService>(dao_, ingest_);
    ImportService::Operations operations;
    operations.inspect = [this](QString bookId, QString sourceId, QString input) -> QCoro::Task<void> {
      audioingest::InspectSourceOptions options;
      options.resolvedInput = input;
      co_await inspection_->inspectSource(bookId, sourceId, options);
    };
    operations.postImport = [this](QString bookId) -> QCoro::Task<void> {
      followed_ << bookId;
      co_return;
    };
    service_ = std::make_unique<ImportService>(dao_, picker_, std::move(operations));
  }
  void TearDown() override {
    service_.reset();
    LibraryBookFixture::TearDown();
  }

  QList<qint64> progressOf(const QString& bookId) {
    QList<qint64> out;
    const auto rows = await(db_->customSelect("SELECT progress FROM progress_log WHERE book = ? ORDER BY rowid", {bookId}));
    for (const auto& row : rows) out << std::get<qint64>(row.value("progress"));
    return out;
  }
  QString owned(const QString& name) const { return books() + "/" + name; }
  QString tone(const QString& name, int ms) {
    audioingest::test::makeTone(media(name), ms / 1000.0);
    return media(name);
  }

  std::shared_ptr<RecordingPicker> picker_ = std::make_shared<RecordingPicker>();
  std::shared_ptr<audioingest::LocalAudioInspectionService> inspection_;
  std::unique_ptr<ImportService> service_;
  QStringList followed_;
};

TEST_F(ImportServiceTest, CopiesTwoFilesInspectsThemAndSwitchesTheBookOver) {
  addBook("b", "Two", {tone("one.mp3", 600), tone("two.MP3", 800)}, {}, true);
  await(service_->startManagedCopyImport("b"));

  EXPECT_EQ(progressOf("b"), (QList<qint64>{25, 50, 70, 90, 100}));
  EXPECT_EQ(picker_->copies, (QStringList{"b__0.mp3", "b__1.mp3"}));
  const db::Book ready = book("b");
  EXPECT_EQ(ready.audioImportState, "ready");
  EXPECT_EQ(ready.audioImportProgress, 100);
  EXPECT_EQ(ready.audioSourceId, std::nullopt);
  EXPECT_EQ(ready.audioPath, "b__0.mp3");
  const std::vector<db::BookChapter> moved = chapters("b");
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_EQ(moved[1].audioPath, "b__1.mp3");
  EXPECT_EQ(moved[1].audioSourceId, std::nullopt);
  EXPECT_NEAR(double(moved[1].durationMs), 800.0, 100.0);
  // The former sources are gone; the book fingerprint combines the copies'.
  EXPECT_EQ(findSource("b-s0"), std::nullopt);
  EXPECT_EQ(findSource("b-s1"), std::nullopt);
  QStringList fingerprints{await(audio::computeAudioFingerprint(owned("b__0.mp3"), moved[0].durationMs)),
                           await(audio::computeAudioFingerprint(owned("b__1.mp3"), moved[1].durationMs))};
  fingerprints.sort();
  EXPECT_EQ(ready.audioFingerprint,
            QString::fromLatin1(
                QCryptographicHash::hash(fingerprints.join('|').toUtf8(), QCryptographicHash::Sha256).toHex()));
  EXPECT_EQ(followed_, QStringList{"b"});
  EXPECT_TRUE(QFileInfo::exists(media("one.mp3")));  // the user's files stay
}

TEST_F(ImportServiceTest, OneFileOfThreeChaptersIsCopiedOnce) {
  audioingest::test::makeChapteredM4b(media("book.m4b"), 3.0, {{0, "A"}, {1000, "B"}, {2000, "C"}});
  addBook("b", "book", {media("book.m4b")}, {}, true);
  await(service_->startManagedCopyImport("b"));
  EXPECT_EQ(progressOf("b"), (QList<qint64>{50, 90, 100}));
  EXPECT_EQ(picker_->copies, QStringList{"b__0.m4b"});
  const std::vector<db::BookChapter> rebuilt = chapters("b");
  ASSERT_EQ(rebuilt.size(), 3u);
  qint64 total = 0;
  for (const db::BookChapter& c : rebuilt) {
    EXPECT_EQ(c.audioPath, "b__0.m4b");
    total += c.durationMs;
  }
  EXPECT_EQ(book("b").audioFingerprint, await(audio::computeAudioFingerprint(owned("b__0.m4b"), total)));
}

TEST_F(ImportServiceTest, AnEmptyCopyIsRecordedAndTheQueueGoesOn) {
  QFile(media("empty.mp3")).open(QIODevice::WriteOnly);
  addBook("bad", "Empty", {media("empty.mp3")}, {}, true);
  addBook("good", "Good", {tone("good.mp3", 500)}, {}, true);
  QCoro::Task<void> first = service_->startManagedCopyImport("bad");
  QCoro::Task<void> second = service_->startManagedCopyImport("good");
  await(std::move(first));
  await(std::move(second));
  EXPECT_EQ(book("bad").audioImportState, "import_failed");
  EXPECT_EQ(book("bad").audioImportError, "Bad state: Managed audio copy is empty");
  EXPECT_EQ(book("good").audioImportState, "ready");
  EXPECT_EQ(followed_, QStringList{"good"});
}

TEST_F(ImportServiceTest, ARestartReusesCompleteCopiesAndRedoesTheRest) {
  addBook("b", "Two", {tone("one.mp3", 500), tone("two.mp3", 500)}, {}, true);
  // An earlier run copied the first file and moved its chapter, and left an
  // empty second destination.
  QDir().mkpath(books());
  ASSERT_TRUE(QFile::copy(media("one.mp3"), owned("b__0.mp3")));
  await(dao_->markCopiedSource(owned("b__0.mp3"), "b", "b-s0"));
  QFile(owned("b__1.mp3")).open(QIODevice::WriteOnly);
  await(service_->startManagedCopyImport("b"));
  EXPECT_EQ(picker_->copies, QStringList{"b__1.mp3"});
  EXPECT_EQ(book("b").audioImportState, "ready");
  EXPECT_GT(QFileInfo(owned("b__1.mp3")).size(), 0);
}

TEST_F(ImportServiceTest, ReadyAndDeletedBooksAreLeftAlone) {
  addBook("ready", "Ready", {tone("r.mp3", 400)});
  addBook("gone", "Gone", {tone("g.mp3", 400)},
          [](db::BooksCompanion::InsertOptions& o) { o.deletedAt = std::optional<QDateTime>(audioingest::test::kBookAdded); },
          true);
  await(service_->startManagedCopyImport("ready"));
  await(service_->startManagedCopyImport("gone"));
  await(service_->startManagedCopyImport("missing"));
  EXPECT_TRUE(picker_->copies.isEmpty());
  EXPECT_EQ(book("gone").audioImportState, "importing");
  EXPECT_TRUE(progressOf("ready").isEmpty());
}

TEST_F(ImportServiceTest, RequestsForOneBookShareItsCopyAndBooksRunInTurn) {
  addBook("a", "A", {tone("a.mp3", 400)}, {}, true);
  addBook("b", "B", {tone("b.mp3", 400)}, {}, true);
  QCoro::Task<void> first = service_->startManagedCopyImport("a");
  QCoro::Task<void> other = service_->startManagedCopyImport("b");
  QCoro::Task<void> again = service_->startManagedCopyImport("a");
  await(std::move(other));
  await(std::move(first));
  await(std::move(again));
  EXPECT_EQ(picker_->copies, (QStringList{"a__0.mp3", "b__0.mp3"}));
  EXPECT_EQ(followed_, (QStringList{"a", "b"}));
}

TEST_F(ImportServiceTest, StartUpResumesEveryImportingBook) {
  addBook("a", "A", {tone("a.mp3", 400)}, {}, true);
  addBook("b", "B", {tone("b.mp3", 400)}, {}, true);
  addBook("r", "R", {tone("r.mp3", 400)});
  await(service_->resumePendingManagedImports());
  // The copies run on; a request for the same book waits for its copy.
  await(service_->startManagedCopyImport("b"));
  await(service_->startManagedCopyImport("a"));
  EXPECT_EQ(book("a").audioImportState, "ready");
  EXPECT_EQ(book("b").audioImportState, "ready");
  EXPECT_EQ(picker_->copies, (QStringList{"a__0.mp3", "b__0.mp3"}));
}

TEST_F(ImportServiceTest, ABookWithoutSourcesFailsWithItsText) {
  // A book of a chapter without a source (an owned file recorded by path).
  db::BooksCompanion row = db::BooksCompanion::insert("p", "Plain", "p.mp3", 1000, audioingest::test::kBookAdded);
  row.audioImportState = QStringLiteral("importing");
  await(dao_->insertBook(row));
  await(service_->startManagedCopyImport("p"));
  EXPECT_EQ(book("p").audioImportError, "Bad state: Managed import has no durable audio sources");
}

TEST(ImportServiceRules, ErrorTextsExtensionsAndProgress) {
  const auto message = [](auto error) { return ImportService::importErrorMessage(std::make_exception_ptr(error)); };
  EXPECT_EQ(message(std::runtime_error("Exception: the disk went away ")), "the disk went away");
  EXPECT_EQ(message(db::StateError("Managed audio copy is empty")), "Bad state: Managed audio copy is empty");
  EXPECT_EQ(message(db::ArgumentError("Destination path is empty")), "Invalid argument(s): Destination path is empty");
  EXPECT_EQ(message(std::runtime_error("   ")), "Import failed");

  for (const auto& [name, extension] : std::vector<std::pair<QString, QString>>{{"a.MP3", ".mp3"},
                                                                                 {"b.tar.m4b", ".m4b"},
                                                                                 {"c.abcdefghi", ".abcdefghi"},
                                                                                 {"d.abcdefghij", ".audio"},
                                                                                 {"e.m_4", ".audio"},
                                                                                 {"f", ".audio"},
                                                                                 {"g.", ".audio"},
                                                                                 {"h.mp3é", ".audio"}}) {
    EXPECT_EQ(managedCopyExtension(name), extension) << name.toStdString();
  }
  EXPECT_EQ(importProgress(0, 50, 1, 2), 25);
  EXPECT_EQ(importProgress(0, 50, 1, 4), 13);  // 12.5, halves away from zero
  EXPECT_EQ(importProgress(0, 50, 1, 3), 17);
  EXPECT_EQ(importProgress(50, 40, 1, 3), 63);
  EXPECT_EQ(importProgress(50, 40, 3, 3), 90);
}

}  // namespace
}  // namespace vn::libraryimport

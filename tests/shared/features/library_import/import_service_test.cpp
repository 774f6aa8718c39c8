// The import service over a library database file, real files, the real
// desktop picker, the real ingest (FFmpeg) and the real local inspection
// (FFprobe): reference imports committed from a pick, chapters appended to a
// book with their rollback, and the managed copy (destinations, progress
// figures, the switch to the copies, failures recorded on the book, restarts
// that reuse complete copies, and the one-at-a-time queue).
#include "shared/features/library_import/import_service.h"

#include "shared/core/audio/audio_fingerprint.h"
#include "shared/core/audio_ingest/local_audio_inspection_service.h"
#include "shared/core/audio_ingest/local_audio_picker.h"
#include "shared/core/db/daos/analytics_dao.h"
#include "shared/core/db/connection/sqlite_session.h"
#include "shared/core/db/daos/audio_source_dao.h"
#include "shared/core/db/daos/book_import_dao.h"
#include "shared/core/db/daos/dao_errors.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/storage/app_paths.h"
#include "tests/support/audio/ingest_fixtures.h"
#include "tests/shared/core/audio_ingest/library_book_fixture.h"
#include "tests/support/data_folder/app_log_lines.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/wait_until.h"

#include <QCryptographicHash>
#include <QDir>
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
    inspection_ = std::make_shared<audioingest::LocalAudioInspectionService>(dao_, paths(), ingest_);
    ImportService::Operations operations;
    operations.paths = paths();
    operations.lease = lease_;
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
  QStringList bookFiles() { return QDir(books()).entryList(QDir::Files, QDir::Name); }
  QString tone(const QString& name, int ms) {
    audioingest::test::makeTone(media(name), ms / 1000.0);
    return media(name);
  }

  std::shared_ptr<RecordingPicker> picker_ = std::make_shared<RecordingPicker>();
  std::shared_ptr<audioingest::LocalAudioInspectionService> inspection_;
  std::unique_ptr<ImportService> service_;
  QStringList followed_;
};

// The desktop picker whose commit answers as the test says, recording releases.
class ScriptedCommitPicker : public audioingest::DesktopLocalAudioPicker {
 public:
  std::vector<audioingest::CommittedLocalAudioSource> answer;
  QStringList released;
  QCoro::Task<std::vector<audioingest::CommittedLocalAudioSource>> commit(audioingest::LocalAudioSelectionBatch) override {
    co_return answer;
  }
  QCoro::Task<void> releasePersisted(audioingest::CommittedLocalAudioSource source) override {
    released << source.token;
    if (source.token == "t-broken") throw std::runtime_error("release refused");
    co_return;
  }
};

audioingest::CommittedLocalAudioSource committed(const QString& token, const QString& locator,
                                                 bool releaseOnRollback = false) {
  return {token, audio::LocalAudioSourceKind::desktopPath, locator, QFileInfo(locator).fileName(), QString("audio/mpeg"),
          qint64(1234), QString("17"), releaseOnRollback};
}

audioingest::LocalAudioSelectionBatch batchOf(const QStringList& tokens) {
  audioingest::LocalAudioSelectionBatch batch{"op", {}};
  for (const QString& token : tokens) batch.selections.push_back({token, token, {}, {}, {}});
  return batch;
}

class ReferenceImportTest : public ImportServiceTest {
 protected:
  void SetUp() override {
    ImportServiceTest::SetUp();
    analytics_ = std::make_shared<db::AnalyticsDao>(*db_);
    ImportService::Operations operations;
    operations.paths = paths();
    operations.lease = lease_;
    operations.analytics = analytics_;
    operations.ingest = ingest_;
    reference_ = std::make_shared<ImportService>(dao_, scripted_, std::move(operations));
  }
  void TearDown() override {
    reference_.reset();
    ImportServiceTest::TearDown();
  }
  ReferenceBook details(const QString& id, const QString& title = "  The Title ", const QString& author = " Ann ") {
    return ReferenceBook{id, title, "Fallback", author, std::nullopt, QString("Fiction"), 1999, "auto_transcribe"};
  }
  std::shared_ptr<ScriptedCommitPicker> scripted_ = std::make_shared<ScriptedCommitPicker>();
  std::shared_ptr<db::AnalyticsDao> analytics_;
  std::shared_ptr<ImportService> reference_;
};

TEST_F(ReferenceImportTest, OneSourceAndChapterPerDistinctReferenceInBatchOrder) {
  scripted_->answer = {committed("t3", "/m/ .mp3"), committed("t1", "/m/01 Intro.mp3"),
                       committed("t2", "/m/01 Intro.mp3"), committed("t4", "/m/Part Four.mp3")};
  const QString id = await(reference_->commitReferenceImport(batchOf({"t1", "t2", "t3", "t4"}),
                                                             details("3f1c2a9e-7b4d-4e0a-9c55-0d2e8f6a1b7c")));
  EXPECT_EQ(id, "3f1c2a9e-7b4d-4e0a-9c55-0d2e8f6a1b7c");
  const db::Book added = book(id);
  EXPECT_EQ(added.title, "The Title");
  EXPECT_EQ(added.author, "Ann");
  EXPECT_EQ(added.audioPath, "01 Intro.mp3");
  EXPECT_EQ(added.durationMs, 0);
  EXPECT_EQ(added.category, "audiobook");
  EXPECT_EQ(added.postImportIntent, "auto_transcribe");
  EXPECT_EQ(added.chapterCount, 3);
  EXPECT_EQ(added.genre, "Fiction");
  EXPECT_EQ(added.releaseYear, 1999);
  const std::vector<db::BookChapter> rows = chapters(id);
  QStringList titles;
  for (const db::BookChapter& c : rows) titles << c.title;
  EXPECT_EQ(titles, (QStringList{"01 Intro", "Chapter 2", "Part Four"}));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(added.audioSourceId, rows[0].audioSourceId);
  const db::AudioSourceRecord first = source(*rows[0].audioSourceId);
  EXPECT_EQ(first.locator, "/m/01 Intro.mp3");
  EXPECT_EQ(first.sourceKind, "desktop_path");
  EXPECT_EQ(first.sizeBytes, 1234);
  EXPECT_EQ(first.revision, "17");
  EXPECT_TRUE(vn::test::waitUntil([&] {
    return !await(db_->customSelect("SELECT 1 FROM book_events WHERE book_id = ? AND event_type = 'added' "
                                    "AND source = 'local_import'",
                                    {id}))
                .empty();
  }));

  // A blank title and author: the fallback title, no author.
  scripted_->answer = {committed("a", "/m/other.mp3")};
  const QString second = await(reference_->commitReferenceImport(batchOf({"a"}), details("b2", "   ", "  ")));
  EXPECT_EQ(book(second).title, "Fallback");
  EXPECT_EQ(book(second).author, std::nullopt);
}

TEST_F(ReferenceImportTest, RefusedCommitsWriteNothingAndReleaseWhatAsksForIt) {
  struct Case {
    std::vector<audioingest::CommittedLocalAudioSource> answer;
    QStringList batch;
    QString error;
  };
  for (const Case& c : {Case{{}, {"t1"}, "Bad state: No audio references were committed"},
                        Case{{committed("t1", "/m/a.mp3"), committed("stray", "/m/b.mp3", true)},
                             {"t1"},
                             "Bad state: Document picker returned an unknown selection"}}) {
    scripted_->answer = c.answer;
    scripted_->released.clear();
    try {
      await(reference_->commitReferenceImport(batchOf(c.batch), details("x")));
      ADD_FAILURE() << c.error.toStdString();
    } catch (const db::StateError& e) {
      EXPECT_EQ("Bad state: " + e.message(), c.error);
    }
  }
  EXPECT_EQ(scripted_->released, QStringList{"stray"});

  // A reference the library already has: the insert refuses it as a whole,
  // and every source that asks is released, a failing release ignored.
  scripted_->answer = {committed("a", "/m/taken.mp3")};
  await(reference_->commitReferenceImport(batchOf({"a"}), details("first")));
  scripted_->answer = {committed("t-broken", "/m/new.mp3", true), committed("t2", "/m/taken.mp3", true),
                       committed("t3", "/m/kept.mp3")};
  scripted_->released.clear();
  EXPECT_ANY_THROW(await(reference_->commitReferenceImport(batchOf({"t-broken", "t2", "t3"}), details("second"))));
  EXPECT_EQ(scripted_->released, (QStringList{"t-broken", "t2"}));
  EXPECT_FALSE(await(dao_->findByIdIncludingDeleted("second")));
  EXPECT_FALSE(await(dao_->audioSources().findAudioSourceByReference("/m/new.mp3", "desktop_path")));

  // A book id that is not plain id text never reaches a file name.
  scripted_->answer = {committed("a", "/m/z.mp3")};
  EXPECT_THROW(await(reference_->commitReferenceImport(batchOf({"a"}), details("../escape"))), db::ArgumentError);
}

class AppendTest : public ReferenceImportTest {
 protected:
  // A ready book of two chapters (indexes 0 and 1) on one file, transcribed.
  void addTranscribedBook() {
    addBook("b", "Book", {tone("kept.mp3", 1000), tone("kept2.mp3", 1000)});
    await(dao_->markTranscriptReady("b", QString("b.transcript.json")));
    for (const QString& file : {paths()->bookTranscript("b"), paths()->bookTranscriptState("b"),
                                paths()->chapterTranscript("b", 0)}) {
      QFile f(file);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("{}");
    }
  }
};

TEST_F(AppendTest, FilesBecomeChaptersAfterTheLastAndTheBookTranscriptGoes) {
  addTranscribedBook();
  audioingest::test::makeChapteredM4b(media("b 2.m4b"), 3.0, {{0, "A"}, {1000, "B"}, {2000, "C"}});
  const QString single = tone("b 10.mp3", 700);
  await(reference_->appendToBook("b", {single, media("b 2.m4b")}));

  const std::vector<db::BookChapter> rows = chapters("b");
  ASSERT_EQ(rows.size(), 6u);
  QStringList summary;
  qint64 total = 0;
  for (const db::BookChapter& c : rows) {
    summary << QString("%1:%2:%3").arg(c.chapterIndex).arg(c.title, c.audioPath);
    total += c.durationMs;
  }
  // Natural order puts "b 2" before "b 10"; file names carry the file index.
  EXPECT_EQ(summary, (QStringList{"0:Part 1:kept.mp3", "1:Part 2:kept2.mp3", "2:A:b__2.m4b", "3:B:b__2.m4b",
                                  "4:C:b__2.m4b", "5:b 10:b__3.mp3"}));
  EXPECT_EQ(rows[3].startMs, 1000);
  EXPECT_EQ(rows[3].endMs, 2000);
  EXPECT_EQ(rows[3].durationMs, 1000);
  EXPECT_NEAR(double(rows[5].durationMs), 700.0, 100.0);
  const db::Book after = book("b");
  EXPECT_EQ(after.durationMs, total);
  EXPECT_FALSE(after.transcriptReady);
  EXPECT_EQ(after.transcriptPath, std::nullopt);
  EXPECT_EQ(after.audioPath, "kept.mp3");
  EXPECT_FALSE(QFileInfo::exists(paths()->bookTranscript("b")));
  EXPECT_FALSE(QFileInfo::exists(paths()->bookTranscriptState("b")));
  EXPECT_TRUE(QFileInfo::exists(paths()->chapterTranscript("b", 0))) << "chapter transcripts stay";

  // A book without chapters starts at 0.
  await(db_->customStatement("DELETE FROM book_chapters WHERE book_id = 'b'"));
  await(reference_->appendToBook("b", {tone("again.mp3", 500)}));
  ASSERT_EQ(chapters("b").size(), 1u);
  EXPECT_EQ(chapters("b")[0].audioPath, "b__0.mp3");

  EXPECT_THROW(await(reference_->appendToBook("nobody", {single})), std::runtime_error);
  try {
    await(reference_->appendToBook("nobody", {single}));
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Book not found: nobody");
  }
}

TEST_F(AppendTest, AFailureTakesBackRowsFilesAndTheBooksState) {
  shareProbes_ = true;  // both appends probe the same b1.mp3
  addTranscribedBook();
  const db::Book before = book("b");
  const QStringList filesBefore = bookFiles();
  const QString missing = media("b2 missing.mp3");
  try {
    await(reference_->appendToBook("b", {tone("b1.mp3", 500), missing, tone("b3.mp3", 500)}));
    ADD_FAILURE();
  } catch (const db::StateError& e) {
    EXPECT_EQ(e.message(), "File no longer exists: " + missing);
  }
  EXPECT_EQ(chapters("b").size(), 2u);
  EXPECT_EQ(book("b").audioPath, before.audioPath);
  EXPECT_EQ(book("b").durationMs, before.durationMs);
  EXPECT_TRUE(book("b").transcriptReady);
  EXPECT_EQ(bookFiles(), filesBefore) << "the first file's copy is deleted again";

  // The book-level transcript cannot be dropped: the chapters go again and
  // the book is still marked transcribed, its path too.
  ImportService::Operations refusing;
  refusing.paths = paths();
  refusing.lease = lease_;
  refusing.ingest = ingest_;
  refusing.dropBookTranscript = [](const QString&) { throw std::runtime_error("transcript file busy"); };
  ImportService stuck(dao_, scripted_, std::move(refusing));
  EXPECT_THROW(await(stuck.appendToBook("b", {tone("b1.mp3", 500)})), std::runtime_error);
  EXPECT_EQ(chapters("b").size(), 2u);
  EXPECT_TRUE(book("b").transcriptReady);
  EXPECT_EQ(book("b").transcriptPath, "b.transcript.json");
  EXPECT_EQ(bookFiles(), filesBefore);
}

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

TEST_F(ImportServiceTest, AFailedCopyLeavesNoCopyBehindAndTheRetryCopiesAgain) {
  addBook("b", "Two", {tone("one.mp3", 500), tone("two.mp3", 500)}, {}, true);
  // The first file is copied, then the second is gone.
  ASSERT_TRUE(QFile::rename(media("two.mp3"), media("two.later")));
  await(service_->startManagedCopyImport("b"));
  EXPECT_EQ(book("b").audioImportState, "import_failed");
  EXPECT_EQ(picker_->copies, (QStringList{"b__0.mp3", "b__1.mp3"})) << "the second copy is tried and fails";
  EXPECT_EQ(bookFiles(), QStringList()) << "the first file's copy is nobody's";
  EXPECT_TRUE(QFileInfo::exists(media("one.mp3"))) << "the user's files stay";

  ASSERT_TRUE(QFile::rename(media("two.later"), media("two.mp3")));
  await(service_->startManagedCopyImport("b"));
  EXPECT_EQ(book("b").audioImportState, "ready");
  EXPECT_EQ(bookFiles(), (QStringList{"b__0.mp3", "b__1.mp3"}));
}

TEST_F(ImportServiceTest, ARestartReusesCompleteCopiesAndRedoesTheRest) {
  addBook("b", "Two", {tone("one.mp3", 500), tone("two.mp3", 500)}, {}, true);
  // An earlier run copied the first file and moved its chapter, and left an
  // empty second destination.
  QDir().mkpath(books());
  ASSERT_TRUE(QFile::copy(media("one.mp3"), owned("b__0.mp3")));
  await(dao_->imports().markCopiedSource(owned("b__0.mp3"), "b", "b-s0"));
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

  // A query that fails is printed and logged, and the step still ends well.
  await(db_->customStatement("ALTER TABLE books RENAME TO books_away"));
  vn::test::StderrCapture printed;
  EXPECT_NO_THROW(await(service_->resumePendingManagedImports()));
  EXPECT_TRUE(printed.text().contains("Managed import recovery failed: "));
  await(db_->customStatement("ALTER TABLE books_away RENAME TO books"));
  EXPECT_TRUE(vn::test::waitUntil(
      [&] { return vn::test::appLogText(at("support")).contains("\"feature\":\"import-managed-resume\""); }));
}

TEST_F(ImportServiceTest, ABookWithoutSourcesFailsWithItsText) {
  // A book of a chapter without a source (an owned file recorded by path).
  db::BooksCompanion row = db::BooksCompanion::insert("p", "Plain", "p.mp3", 1000, audioingest::test::kBookAdded);
  row.audioImportState = QStringLiteral("importing");
  await(dao_->imports().insertBook(row));
  await(service_->startManagedCopyImport("p"));
  EXPECT_EQ(book("p").audioImportError, "Bad state: Managed import has no durable audio sources");

  // A book id that would name files outside the books folder copies nothing.
  addBook("../p", "Outside", {tone("out.mp3", 500)}, {}, true);
  await(service_->startManagedCopyImport("../p"));
  EXPECT_EQ(book("../p").audioImportState, "import_failed");
  EXPECT_EQ(book("../p").audioImportError, "Invalid argument(s): Book id is not a plain id");
  EXPECT_TRUE(picker_->copies.isEmpty());
  EXPECT_FALSE(isPlainIdText(""));
  EXPECT_FALSE(isPlainIdText("a/b"));
  EXPECT_FALSE(isPlainIdText(QString(129, 'a')));
  EXPECT_TRUE(isPlainIdText("3f1c2a9e-7b4d-4e0a-9c55-0d2e8f6a1b7c"));
  EXPECT_TRUE(isPlainIdText("demo_book-1"));
}

TEST_F(ImportServiceTest, TheProvidersServiceDispatchesTheBookOnceItsCopyIsDone) {
  // A phone waits for the book's audio; its intent hands the book to it.
  addBook("b", "Book", {tone("one.mp3", 500)},
          [](db::BooksCompanion::InsertOptions& o) { o.postImportIntent = QStringLiteral("desktop_transcribe"); }, true);
  await(db_->customStatement(
      "INSERT INTO paired_desktops(id, name, platform, fp_spki_sha256, pair_id, created_at, last_peer_stamp_ms) "
      "VALUES('d', 'PC', 'windows', 'f', 'p', 0, 0)"));
  await(db_->customStatement(
      "INSERT INTO desktop_jobs(id, desktop_id, book_id, kind, origin, state, error_code, created_at, updated_at) "
      "VALUES('j', 'd', 'b', 'transcribe', 'phone', 'waiting_for_audio', NULL, 0, 0)"));
  auto registry = std::make_unique<services::Registry>(
      std::vector<services::Override>{db::databaseProvider.overrideWithValue(db_)});
  std::shared_ptr<ImportService> service = registry->read(importServiceProvider);
  await(service->startManagedCopyImport("b"));
  EXPECT_EQ(book("b").audioImportState, "ready");
  const auto jobs = await(db_->customSelect("SELECT state FROM desktop_jobs WHERE id = 'j'"));
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(std::get<QString>(jobs[0].value("state")), "pending_match");

  // A copy that outlives the registry keeps its service and asks the gone
  // registry for nothing.
  addBook("c", "Later", {tone("two.mp3", 500)}, {}, true);
  QCoro::Task<void> copying = service->startManagedCopyImport("c");
  service.reset();
  registry.reset();
  await(std::move(copying));
  EXPECT_EQ(book("c").audioImportState, "ready");
}

TEST(ImportServiceRules, ErrorTextsExtensionsAndProgress) {
  const auto message = [](auto error) { return ImportService::importErrorMessage(std::make_exception_ptr(error)); };
  EXPECT_EQ(message(std::runtime_error("Exception: the disk went away ")), "the disk went away");
  EXPECT_EQ(message(db::StateError("Managed audio copy is empty")), "Bad state: Managed audio copy is empty");
  EXPECT_EQ(message(db::ArgumentError("Destination path is empty")), "Invalid argument(s): Destination path is empty");
  EXPECT_EQ(message(std::runtime_error("   ")), "Import failed");
  EXPECT_EQ(message(db::SqliteException(5, "database is locked", "INSERT INTO books")),
            "Another program was using the library file. Try adding it again.");
  EXPECT_EQ(message(db::SqliteException(8 | (6 << 8), "attempt to write a readonly database")),
            "The library file could not be written.");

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

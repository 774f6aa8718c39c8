// The batch importer over a library database file, real ffmpeg-made MP3s,
// the real draft builder, preflight, import index and duplicate check; the
// managed copy and the side steps (new books, narrators, post-import
// dispatch, deletion) are recorded by hand-driven stand-ins.
#include "desktop/services/add/batch_importer/batch_importer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <map>

#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "desktop/services/add/batch_importer/batch_importer_providers.h"
#include "desktop/services/add/book_draft/book_draft_builder.h"
#include "desktop/services/add/import_index/import_index.h"
#include "shared/core/audio/audio_source_resolver.h"
#include "shared/core/db/daos/analytics_dao.h"
#include "shared/core/db/daos/audio_source_dao.h"
#include "shared/core/db/daos/book_import_dao.h"
#include "shared/core/util/async/async_gate.h"
#include "shared/features/library/book_deletion_service.h"
#include "shared/features/library_import/import_service.h"
#include "shared/features/library_import/local_audio_duplicate_service.h"
#include "shared/features/library_import/os_file_info.h"
#include "shared/core/storage/book_lifecycle_lock.h"
#include "tests/support/audio/ingest_fixtures.h"
#include "tests/shared/core/audio_ingest/library_book_fixture.h"
#include "tests/support/stopped_child.h"
#include "tests/support/wait_until.h"

namespace vn::batchimporter {
namespace {

using importerrors::ImportProblem;
using importscanner::ScanCandidate;
using importscanner::ScanFile;
using importscanner::ScanFlag;
using vn::test::await;

// Free space as the test sets it; every drive fixed, no cloud files.
class FakeFileInfo : public libraryimport::OsFileInfo {
 public:
  // Left unset, freeBytes answers nullopt. The preflight then lets copies through, which the
  // disk-full test relies on when it resets this before its retry.
  std::optional<qint64> free;
  // The nullopt here and the fixed drive kind below leave free space as the only file system fact
  // a test varies.
  std::optional<std::uint32_t> attributes(const QString&) const override { return std::nullopt; }
  std::optional<qint64> freeBytes(const QString&) const override { return free; }
  libraryimport::DriveKind driveKind(const QString&) const override { return libraryimport::DriveKind::fixed; }
};

// The shared wait, with a longer limit: most waits here follow ffprobe runs.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
  return vn::test::waitUntil(condition, limit);
}

// A run awaited in the background while the test drives the loop.
struct Background {
  // Empty until the run returns, and still empty when it threw. In that case error is set instead,
  // so tests assert on error before they read the result.
  std::optional<BatchSnapshot> result;
  std::exception_ptr error;
  bool done = false;
};
// Both parameters are taken by value, so the coroutine frame owns the task and a share of the
// output. QCoro tasks start at once and go on after the returned Task is dropped, which lets
// callers ignore the return value.
QCoro::Task<void> runInto(QCoro::Task<BatchSnapshot> task, std::shared_ptr<Background> out) {
  try {
    out->result = co_await std::move(task);
  } catch (...) {
    out->error = std::current_exception();
  }
  // Set last and on both paths, so a test that sees done can read result or error without another
  // wait.
  out->done = true;
}

class BatchImporterTest : public audioingest::test::LibraryBookFixture {
 protected:
  // The base runs first because it provides the dao_, db_ and log_ used below. make() comes last
  // because it hands the index, file info, analytics and duplicate service to the importer.
  void SetUp() override {
    LibraryBookFixture::SetUp();
    index_ = std::make_shared<importindex::ImportIndex>(*dao_, [this] { return at("import-index.json"); });
    info_ = std::make_shared<FakeFileInfo>();
    analytics_ = std::make_shared<db::AnalyticsDao>(*db_);
    auto resolver = std::make_shared<audio::AudioSourceResolver>(dao_, log_->paths());
    duplicates_ = std::make_shared<libraryimport::LocalAudioDuplicateService>(dao_, resolver);
    importer_ = make();
  }
  void TearDown() override {
    // A test that stopped at a failed assertion can leave its run under way,
    // held at the copy gate. The run's steps resume on the importer and the
    // database, so the run must end before they go.
    if (importer_ && importer_->running()) {
      // The gate opens before the cancel because cancelling lets a copy under way finish. A copy
      // still held at the gate would keep the run from ever ending.
      gate_->open();
      importer_->cancel();
      EXPECT_TRUE(waitUntil([&] { return !importer_->running(); }, std::chrono::seconds(60)));
    }
    // The importer goes before the base tears down the database it writes to.
    importer_.reset();
    LibraryBookFixture::TearDown();
  }

  // What is read here is fixed for the importer's life: index_, info_, busyPauses_ and
  // adjustDrafts_, so a test that changes one of them has to call make() again. The copy switches,
  // onSnapshot_ and deletion_ are looked up on each call through this and may change in the middle
  // of a run.
  std::unique_ptr<BatchImporter> make() {
    BatchImporter::Collaborators c;
    c.dao = dao_;
    bookdraft::BookDraftBuilder::Services drafting = bookdraft::BookDraftBuilder::servicesOver(*ingest_, paths());
    // The hook runs while the services are still a local value, so it can wrap one of them before
    // the builder takes them over.
    if (adjustDrafts_) adjustDrafts_(drafting);
    c.drafts = std::make_shared<bookdraft::BookDraftBuilder>(std::move(drafting));
    c.preflight = std::make_shared<importpreflight::ImportPreflight>(info_);
    c.index = index_;
    c.booksFolder = [this] { return books(); };
    c.startManagedCopy = [this](QString bookId) { return copy(bookId); };
    c.dispatchPostImport = record(dispatched_);
    // The id is recorded first, whether or not a real deletion follows. Without deletion_ the
    // book's row stays in the database, and tests that count rows have to include it.
    c.deleteBook = [this](QString bookId) -> QCoro::Task<void> {
      deleted_ << bookId;
      if (deletion_) {
        QCoro::Task<library::BookDeletionResult> deleting = deletion_->deleteBook(bookId);
        co_await std::move(deleting);
      }
    };
    c.addToNewBooks = record(newBooks_);
    c.announceAdded = record(announced_);
    c.rememberNarrator = [this](QString bookId, QString narrator) -> QCoro::Task<void> {
      narrators_[bookId] = narrator;
      co_return;
    };
    c.analytics = analytics_;
    c.duplicates = duplicates_;
    // A short poll, so that a change to a book row during a copy shows up in the items well within
    // the waits of the tests.
    c.pollInterval = std::chrono::milliseconds(20);
    c.busyPauses = busyPauses_;
    auto importer = std::make_unique<BatchImporter>(std::move(c));
    // The importer is both sender and context, so the connection ends with it. The slot runs
    // directly inside the emission, which means onSnapshot_ can act on the importer at exactly
    // that point of the run.
    QObject::connect(importer.get(), &BatchImporter::snapshot, importer.get(), [this](const BatchSnapshot& s) {
      ++emitted_;
      const QString status = s.status.value_or("(none)");
      // Only changes of status are kept: snapshots with A, A, B leave A, B. Expected lists are
      // therefore sequences of transitions and do not depend on how many snapshots were sent. A
      // snapshot without a status is recorded as "(none)".
      if (statuses_.isEmpty() || statuses_.back() != status) statuses_ << status;
      if (onSnapshot_) onSnapshot_(s);
    });
    return importer;
  }

  // The returned operation holds a reference to the list, so the list has to outlive the importer.
  // Members of the fixture do. The body never suspends, so the id is recorded by the time the call
  // returns.
  BatchImporter::BookOperation record(QStringList& into) {
    return [&into](QString bookId) -> QCoro::Task<void> {
      into << bookId;
      co_return;
    };
  }

  // The managed copy: waits for the gate while copies are held, then marks
  // the book ready, or failed with the set text.
  QCoro::Task<void> copy(QString bookId) {
    // Recorded before the gate, so a test can wait for the first entry here and know that the copy
    // has begun and is being held.
    copiesStarted_ << bookId;
    // Opening the gate releases the held copy and lets later ones straight through, even with
    // holdCopies_ still true. The isOpen check avoids waiting for a signal that has already been
    // sent.
    if (holdCopies_ && !gate_->isOpen()) co_await qCoro(gate_.get(), &async::AsyncGate::done);
    if (copyRecordsNothing_) co_return;
    // The failure text is read only after the gate, so a test can decide the outcome of a copy
    // while it is held. A text that is not empty is recorded through the DAO, as a real failure
    // with a reason.
    if (copyFailure_ && !copyFailure_->isEmpty()) {
      QCoro::Task<qint64> failing = dao_->imports().markAudioImportFailed(bookId, *copyFailure_);
      co_await std::move(failing);
      co_return;
    }
    // Two cases reach this point. With copyFailure_ set but empty, the book is marked failed and
    // its error column is NULL. With it unset, the copy succeeds and the row becomes ready at 100.
    const QString sql = copyFailure_
                            ? QStringLiteral("UPDATE books SET audio_import_state = 'import_failed', "
                                             "audio_import_error = NULL WHERE id = ?")
                            : QStringLiteral("UPDATE books SET audio_import_state = 'ready', "
                                             "audio_import_progress = 100 WHERE id = ?");
    QCoro::Task<void> writing = db_->customStatement(sql, {bookId});
    co_await std::move(writing);
  }

  // Each tag is a key=value pair that becomes one -metadata argument. Tests give their tones
  // different lengths or tags on purpose, since files with equal bytes count as the same audio.
  QString tone(const QString& name, double seconds, const QStringList& tags = {}) {
    QStringList out;
    for (const QString& t : tags) out << "-metadata" << t;
    // Names may contain a folder, such as "Road/01.mp3", and that folder has to exist before the
    // file is written.
    QDir().mkpath(QFileInfo(media(name)).path());
    audioingest::test::makeTone(media(name), seconds, out);
    return media(name);
  }
  // An MP3 with an attached picture, which the draft copies as the cover.
  QString withCover(const QString& name) {
    QDir().mkpath(QFileInfo(media(name)).path());
    audioingest::test::makeMp3WithCover(media(name), 0.3);
    return media(name);
  }
  // Stands in for the scanner's reading of one file. A path that does not exist still gets a size
  // of 1000 and a fixed time, so a candidate can name a file that went missing after the scan.
  static ScanFile scanned(const QString& path) {
    const QFileInfo info(path);
    ScanFile f;
    f.path = path;
    f.name = info.fileName();
    f.size = info.exists() ? info.size() : 1000;
    f.modified = info.exists() ? info.lastModified() : QDateTime::fromSecsSinceEpoch(1714557600);
    return f;
  }
  // The files keep the order given, which lets a test pass them in the wrong order. Setting picked
  // marks them as files chosen one by one, which the storage options treat differently from a
  // folder.
  static ScanCandidate candidate(const QString& id, const QString& title, const QStringList& files,
                                 bool picked = false) {
    ScanCandidate c;
    c.id = id;
    c.title = title;
    // QStringList::value gives an empty string for a missing index, so a candidate without files
    // can be built too.
    c.folder = QFileInfo(files.value(0)).path();
    for (const QString& f : files) c.audio.push_back(scanned(f));
    if (picked) c.flags.insert(ScanFlag::pickedFiles);
    return c;
  }
  // With transcribe set, the stored book carries the intent "auto_transcribe" for after its
  // import.
  static BatchOptions keepInPlace(bool transcribe = false) {
    BatchOptions options;
    options.copy = false;
    options.transcribeAfter = transcribe;
    return options;
  }
  static BatchOptions copying() {
    BatchOptions options;
    options.copy = true;
    return options;
  }
  // Begins the run and returns while it is still going. The caller then drives the event loop with
  // waitUntil and looks at the shared result, whose other owner is the coroutine itself.
  std::shared_ptr<Background> start(std::vector<ScanCandidate> candidates, BatchOptions options) {
    auto out = std::make_shared<Background>();
    runInto(importer_->run(std::move(candidates), options), out);
    return out;
  }
  // The text is pasted into the SQL as it stands, so callers may append a condition, as in
  // count("books WHERE deleted_at IS NULL"). A plain count("books") includes rows that are only
  // marked as deleted.
  qint64 count(const QString& table) {
    const auto rows = await(db_->customSelect("SELECT COUNT(*) AS n FROM " + table));
    return std::get<qint64>(rows.at(0).value("n"));
  }
  // Finds nothing for a book that the real deletion service has removed, which is how tests tell a
  // deleted book from a kept one.
  std::optional<db::Book> live(const QString& id) { return await(dao_->findById(id)); }

  std::shared_ptr<importindex::ImportIndex> index_;
  std::shared_ptr<FakeFileInfo> info_;
  std::shared_ptr<db::AnalyticsDao> analytics_;
  std::shared_ptr<libraryimport::LocalAudioDuplicateService> duplicates_;
  std::unique_ptr<BatchImporter> importer_;
  // Ids are appended in the order of the calls, and most checks compare a whole list. A side step
  // that is missing, repeated or made for the wrong book fails alike.
  QStringList copiesStarted_, dispatched_, deleted_, newBooks_, announced_, statuses_;
  std::map<QString, QString> narrators_;
  std::optional<QString> copyFailure_;  // every copy fails with it; empty: without a reason
  // Read when a copy starts. It has no effect once gate_ has been opened.
  bool holdCopies_ = false;
  // The copy ends without a word in the book row, as one whose every write
  // was refused for a busy library file does.
  bool copyRecordsNothing_ = false;
  // Copied into the importer by make(): the pauses before a write that met a busy library file is
  // tried again.
  std::vector<std::chrono::milliseconds> busyPauses_{std::chrono::seconds(3)};
  std::shared_ptr<async::AsyncGate> gate_ = std::make_shared<async::AsyncGate>();
  // Called after the status has been recorded, from inside the importer's signal, so a slow hook
  // holds up the run itself.
  std::function<void(const BatchSnapshot&)> onSnapshot_;
  // Applied in make() only, so setting it has no effect until importer_ is built again.
  std::function<void(bookdraft::BookDraftBuilder::Services&)> adjustDrafts_;
  // Deletes books for real when set; else deletions are only recorded.
  std::unique_ptr<library::BookDeletionService> deletion_;
  int emitted_ = 0;

  // Can be called after SetUp, because the importer's deleteBook looks at deletion_ each time it
  // is called. Ids still go to deleted_ as well.
  void deleteForReal() {
    library::BookDeletionService::Hooks hooks;
    hooks.booksDirectory = [this]() -> QCoro::Task<QString> { co_return books(); };
    hooks.locks = std::make_shared<storage::BookLifecycleLock>();
    const auto nothing = [](QString) -> QCoro::Task<void> { co_return; };
    deletion_ = std::make_unique<library::BookDeletionService>(dao_, nothing, db_, nothing, hooks);
  }
};

TEST_F(BatchImporterTest, AKeptInPlaceBookIsWrittenInOneGoWithItsSourcesChaptersAndSideSteps) {
  // The artist tag holds two names split by a slash: the first becomes the author and the second
  // the narrator. Of the two genres only the first is stored.
  const QString one = tone("Road/01.mp3", 0.4, {"album=The Long Road", "artist=Ann Author/Ned Narrator", "track=1",
                                                "title=Opening", "genre=Fantasy; Adventure", "date=2001"});
  const QString two = tone("Road/02.mp3", 0.3, {"album=The Long Road", "track=2", "title=Closing"});
  ScanCandidate unselected = candidate("c2", "Unselected", {tone("Other/x.mp3", 0.2)});
  unselected.selected = false;
  // Built with a real file and then emptied, so the missing audio is the one reason for it to be
  // left out.
  ScanCandidate silent = candidate("c3", "No audio", {one});
  silent.audio.clear();

  // The files are handed over in reverse, so the chapter checks below also prove that the draft
  // puts them in order: 01.mp3 is chapter 0 and gives the book its audio path.
  const BatchSnapshot final = await(importer_->run(
      {candidate("c1", "Road", {two, one}), unselected, silent}, keepInPlace(true)));

  EXPECT_FALSE(final.running);
  EXPECT_EQ(final.status, std::nullopt);
  ASSERT_EQ(final.items.size(), 1u) << "unselected candidates and those without audio stay out";
  const BatchItem& item = final.items[0];
  EXPECT_EQ(item.state, BatchItemState::done);
  EXPECT_EQ(item.progress, 1.0);
  EXPECT_EQ(item.title, "The Long Road");
  EXPECT_EQ(item.plan, importpreflight::StoragePlan::keepInPlace());
  EXPECT_EQ(final.added(), 1);
  EXPECT_EQ(final.needAttention(), 0);
  EXPECT_EQ(final.fraction(), 1.0);
  // The candidate's title is used while the files are being read, and the album tag's title from
  // "Adding" on. No status names the unselected book, so its files were not read.
  EXPECT_EQ(statuses_, (QStringList{"Checking your files", "Reading Road", "Reading Road (1 of 2 files)",
                                    "Reading Road (2 of 2 files)", "Adding The Long Road", "Finishing copies",
                                    "(none)"}));

  ASSERT_TRUE(item.bookId.has_value());
  const QString bookId = *item.bookId;
  const db::Book book = *live(bookId);
  EXPECT_EQ(book.title, "The Long Road");
  EXPECT_EQ(book.author, "Ann Author");
  EXPECT_EQ(book.category, "audiobook");
  EXPECT_EQ(book.postImportIntent, "auto_transcribe");
  EXPECT_EQ(book.audioImportState, "ready");
  EXPECT_EQ(book.genre, "Fantasy");
  EXPECT_EQ(book.releaseYear, 2001);
  EXPECT_EQ(book.chapterCount, 2);
  EXPECT_EQ(book.synopsis, std::nullopt);
  EXPECT_EQ(book.audioPath, "01.mp3");
  // The this-> is needed: the local variable already hides the fixture's method of the same name
  // inside its own initializer.
  const std::vector<db::BookChapter> chapters = this->chapters(bookId);
  ASSERT_EQ(chapters.size(), 2u);
  EXPECT_EQ(chapters[0].chapterIndex, 0);
  EXPECT_EQ(chapters[0].title, "Opening");
  EXPECT_EQ(chapters[1].audioPath, "02.mp3");
  // The book row points at the source of its first chapter; it has no source row of its own.
  EXPECT_EQ(book.audioSourceId, chapters[0].audioSourceId);
  for (const auto& [chapter, path] : {std::pair{chapters[0], one}, std::pair{chapters[1], two}}) {
    const db::AudioSourceRecord row = source(*chapter.audioSourceId);
    EXPECT_EQ(row.sourceKind, "desktop_path");
    EXPECT_EQ(row.locator, path);
    EXPECT_EQ(row.displayName, QFileInfo(path).fileName());
    EXPECT_EQ(row.sizeBytes, QFileInfo(path).size());
    // The revision is the file's modification time in milliseconds, written as text. Together with
    // the size it lets a changed file be told from the one that was added.
    EXPECT_EQ(row.revision, QString::number(QFileInfo(path).lastModified().toMSecsSinceEpoch()));
    EXPECT_TRUE(row.fingerprint.value_or("").startsWith("reference-v2:"));
    EXPECT_EQ(row.mimeType, "audio/mpeg");
    EXPECT_TRUE(row.metadataInspected);
  }

  EXPECT_EQ(index_->entryFor(one)->bookId, bookId);
  EXPECT_EQ(index_->entryFor(two)->bookId, bookId);
  EXPECT_FALSE(index_->dirty()) << "the index is written at the end of the batch";
  EXPECT_EQ(newBooks_, QStringList{bookId});
  EXPECT_EQ(announced_, QStringList{bookId}) << "the added book is told to the app (its first-book badge)";
  EXPECT_EQ(narrators_[bookId], "Ned Narrator");
  EXPECT_EQ(dispatched_, QStringList{bookId});
  EXPECT_TRUE(copiesStarted_.isEmpty());
  // The event is waited for instead of read at once, since the end of the run does not mean that
  // the row has been written.
  EXPECT_TRUE(waitUntil([&] { return count("book_events WHERE event_type = 'added'") == 1; }));
  const auto events = await(db_->customSelect("SELECT book_id, source FROM book_events"));
  EXPECT_EQ(std::get<QString>(events.at(0).value("book_id")), bookId);
  EXPECT_EQ(std::get<QString>(events.at(0).value("source")), "local_import");

  // The same files again: held by the live book, so not added twice.
  statuses_.clear();
  // A repeated add is a skip with a note and not a failure, and the book count shows that no
  // second row was written.
  const BatchSnapshot again = await(importer_->run({candidate("c1", "Road", {one, two})}, keepInPlace()));
  EXPECT_EQ(again.items[0].state, BatchItemState::skipped);
  EXPECT_EQ(again.items[0].note, "Already in your library");
  EXPECT_EQ(again.added(), 0);
  EXPECT_EQ(count("books"), 1);
}

TEST_F(BatchImporterTest, KeptBooksWriteTheIndexOnceABatchAndAreStillKnownWithoutIt) {
  // An index whose own delayed write never comes within the batch, however
  // slowly the machine runs it: every write counted is one the batch asked for.
  index_ = std::make_shared<importindex::ImportIndex>(*dao_, [this] { return at("import-index.json"); },
                                                      importindex::ImportIndex::Clock{}, std::chrono::hours(1));
  // The importer from SetUp still holds the former index, so it is replaced by one that uses the
  // index made here.
  importer_ = make();
  std::vector<ScanCandidate> batch;
  for (int i = 0; i < 4; ++i) {
    const QString title = QStringLiteral("Kept %1").arg(i);
    // The lengths run 0.2, 0.25, 0.3, 0.35 s, so no book has the same audio as another and all
    // four are plain adds.
    batch.push_back(candidate(QStringLiteral("k%1").arg(i), title, {tone(title + "/01.mp3", 0.2 + 0.05 * i)}));
  }
  // Taken as a baseline, so that only writes made during the batch are counted.
  const int before = index_->writeCount();
  const BatchSnapshot final = await(importer_->run(batch, keepInPlace()));
  ASSERT_EQ(final.added(), 4);
  EXPECT_EQ(index_->writeCount() - before, 1) << "the whole index written again for every book";
  // An index that never got written (a kill before its write): the rows
  // still tell the next add that the files are in.
  importindex::ImportIndex unwritten(*dao_, [this] { return at("unwritten-index.json"); });
  // This index has a path of its own where nothing was written. A yes can only come from the
  // database rows.
  for (const ScanCandidate& book : batch) EXPECT_TRUE(await(unwritten.isAlreadyInLibrary(book))) << book.title.toStdString();
}

// Copying the list is cheap because both copies point at the same items. edit() gives the edited
// side its own item and leaves the others shared, so a snapshot already sent out cannot change.
TEST(BatchItems, ACopySharesEveryItemUntilOneSideEditsIt) {
  BatchItem a;
  a.candidate.title = QStringLiteral("A");
  BatchItem b;
  b.candidate.title = QStringLiteral("B");
  BatchItems items{a, b};
  const BatchItems published = items;  // what a snapshot holds
  // Comparing addresses and not values is the point here, as a full copy would compare equal too.
  EXPECT_EQ(&published[0], &items[0]) << "a snapshot copied every book";
  // Only item 1 is split off. The checks below see the old state in the published list, the new
  // state in the edited one, and one shared address for item 0.
  items.edit(1).state = BatchItemState::done;
  EXPECT_EQ(published[1].state, BatchItemState::queued) << "a published snapshot changed afterwards";
  EXPECT_EQ(items[1].state, BatchItemState::done);
  EXPECT_EQ(&published[0], &items[0]) << "an item nobody edited is still shared";
  EXPECT_FALSE(published == items);
  BatchItems same = published;
  // Makes the same edit on a separate copy. The two lists now hold item 1 at different addresses,
  // so their equality has to come from comparing values.
  same.edit(1).state = BatchItemState::done;
  EXPECT_TRUE(same == items) << "equal items in other places are equal";
}

TEST_F(BatchImporterTest, AnEmptyBatchEndsAtOnce) {
  const BatchSnapshot final = await(importer_->run({}, keepInPlace()));
  EXPECT_TRUE(final.items.empty());
  // With no items the fraction is defined as complete, which avoids a division by zero and leaves
  // no progress bar stuck at the start.
  EXPECT_EQ(final.fraction(), 1.0);
  EXPECT_FALSE(importer_->running());
}

TEST_F(BatchImporterTest, BadFilesBecomeIssuesAndABookWithoutGoodFilesFails) {
  const QString a = tone("Mixed/01.mp3", 0.3);
  const QString b = tone("Mixed/03.mp3", 0.4);
  // Two kinds of bad file are used: this one exists with zero bytes, and gone.mp3 is never
  // created.
  QFile empty(media("Bad/empty.mp3"));
  QDir().mkpath(media("Bad"));
  ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  empty.close();
  ScanCandidate gone = candidate("bad", "All Bad", {media("Bad/gone.mp3"), media("Bad/empty.mp3")});

  const BatchSnapshot final = await(
      importer_->run({candidate("mixed", "Mixed", {a, media("Mixed/02.mp3"), b}), gone}, keepInPlace()));

  const BatchItem& mixed = final.items[0];
  EXPECT_EQ(mixed.state, BatchItemState::done);
  ASSERT_EQ(mixed.issues.size(), 1u);
  // Only the middle file is absent. The book is still added, and the issue on a finished item is
  // what reports the loss.
  EXPECT_EQ(mixed.issues[0].problem, ImportProblem::missing);
  EXPECT_EQ(chapters(*mixed.bookId).size(), 2u) << "added from the two good files";
  const BatchItem& bad = final.items[1];
  EXPECT_EQ(bad.state, BatchItemState::failed);
  // Marks a failure from before any book row existed, so a retry has to read the files again.
  EXPECT_TRUE(bad.failedEarly);
  ASSERT_TRUE(bad.error.has_value());
  EXPECT_EQ(bad.error->problem(), ImportProblem::missing);
  // gone.mp3 comes before empty.mp3 in the candidate, so the item's error takes its name and
  // problem, while issues lists both files.
  EXPECT_EQ(bad.error->path(), "gone.mp3") << "named after the first bad file";
  EXPECT_EQ(bad.issues.size(), 2u);
  EXPECT_EQ(final.added(), 1);
  EXPECT_EQ(final.failed(), 1);
  // Two items count: Mixed, which was added but has an issue, and All Bad, which failed.
  EXPECT_EQ(final.needAttention(), 2);
  EXPECT_EQ(count("books"), 1);
}

// A copying run of two books in a child process, killed once the first book's
// copy is done.
constexpr char kKilledRun[] = "VN_KILLED_IMPORT_RUN";

// A suite of its own, so the parent test can start exactly this one in the child process with the
// filter "KilledImportRun.*".
class KilledImportRun : public BatchImporterTest {};

TEST_F(KilledImportRun, AddsOneBookAndWaitsToBeKilled) {
  // An ordinary run of the test program skips this test. It never returns by itself, so running it
  // without a parent to kill it would hang the whole program.
  if (qEnvironmentVariableIsEmpty(kKilledRun)) GTEST_SKIP() << "only as the child of BatchImporterTest";
  dir_.setAutoRemove(false);  // the parent reads what is left, then removes it
  const QString one = tone("One/01.mp3", 0.3, {"album=First"});
  const QString two = tone("Two/01.mp3", 0.3, {"album=Second"});
  holdCopies_ = true;
  auto run = start({candidate("c1", "One", {one}), candidate("c2", "Two", {two})}, copying());
  ASSERT_TRUE(waitUntil([&] { return copiesStarted_.size() == 1; }));
  // What the finished copy does to the rows: the chapters play the copies,
  // and the rows of the user's files go.
  const QString bookId = copiesStarted_[0];
  // Only rows are made for the copies, with no files at those paths. Each takes its name from its
  // chapter's id and keeps the chapter's duration.
  std::vector<db::OwnedAudioSourceReplacement> copies;
  for (const db::BookChapter& c : chapters(bookId)) copies.push_back({c.chapterId, books() + "/" + c.chapterId + ".mp3", c.durationMs});
  // Completing the import returns the source rows it replaced, and each one that nothing refers to
  // any more is deleted. After that the original path is no longer held by a chapter of the book.
  for (const QString& former : await(dao_->imports().completeManagedLocalImport(bookId, copies,
                                                                                QStringLiteral("print"))))
    await(dao_->audioSources().deleteAudioSourceIfUnreferenced(former));
  // The folder's path is how the parent finds what was left behind. The flush is needed because
  // output into a pipe is buffered and a killed process does not write its buffer out.
  std::printf("folder %s\n", qPrintable(dir_.path()));
  std::fflush(stdout);
  // pause() returns after a signal handler has run, hence the loop.
  for (;;) pause();  // nothing of the event loop runs again: no timer writes the index
}

TEST_F(BatchImporterTest, ABookAddedJustBeforeTheProgramIsKilledIsKnownAtTheNextAdd) {
  // Runs the child with the variable set and kills it once it has reported its folder. An empty
  // result means the child never got that far.
  const QString folder = vn::test::stoppedChildFolder(kKilledRun, "1", QStringLiteral("KilledImportRun.*"),
                                                        vn::test::ChildStop::kill);
  ASSERT_FALSE(folder.isEmpty());
  // The child turned off the automatic removal of its folder, so the parent has to remove it. This
  // guard does so even when a check below fails.
  const vn::test::RemovedAtEnd removal(folder);

  // The next start: the killed run's library file and index file.
  const QString file = QDir(folder).filePath("library.sqlite");
  // A fresh connection and a fresh index over the files on disk, so nothing that the killed
  // process held only in memory can help the answer.
  auto db = std::make_shared<db::AppDatabase>(std::make_unique<db::WorkerConnection>([file] { return file; }));
  importindex::ImportIndex index(db->bookDao(), [folder] { return QDir(folder).filePath("import-index.json"); });
  // The file is still in the child's folder, so scanned() reads the same real size and time that
  // the child's candidate had.
  const ScanCandidate first = candidate("c1", "One", {QDir(folder).filePath("media/One/01.mp3")});
  EXPECT_TRUE(await(index.isAlreadyInLibrary(first))) << "a redo would add the first book twice";
  // Closed before the guard above removes the folder with the database file in it.
  await(db->close());
}

TEST_F(BatchImporterTest, ACopiedBookIsStoredAsImportingFollowedWhileItCopiesAndRetriedAlone) {
  const QString one = tone("Copy/01.mp3", 0.3, {"album=Copied"});
  holdCopies_ = true;
  std::vector<double> seen;
  // Notes progress only while the item is copying, so the first entry is the value with which the
  // copying stage begins.
  onSnapshot_ = [&](const BatchSnapshot& s) {
    if (!s.items.empty() && s.items[0].state == BatchItemState::copying) seen.push_back(s.items[0].progress);
  };
  auto run = start({candidate("c1", "Copy", {one})}, copying());
  ASSERT_TRUE(waitUntil([&] { return copiesStarted_.size() == 1; }));
  const QString bookId = copiesStarted_[0];
  // The row exists before its copy is done. The state "importing" tells such a book from a usable
  // one.
  const db::Book importing = *live(bookId);
  EXPECT_EQ(importing.audioImportState, "importing");
  EXPECT_EQ(importing.postImportIntent, "manual");
  EXPECT_EQ(source(*importing.audioSourceId).fingerprint, std::nullopt) << "fingerprints only for kept files";
  EXPECT_TRUE(statuses_.contains("Copying Copied")) << statuses_.join(", ").toStdString();
  EXPECT_EQ(importer_->current().status, "Finishing copies") << "the copy runs on behind the batch";

  // The copy's progress in the book row reaches the item through the poll.
  await(dao_->imports().updateAudioImportProgress(bookId, 40));
  // Copying fills the last twentieth of an item's progress: 0.95 at the start, and at 40 percent
  // 0.95 + 0.05 * 0.40 = 0.97.
  ASSERT_TRUE(waitUntil([&] { return std::abs(importer_->current().items[0].progress - 0.97) < 1e-9; }));
  EXPECT_DOUBLE_EQ(seen.front(), 0.95);

  copyFailure_ = "The disk said no";
  gate_->open();
  ASSERT_TRUE(waitUntil([&] { return run->done; }));
  ASSERT_FALSE(run->error);
  // A copy of the item, because the retry below changes the importer's own list.
  const BatchItem failed = run->result->items[0];
  EXPECT_EQ(failed.state, BatchItemState::failed);
  // This failure came after the book row was written, so the book can be copied again under the
  // same id. The retry below depends on that difference.
  EXPECT_FALSE(failed.failedEarly);
  ASSERT_TRUE(failed.error.has_value());
  EXPECT_EQ(failed.error->detail(), "The disk said no");
  EXPECT_EQ(failed.error->path(), "Copied");
  EXPECT_TRUE(live(bookId).has_value()) << "a failed copy leaves the book in the library";
  EXPECT_TRUE(dispatched_.isEmpty()) << "copied books are dispatched by the import service";

  // The retry copies again without reading the files.
  copyFailure_.reset();
  const int probesBefore = probes_;
  await(importer_->retry("c1"));
  // The same id twice: the retry reuses the stored book and does not add a second one.
  EXPECT_EQ(copiesStarted_, (QStringList{bookId, bookId}));
  EXPECT_EQ(probes_, probesBefore);
  EXPECT_EQ(importer_->current().items[0].state, BatchItemState::done);
  EXPECT_EQ(importer_->current().items[0].error, std::nullopt);
  EXPECT_EQ(count("books"), 1);

  // A copy that fails without a reason gets the fixed text.
  copyFailure_ = "";
  // The gate is already open at this point, so the flag has no more effect. Clearing it states
  // that the next copy is not held.
  holdCopies_ = false;
  const BatchSnapshot other = await(importer_->run({candidate("c2", "Other", {tone("Other/01.mp3", 0.2)})}, copying()));
  EXPECT_EQ(other.items[0].state, BatchItemState::failed);
  EXPECT_EQ(other.items[0].error->detail(), "The audiobook could not be copied.");
}

TEST_F(BatchImporterTest, CopiesThatDoNotFitFailWithDiskFullWhileSmallerOnesStillFit) {
  const QString big = tone("Big/01.mp3", 1.0);
  const QString small = tone("Small/01.mp3", 0.2);
  const qint64 bigBytes = QFileInfo(big).size();
  const qint64 smallBytes = QFileInfo(small).size();
  // Guards the premise of the test: the room set below for the small book has to be clearly too
  // little for the big one.
  ASSERT_GT(bigBytes, 2 * smallBytes);
  // Room for the small book and a tenth more, not for the big one.
  info_->free = importpreflight::PreflightReport::neededFor(smallBytes) + 10;

  const BatchSnapshot final =
      await(importer_->run({candidate("big", "Big", {big}), candidate("small", "Small", {small})}, copying()));

  EXPECT_EQ(final.items[0].state, BatchItemState::failed);
  EXPECT_EQ(final.items[0].error->problem(), ImportProblem::diskFull);
  EXPECT_EQ(final.items[0].error->path(), "Big");
  EXPECT_EQ(final.items[1].state, BatchItemState::done);
  // The big book comes first in the batch, yet it takes no room from the small one, and no copy of
  // it is begun.
  EXPECT_EQ(copiesStarted_.size(), 1);
  EXPECT_EQ(count("books"), 1);

  // With room again, the retry reads the book that failed early once more.
  info_->free.reset();
  const int probesBefore = probes_;
  await(importer_->retry("big"));
  EXPECT_EQ(importer_->current().items[0].state, BatchItemState::done);
  // The book had failed before it had a row, so the retry probes its files again. A book that
  // failed while copying is retried without any probing.
  EXPECT_GT(probes_, probesBefore);
  EXPECT_EQ(copiesStarted_.size(), 2);
  EXPECT_EQ(count("books"), 2);
}

TEST_F(BatchImporterTest, CancellingStopsReadingDiscardsQueuedCopiesAndLetsTheRunningCopyFinish) {
  BatchOptions options;
  // The copy option is left alone here, so the storage settings choose for each candidate: folders
  // are copied, and "Kept", marked as picked, stays in place. One batch thus holds both kinds.
  options.storage.copyFolders = true;  // picked files stay where they are
  std::vector<ScanCandidate> batch{
      candidate("a", "Kept", {tone("A/01.mp3", 0.2)}, true),
      candidate("b", "Running copy", {tone("B/01.mp3", 0.25)}),
      candidate("c", "Queued copy", {tone("C/01.mp3", 0.3)}),
      candidate("d", "Being read", {tone("D/01.mp3", 0.35), tone("D/02.mp3", 0.4)}),
      candidate("e", "Later", {tone("E/01.mp3", 0.45)}),
  };
  holdCopies_ = true;
  int cancels = 0;
  onSnapshot_ = [&](const BatchSnapshot& s) {
    // Cancels from inside the snapshot sent after the first of two files, when this book is surely
    // half read. The counter makes it happen once, even if that status is sent again.
    if (s.status == "Reading Being read (1 of 2 files)" && cancels++ == 0) importer_->cancel();
  };
  auto run = start(batch, options);
  // Four books are probed with ffprobe before the cancel: on a busy machine
  // that alone can take longer than the default wait.
  ASSERT_TRUE(waitUntil([&] { return importer_->current().status == "Stopping"; }, std::chrono::seconds(60)));
  // Copies run one at a time. The first is held at the gate, so the book behind it is stored but
  // its copy is still waiting.
  EXPECT_EQ(copiesStarted_.size(), 1) << "the copy under way is not interrupted";
  gate_->open();
  ASSERT_TRUE(waitUntil([&] { return run->done; }, std::chrono::seconds(60)));
  ASSERT_FALSE(run->error);

  const BatchItems& items = run->result->items;
  EXPECT_EQ(items[0].state, BatchItemState::done);
  // Its copy was under way at the cancel and was allowed to end, so the book counts as added.
  EXPECT_EQ(items[1].state, BatchItemState::done);
  EXPECT_EQ(items[2].state, BatchItemState::cancelled);
  EXPECT_EQ(items[3].state, BatchItemState::cancelled);
  EXPECT_EQ(items[3].bookId, std::nullopt) << "a book being read is not added";
  EXPECT_EQ(items[4].state, BatchItemState::cancelled);
  // Only the book whose copy had not begun is discarded. It keeps its id in the item, which is how
  // the list can be checked here.
  EXPECT_EQ(deleted_, QStringList{*items[2].bookId}) << "the queued copy's book is deleted";
  // The discarded book's file leaves the index again, or the next scan would take it for one
  // already in the library.
  EXPECT_FALSE(index_->entryFor(batch[2].audio[0].path).has_value());
  EXPECT_TRUE(index_->entryFor(batch[0].audio[0].path).has_value());
  EXPECT_EQ(count("books"), 3) << "the kept book, the copied one and the discarded one (deletion is the caller's)";
  // Cancelled items count as finished: two done and three cancelled make five.
  EXPECT_EQ(run->result->finishedCount(), 5);
}

TEST_F(BatchImporterTest, ASecondRunOrARetryDuringARunIsRefused) {
  holdCopies_ = true;
  auto run = start({candidate("c1", "Copy", {tone("Copy/01.mp3", 0.2)})}, copying());
  ASSERT_TRUE(waitUntil([&] { return copiesStarted_.size() == 1; }));
  // Generic because run and retry return different task types. The refusal arrives as an exception
  // when the task is awaited, and a task that ends normally gives "no error".
  const auto messageOf = [](auto task) {
    try {
      await(std::move(task));
    } catch (const db::StateError& e) {
      return e.message();
    }
    return QString("no error");
  };
  EXPECT_EQ(messageOf(importer_->run({}, keepInPlace())), "An import is already running.");
  EXPECT_EQ(messageOf(importer_->retry("c1")), "Wait for the import to finish.");
  // The refused calls must leave the state of the first run alone, so it is checked again before
  // the gate opens.
  EXPECT_TRUE(importer_->running());
  gate_->open();
  ASSERT_TRUE(waitUntil([&] { return run->done; }));
  EXPECT_EQ(run->result->items[0].state, BatchItemState::done) << "the running batch is not disturbed";
  // Retrying an item that did not fail does nothing.
  await(importer_->retry("c1"));
  await(importer_->retry("unknown"));
  EXPECT_EQ(copiesStarted_.size(), 1);
}

TEST_F(BatchImporterTest, RowsThatCannotBeWrittenLeaveNothingBehind) {
  // A file with a picture is used because its cover is copied into the books folder. A rollback of
  // the database cannot undo that, so the importer has to delete it.
  withCover("Cover/01.mp3");
  // Lets other tables accept rows and refuses chapters, so the write of the book breaks in the
  // middle. Zero books and zero sources below show that it is undone as a whole.
  await(db_->customStatement("CREATE TRIGGER no_chapters BEFORE INSERT ON book_chapters "
                             "BEGIN SELECT RAISE(ABORT, 'chapters refused'); END"));
  const BatchSnapshot final =
      await(importer_->run({candidate("c1", "Cover", {media("Cover/01.mp3")})}, keepInPlace()));
  const BatchItem& item = final.items[0];
  EXPECT_EQ(item.state, BatchItemState::failed);
  EXPECT_TRUE(item.failedEarly);
  EXPECT_EQ(item.error->path(), "Cover");
  EXPECT_EQ(count("books"), 0);
  EXPECT_EQ(count("audio_sources"), 0);
  EXPECT_FALSE(index_->entryFor(media("Cover/01.mp3")).has_value());
  EXPECT_TRUE(QDir(books()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty()) << "the cover copy is deleted";
  EXPECT_TRUE(newBooks_.isEmpty());
  EXPECT_TRUE(announced_.isEmpty()) << "a book not added is not told";
}

// Another program reading the library file: a process that holds the
// file's read lock (an open read transaction) for a while, as a backup tool
// or an indexer does.
class LibraryFileReader {
 public:
  // Blocks until the child reports that it holds the lock. A plain BEGIN takes no lock in SQLite;
  // the first SELECT does, so the word is printed only after the query has been read.
  LibraryFileReader(const QString& database, double seconds) {
    process_.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral("-c"),
                    QStringLiteral("import sqlite3, sys, time\n"
                                   "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                   "c.execute('BEGIN')\n"
                                   "c.execute('SELECT COUNT(*) FROM books').fetchall()\n"
                                   "print('held', flush=True)\n"
                                   "time.sleep(float(sys.argv[2]))\n"
                                   "c.execute('COMMIT')\n"),
                    database, QString::number(seconds)});
    // False when the child did not start, failed or took over 20 s. Tests have to check held(), or
    // they could pass with nobody holding the file.
    held_ = process_.waitForReadyRead(20'000) && process_.readAll().trimmed() == "held";
  }
  // Does not wait for the rest of the child's sleep. Waiting for its end afterwards keeps the
  // QProcess from being destroyed while the child still runs.
  ~LibraryFileReader() {
    process_.kill();
    process_.waitForFinished(5000);
  }
  bool held() const { return held_; }

 private:
  QProcess process_;
  bool held_ = false;
};

TEST_F(BatchImporterTest, ACommitAnotherProgramsReaderHoldsUpIsTriedAgainOnceTheFileIsFree) {
  if (!QFile::exists(QStringLiteral("/usr/bin/python3"))) GTEST_SKIP() << "python3 is not installed";
  const QString one = tone("Held/01.mp3", 0.3, {"album=Held"});
  // The reader takes the file just as the book's rows are written, and
  // keeps it past the database's own waits (three commits of 5 s).
  std::unique_ptr<LibraryFileReader> reader;
  // The reader's constructor blocks inside the snapshot, so the importer cannot go on to write
  // before the lock is held. The !reader check starts a single reader however many "adding"
  // snapshots follow.
  onSnapshot_ = [&](const BatchSnapshot& s) {
    if (!reader && !s.items.empty() && s.items[0].state == BatchItemState::adding) {
      reader = std::make_unique<LibraryFileReader>(at("library.sqlite"), 20.0);
    }
  };
  // The database's own waits cover about 15 s and the pause in busyPauses_ adds 3, so the next
  // attempt starts near 18 s. The lock ends at 20 s, which that attempt's own waits outlast.
  const BatchSnapshot final = await(importer_->run({candidate("c1", "Held", {one})}, keepInPlace()));
  ASSERT_TRUE(reader && reader->held());
  EXPECT_EQ(final.items[0].state, BatchItemState::done) << (final.items[0].error ? final.items[0].error->what() : "");
  EXPECT_TRUE(statuses_.contains("Waiting for the library file")) << statuses_.join(", ").toStdString();
  EXPECT_EQ(count("books"), 1);
}

TEST_F(BatchImporterTest, ACopyWhoseRowsTheBusyLibraryFileLeftUnfinishedIsTakenOutWhole) {
  // The checks below look at rows that have to disappear, so recording the deletion would not be
  // enough.
  deleteForReal();
  const struct {
    const char* name;
    bool recordsNothing;
    std::optional<QString> failure;
  } cases[] = {
      {"the copy could not even record its end", true, std::nullopt},
      {"the copy recorded the busy file", false, libraryimport::ImportService::libraryInUseMessage()},
  };
  // Both rounds have to end alike, whether the copy left the row as "importing" or managed to
  // store the busy message. The message is taken from ImportService so that it matches what the
  // importer compares with.
  for (const auto& c : cases) {
    copyRecordsNothing_ = c.recordsNothing;
    copyFailure_ = c.failure;
    copiesStarted_.clear();
    const QString title = QString::fromLatin1(c.name);
    const BatchSnapshot final =
        await(importer_->run({candidate("c1", title, {tone(title + "/01.mp3", 0.2, {"album=" + title})})}, copying()));
    ASSERT_EQ(copiesStarted_.size(), 1) << c.name;
    const BatchItem& item = final.items[0];
    EXPECT_EQ(item.state, BatchItemState::failed) << c.name;
    // A copy that fails for another reason keeps its book and its id. Here the book is removed, so
    // the item has no id and a retry starts from reading the files.
    EXPECT_TRUE(item.failedEarly) << c.name << ": a retry adds it anew";
    EXPECT_FALSE(item.bookId.has_value()) << c.name;
    ASSERT_TRUE(item.error.has_value()) << c.name;
    // The platform is named explicitly, so the wording does not depend on the system that runs the
    // test.
    EXPECT_EQ(item.error->messageOn(platform::VnPlatform::windows),
              "Another program kept Varnolet's library file busy, so " + title +
                  " wasn't added. Close that program, then add the book again.")
        << c.name;
    EXPECT_FALSE(live(copiesStarted_[0]).has_value()) << c.name << ": no book left \"Adding\" for copies that are gone";
    EXPECT_EQ(count("books WHERE deleted_at IS NULL"), 0) << c.name << ": deleted the way a failed add is";
    EXPECT_FALSE(index_->entryFor(media(title + "/01.mp3")).has_value()) << c.name;
  }
}

// Copied or kept in place, a book plays a file that repeats another of it
// byte for byte once, and its item names the file left out.
TEST_F(BatchImporterTest, AFileWithTheSameBytesAsAnotherOfItsBookIsLeftOutAndNamed) {
  // Both storage modes go through the same checks, each with a folder and an album of its own, so
  // the second round does not meet the files of the first.
  for (const bool copy : {false, true}) {
    const QString folder = copy ? QStringLiteral("Copied") : QStringLiteral("Kept");
    const QString one = tone(folder + "/01.mp3", 0.3, {"album=" + folder});
    const QString two = media(folder + "/02.mp3");
    // Only 02.mp3 repeats 01.mp3. The third file has another length, so two chapters remain out of
    // three files, and the note names the one left out and the one it repeats.
    ASSERT_TRUE(QFile::copy(one, two));
    const QString three = tone(folder + "/03.mp3", 0.4, {"album=" + folder});
    const BatchSnapshot final =
        await(importer_->run({candidate("c1", folder, {one, two, three})}, copy ? copying() : keepInPlace()));
    const BatchItem& item = final.items[0];
    ASSERT_TRUE(item.bookId.has_value()) << folder.toStdString();
    EXPECT_EQ(item.note, std::optional<QString>(QStringLiteral("02.mp3 was left out: it has the same bytes as 01.mp3.")))
        << folder.toStdString();
    EXPECT_EQ(chapters(*item.bookId).size(), 2u) << folder.toStdString();
  }
}

TEST_F(BatchImporterTest, AFileAnotherBookReferencesIsSkippedAndItsCoverDropped) {
  // The row names the path with another size: the index does not hold it,
  // the database refuses a second reference.
  const QString path = withCover("Shared/01.mp3");
  // The other book is written straight to the database, without the importer, so it starts with no
  // cover in the books folder.
  addBook("other", "Other", {path});
  await(db_->customStatement("UPDATE audio_sources SET size_bytes = 1 WHERE id = 'other-s0'"));
  const BatchSnapshot final = await(importer_->run({candidate("c1", "Shared", {path})}, keepInPlace()));
  // The refusal by the database is turned into a skip, with the same note as for a file that the
  // index knows.
  EXPECT_EQ(final.items[0].state, BatchItemState::skipped);
  EXPECT_EQ(final.items[0].note, "Already in your library");
  EXPECT_EQ(count("books"), 1);
  // The draft had already copied this file's cover when the rows were refused, so the empty folder
  // shows that it was cleaned up.
  EXPECT_TRUE(QDir(books()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(BatchImporterTest, AKeptBookWithTheSameAudioAsALiveBookNamesIt) {
  const QString first = tone("First/01.mp3", 0.4);
  const BatchSnapshot one = await(importer_->run({candidate("c1", "First", {first})}, keepInPlace()));
  ASSERT_EQ(one.items[0].state, BatchItemState::done);
  EXPECT_EQ(one.items[0].duplicateOf, std::nullopt);
  QDir().mkpath(media("Second"));
  // The same bytes at another path. The path is new to the library, so the book is added and the
  // match is only reported.
  ASSERT_TRUE(QFile::copy(first, media("Second/01.mp3")));
  const BatchSnapshot two = await(importer_->run({candidate("c2", "Second", {media("Second/01.mp3")})}, keepInPlace()));
  EXPECT_EQ(two.items[0].state, BatchItemState::done);
  EXPECT_EQ(two.items[0].duplicateOf, one.items[0].bookId);
  // The item is done and has no issues, so the duplicate alone makes it count here.
  EXPECT_EQ(two.needAttention(), 1);
}

TEST_F(BatchImporterTest, TheFilesOfADeletedBookCanBeAddedAgain) {
  // With the desktop's release step (nothing to give back) and without one.
  for (const bool withRelease : {true, false}) {
    SCOPED_TRACE(withRelease ? "with a release step" : "without a release step");
    // The flag becomes part of the folder's name, Again1 and then Again0. Each round has its own
    // path, and the book left by the first round does not hold the file of the second.
    const QString path = tone(QString("Again%1/01.mp3").arg(withRelease), 0.3);
    const BatchSnapshot first = await(importer_->run({candidate("c1", "Again", {path})}, keepInPlace()));
    const QString bookId = *first.items[0].bookId;
    library::BookDeletionService::Hooks hooks;
    hooks.booksDirectory = [this]() -> QCoro::Task<QString> { co_return books(); };
    hooks.locks = std::make_shared<storage::BookLifecycleLock>();
    // The hook is optional, and both ways of deleting have to free the path for a later add.
    if (withRelease) hooks.releaseAudioSource = [](db::AudioSourceRecord) -> QCoro::Task<void> { co_return; };
    const auto nothing = [](QString) -> QCoro::Task<void> { co_return; };
    library::BookDeletionService deletion(dao_, nothing, db_, nothing, hooks);
    // The service is called directly and nothing given to it leads to index_. The next add
    // therefore has to find out for itself that the book it knew is gone.
    ASSERT_TRUE(await(deletion.deleteBook(bookId)).deleted);

    const BatchSnapshot again = await(importer_->run({candidate("c1", "Again", {path})}, keepInPlace()));
    EXPECT_EQ(again.items[0].state, BatchItemState::done);
    ASSERT_TRUE(again.items[0].bookId.has_value());
    // A new id proves that the file was added anew and the deleted book was not brought back.
    EXPECT_NE(*again.items[0].bookId, bookId);
    EXPECT_EQ(chapters(*again.items[0].bookId).size(), 1u);
  }
}

TEST_F(BatchImporterTest, ABookWhoseCopyFailedGivesWayToANewAddOfItsFiles) {
  deleteForReal();
  // Two lengths: two files of the same bytes would be one chapter.
  const QStringList files{tone("Fail/01.mp3", 0.3, {"album=Retold"}), tone("Fail/02.mp3", 0.4, {"album=Retold"})};
  copyFailure_ = "The disk said no";
  const BatchSnapshot first = await(importer_->run({candidate("c1", "Fail", files)}, copying()));
  ASSERT_EQ(first.items[0].state, BatchItemState::failed);
  // The item keeps its id because the book stayed in the library after its copy failed. The
  // replacement below is checked against it.
  const QString failedId = *first.items[0].bookId;
  ASSERT_EQ(live(failedId)->audioImportState, "import_failed");

  // The scan no longer counts the files as the user's, and the add replaces
  // the failed book instead of skipping the files as already there.
  EXPECT_FALSE(await(index_->isAlreadyInLibrary(candidate("c1", "Fail", files))));
  copyFailure_.reset();
  const BatchSnapshot again = await(importer_->run({candidate("c1", "Fail", files)}, copying()));
  ASSERT_EQ(again.items[0].state, BatchItemState::done) << again.items[0].note.value_or("").toStdString();
  const QString newId = *again.items[0].bookId;
  EXPECT_NE(newId, failedId);
  // Exactly one deletion, of the failed book, and the importer asked for it as part of the new
  // add.
  EXPECT_EQ(deleted_, QStringList{failedId});
  EXPECT_FALSE(live(failedId).has_value());
  EXPECT_EQ(count("books WHERE deleted_at IS NULL"), 1);
  EXPECT_EQ(chapters(newId).size(), 2u);
  EXPECT_TRUE(await(index_->isAlreadyInLibrary(candidate("c1", "Fail", files)))) << "the new book is the user's";

  // A book that was added fine is still never replaced.
  const BatchSnapshot third = await(importer_->run({candidate("c1", "Fail", files)}, copying()));
  EXPECT_EQ(third.items[0].state, BatchItemState::skipped);
  EXPECT_EQ(deleted_, QStringList{failedId});
}

TEST_F(BatchImporterTest, TheAppSeesTheImportersBatchWhileItRuns) {
  // The provider takes a shared importer, so this test makes one of its own and leaves the
  // fixture's idle.
  std::shared_ptr<BatchImporter> importer = make();
  // Replaces the provider's importer with this one; importBatchProvider reads its batch through
  // it.
  services::Registry registry({batchImporterProvider.overrideWithValue(importer)});
  EXPECT_EQ(registry.read(importBatchProvider), std::nullopt) << "no batch yet";
  std::vector<std::optional<BatchSnapshot>> seen;
  // Declared after seen, so it is destroyed first and the watch tied to it ends before the list it
  // writes to.
  QObject context;
  registry.watch(importBatchProvider, &context, [&](const std::optional<BatchSnapshot>& s) { seen.push_back(s); });
  holdCopies_ = true;
  auto out = std::make_shared<Background>();
  runInto(importer->run({candidate("c1", "Copy", {tone("Copy/01.mp3", 0.2)})}, copying()), out);
  ASSERT_TRUE(waitUntil([&] { return copiesStarted_.size() == 1; }));
  std::optional<BatchSnapshot> now = registry.read(importBatchProvider);
  ASSERT_TRUE(now.has_value());
  EXPECT_TRUE(now->running);
  EXPECT_EQ(now->items.size(), 1u);
  EXPECT_EQ(now->finishedCount(), 0);
  gate_->open();
  ASSERT_TRUE(waitUntil([&] { return out->done; }));
  now = registry.read(importBatchProvider);
  EXPECT_FALSE(now->running);
  EXPECT_EQ(now->finishedCount(), 1);
  EXPECT_FALSE(seen.empty());
  // The last value a watcher was told equals what a direct read gives, so a view that only watches
  // does not end on an old state.
  EXPECT_EQ(seen.back(), now);
}

// The flyout and the progress step name the book being added: once its
// files are read, by the title its tags give, not by its folder's name.
TEST_F(BatchImporterTest, TheBookBeingAddedIsNamedByTheTitleItsTagsGive) {
  QStringList named;
  onSnapshot_ = [&named](const BatchSnapshot& s) {
    // Looks only at the adding state. While the files are still being read the tags are not known,
    // and the folder's name would be right.
    if (s.currentTitle && s.items.size() == 1 && s.items[0].state == BatchItemState::adding) named << *s.currentTitle;
  };
  const QString file = tone("book_folder_07/01.mp3", 0.2, {"title=The Lantern Garden", "album=The Lantern Garden",
                                                           "artist=Ann Reed"});
  const BatchSnapshot final = await(importer_->run({candidate("c1", "book_folder_07", {file})}, keepInPlace()));
  ASSERT_EQ(final.added(), 1);
  ASSERT_EQ(final.items[0].title, std::optional<QString>("The Lantern Garden"));
  // Without this check the loop below would pass on an empty list.
  ASSERT_FALSE(named.isEmpty());
  for (const QString& title : named) EXPECT_EQ(title, "The Lantern Garden");
}

// Once every book is read and added, the batch is busy with its copies:
// the flyout's second line names the book being copied, not the last read.
TEST_F(BatchImporterTest, OnceTheBooksAreReadTheBookBeingCopiedIsNamed) {
  std::vector<ScanCandidate> batch;
  for (const QString title : {"Alpha", "Beta", "Gamma"}) {
    // The tagged titles differ from the folder names, so a wrong source for the name shows up. The
    // tones are equally long, but their tags make the files differ.
    batch.push_back(candidate(title.toLower(), title, {tone(title + "/01.mp3", 0.2, {"title=" + title + " Tagged", "album=" + title + " Tagged"})}));
  }
  holdCopies_ = true;
  QStringList mismatched;
  // Turns true at the first "Finishing copies" and stays true. Copies reported earlier, while
  // books were still being read, are not held to the rule.
  bool finishing = false;
  onSnapshot_ = [&](const BatchSnapshot& s) {
    if (s.status == "Finishing copies") finishing = true;
    if (!finishing || !s.status || !s.status->startsWith("Copying ")) return;
    // "Copying " has 8 characters, so "Copying Alpha Tagged" gives "Alpha Tagged". Mismatches are
    // collected as text, and one failed check at the end can show them all.
    const QString copied = s.status->mid(8);
    if (s.currentTitle != copied) mismatched << copied + " named " + s.currentTitle.value_or("(none)");
  };
  auto run = start(batch, copying());
  ASSERT_TRUE(waitUntil([&] { return importer_->current().status == "Finishing copies"; }, std::chrono::seconds(60)));
  // The gate is still closed, so only Alpha has started, while Beta and Gamma are stored and
  // waiting for their turn.
  EXPECT_EQ(copiesStarted_.size(), 1);
  EXPECT_EQ(importer_->current().currentTitle.value_or("(none)").toStdString(), "Alpha Tagged")
      << "the first copy is under way while the last book read was Gamma";
  gate_->open();
  ASSERT_TRUE(waitUntil([&] { return run->done; }, std::chrono::seconds(60)));
  ASSERT_FALSE(run->error);
  EXPECT_EQ(run->result->added(), 3);
  // Shows that the last copy was reported too. Otherwise an empty list of mismatches could just
  // mean that nothing had been compared.
  EXPECT_TRUE(statuses_.contains("Copying Gamma Tagged")) << statuses_.join(", ").toStdString();
  EXPECT_TRUE(mismatched.isEmpty()) << mismatched.join(", ").toStdString();
  EXPECT_EQ(run->result->currentTitle, std::nullopt) << "nothing is named once the batch has ended";
}

TEST_F(BatchImporterTest, TheNextBooksAreReadSideBySideYetAddedAndToldInOrder) {
  std::vector<ScanCandidate> batch;
  for (int i = 0; i < 5; ++i) {
    const QString title = QStringLiteral("Book %1").arg(i);
    // Five different lengths from 0.2 to 0.4 s, so no book is taken for a duplicate of another.
    batch.push_back(candidate(QStringLiteral("c%1").arg(i), title, {tone(title + "/01.mp3", 0.2 + 0.05 * i)}));
  }
  int reading = 0;
  int most = 0;
  adjustDrafts_ = [&reading, &most](bookdraft::BookDraftBuilder::Services& services) {
    // The capture copies the real probe before the assignment replaces it, so the wrapper calls
    // the original and not itself.
    services.probe = [&reading, &most, probe = services.probe](QString path,
                                                              audioingest::CancelToken cancel) -> QCoro::Task<audioingest::AudioProbe> {
      // Counted before the first suspension. The highest value of reading is the number of probes
      // that were open at the same time.
      most = std::max(most, ++reading);
      std::optional<audioingest::AudioProbe> probed;
      std::exception_ptr failure;
      // The exception is kept and thrown again further down, so the count goes down on failure as
      // well as on success.
      try {
        QCoro::Task<audioingest::AudioProbe> probing = probe(std::move(path), std::move(cancel));
        probed = co_await std::move(probing);
      } catch (...) {
        failure = std::current_exception();
      }
      --reading;
      if (failure) std::rethrow_exception(failure);
      co_return *probed;
    };
  };
  // Needed because the probe wrapper is put in only while an importer is being made.
  importer_ = make();
  const BatchSnapshot final = await(importer_->run(batch, keepInPlace()));

  ASSERT_EQ(final.added(), 5);
  QStringList told;
  QStringList ids;
  for (size_t i = 0; i < final.items.size(); ++i) {
    const QString title = QStringLiteral("Book %1").arg(i);
    // For book 0 this gives "Reading Book 0", "Reading Book 0 (1 of 1 files)" and then "Adding"
    // with its title. Statuses of books read ahead would break the sequence if they were sent
    // before their turn.
    told << "Reading " + title << "Reading " + title + " (1 of 1 files)" << "Adding " + final.items[i].title.value_or(title);
    ids << *final.items[i].bookId;
  }
  QStringList perBook = statuses_;
  // These statuses belong to the whole batch and to no single book, so they are taken out before
  // the comparison.
  perBook.removeAll(QStringLiteral("Checking your files"));
  perBook.removeAll(QStringLiteral("Finishing copies"));
  perBook.removeAll(QStringLiteral("(none)"));
  EXPECT_EQ(perBook, told) << "each book is told at its turn, as if read alone";
  QStringList written;
  // rowid follows the order of insertion here, since no row is deleted in this test.
  for (const auto& row : await(db_->customSelect(QStringLiteral("SELECT id FROM books ORDER BY rowid")))) {
    written << std::get<QString>(row.value("id"));
  }
  EXPECT_EQ(written, ids) << "the books are written in the batch's order";
  // With one hardware thread, reading ahead is not demanded. The checks on order hold either way.
  if (QThread::idealThreadCount() > 1) {
    EXPECT_GT(most, 1) << "later books are read while one is added";
  }
  // Each probe that started has also ended, so none is left running behind a finished batch.
  EXPECT_EQ(reading, 0);
}

TEST(BatchSnapshotTest, CountsAndFraction) {
  // Progress is a free parameter, so a case can pair a state with a value that a run would hardly
  // give, such as a queued item at -1.
  const auto item = [](BatchItemState state, double progress = 0, bool issue = false, bool duplicate = false) {
    BatchItem i;
    i.state = state;
    i.progress = progress;
    if (issue) i.issues.push_back({"x.mp3", ImportProblem::missing, std::nullopt});
    if (duplicate) i.duplicateOf = QString("other");
    return i;
  };
  struct Case {
    std::vector<BatchItem> items;
    double fraction;
    int added, failed, needAttention, finished;
  };
  // An item that is not finished counts at most 0.99, so 0.999 next to a done item gives (1 +
  // 0.99) / 2 = 0.995. In the third case the issue, the duplicate and the failure need attention,
  // which makes 3, and the skipped item does not. In the last one a cancelled item counts as whole
  // despite its 0.3 and the queued -1 counts as 0: 1.45 / 3, about 0.483.
  const std::vector<Case> cases{
      {{}, 1.0, 0, 0, 0, 0},
      {{item(BatchItemState::done), item(BatchItemState::copying, 0.999)}, (1 + 0.99) / 2, 1, 0, 0, 1},
      {{item(BatchItemState::done, 1, true), item(BatchItemState::done, 1, false, true), item(BatchItemState::failed),
        item(BatchItemState::skipped)},
       1.0, 2, 1, 3, 4},
      {{item(BatchItemState::reading, 0.45), item(BatchItemState::cancelled, 0.3), item(BatchItemState::queued, -1)},
       (0.45 + 1 + 0) / 3, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    BatchSnapshot s;
    s.items = c.items;
    // Compared with a small tolerance, because the thirds and sums in the table are not exact in
    // binary.
    EXPECT_DOUBLE_EQ(s.fraction(), c.fraction);
    EXPECT_EQ(s.added(), c.added);
    EXPECT_EQ(s.failed(), c.failed);
    EXPECT_EQ(s.needAttention(), c.needAttention);
    EXPECT_EQ(s.finishedCount(), c.finished);
  }
}

}  // namespace
}  // namespace vn::batchimporter

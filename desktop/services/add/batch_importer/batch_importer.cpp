// The batch importer.
#include "desktop/services/add/batch_importer/batch_importer.h"

#include <QFile>
#include <QPointer>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <exception>
#include <set>
#include <utility>

#include "desktop/services/add/book_draft/audio_mime.h"
#include "desktop/services/add/book_draft/book_draft_builder.h"
#include "desktop/services/add/import_index/import_index.h"
#include "shared/core/audio/audio_fingerprint.h"
#include "shared/core/db/daos/analytics_dao.h"
#include "shared/core/db/daos/audio_source_dao.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/ingest/ingest_exceptions.h"
#include "shared/core/util/text/trimmed.h"
#include "shared/core/util/uuid/uuid_v4.h"
#include "shared/core/db/connection/sqlite_session.h"
#include "shared/core/db/daos/book_import_dao.h"
#include "shared/features/library_import/import_service.h"
#include "shared/features/library_import/local_audio_duplicate_service.h"

#include <QCoro/QCoroTimer>

namespace vn::batchimporter {

using bookdraft::BookDraft;
using text::trimmedOrNone;
using importerrors::ImportException;
using importerrors::ImportProblem;
using importpreflight::CandidateCheck;
using importpreflight::StoragePlan;
using importscanner::ScanCandidate;
using importscanner::ScanFile;

namespace {

// Written into each source row and used again by replaceFailedImports to look a file up by its
// path. Both places must use the same value, or the rows of an earlier failed import would not be
// found.
const QString kSourceKind = QStringLiteral("desktop_path");

// Side steps whose failure never touches the book.
QCoro::Task<void> ignoringErrors(const BatchImporter::BookOperation& operation, QString bookId) {
  // An operation that was not supplied counts as done. The call itself sits inside the try, so one
  // that throws before returning its task is swallowed as well.
  if (!operation) co_return;
  try {
    QCoro::Task<void> step = operation(std::move(bookId));
    co_await std::move(step);
  } catch (...) {
    diagnostics::ignoreFailure("add.batch.bookStep");
  }
}

// Not waited for: the book's "added" event.
QCoro::Task<void> recordAdded(std::shared_ptr<db::AnalyticsDao> analytics, QString bookId, QString eventId) {
  // The caller drops the task at once, so what is needed after the wait comes in by value: the
  // shared pointer keeps the DAO alive until the event is written. With nobody waiting, a failure
  // could reach no one and ends here.
  try {
    QCoro::Task<qint64> recording = analytics->recordBookEvent(std::move(bookId), QStringLiteral("added"),
                                                               std::move(eventId), QStringLiteral("local_import"));
    co_await std::move(recording);
  } catch (...) {
    diagnostics::ignoreFailure("add.batch.analytics");
  }
}

// The error is rethrown only to learn its type. The pointer must hold an exception, since
// rethrowing an empty one is undefined; addDraft therefore asks only after it has ruled out the
// duplicate case.
bool libraryBusy(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const db::SqliteException& e) {
    return e.busy();
  } catch (...) {
    return false;
  }
}

// Why a book was not added when another program kept the library file
// busy: nothing of it is in the library, and adding it again will work.
class LibraryFileInUseException : public ImportException {
 public:
  explicit LibraryFileInUseException(const QString& title)
      : ImportException(ImportProblem::inUse, title, QStringLiteral("The library file was in use"),
                        QStringLiteral("Another program kept Varnolet's library file busy, so ") + title +
                            QStringLiteral(" wasn't added. Close that program, then add the book again.")) {}
};

// Returned by value as the base type, which loses nothing because the derived class adds no fields
// of its own.
ImportException libraryInUse(const QString& title) { return LibraryFileInUseException(title); }

// Files of one book with the same bytes as an earlier file of it: the book
// plays each once, and the user is told which were left out. Only files of
// one size are read.
QCoro::Task<QStringList> leaveOutRepeats(BookDraft& draft) {
  // Counting sizes first keeps the reading small: with files of 100, 100 and 250 bytes only the
  // first two are fingerprinted, since the third can equal neither.
  std::map<qint64, int> ofSize;
  for (const bookdraft::DraftFile& file : draft.files) ++ofSize[file.file.size];
  std::map<QString, size_t> firstOf;  // fingerprint -> the first file with it
  std::map<size_t, size_t> repeats;   // a later file -> the earlier one it repeats
  for (size_t i = 0; i < draft.files.size(); ++i) {
    const bookdraft::DraftFile& file = draft.files[i];
    if (file.file.size <= 0 || ofSize[file.file.size] < 2) continue;
    std::optional<QString> print = file.fingerprint;
    // A draft read for a managed copy comes without fingerprints (see readingOf), so they are
    // computed here for the few files that share a size.
    if (!print) {
      QCoro::Task<std::optional<QString>> reading = audio::audioSourceFingerprint(file.file.path);
      print = co_await std::move(reading);
    }
    // A file without a usable fingerprint is never called a repeat. Two files that both lack one
    // would otherwise look equal, and one would be dropped.
    if (!print || print->isEmpty()) continue;
    // The map keeps the first index seen for a fingerprint, so three equal files 0, 1 and 2 give
    // the repeats 1 -> 0 and 2 -> 0, never 2 -> 1. The file named to the user is thus one that
    // stays.
    const auto [found, first] = firstOf.emplace(*print, i);
    if (!first) repeats.emplace(i, found->second);
  }
  QStringList told;
  if (repeats.empty() || repeats.size() >= draft.files.size()) co_return told;
  for (const auto& [later, earlier] : repeats) {
    told << QStringLiteral("%1 was left out: it has the same bytes as %2.")
                .arg(draft.files[later].displayName(), draft.files[earlier].displayName());
  }
  std::vector<bookdraft::DraftFile> files;
  // Old file index to new one, -1 for a file left out. If file 1 of three repeats file 0 the table
  // is 0, -1, 1: a chapter of file 2 now points at 1, and the chapters of file 1 go.
  std::vector<int> newIndex(draft.files.size(), -1);
  for (size_t i = 0; i < draft.files.size(); ++i) {
    if (repeats.contains(i)) continue;
    newIndex[i] = static_cast<int>(files.size());
    files.push_back(draft.files[i]);
  }
  std::vector<bookdraft::DraftChapter> chapters;
  for (bookdraft::DraftChapter chapter : draft.chapters) {
    const int index = chapter.fileIndex >= 0 && size_t(chapter.fileIndex) < newIndex.size() ? newIndex[size_t(chapter.fileIndex)] : -1;
    if (index < 0) {
      // A dropped chapter's length leaves the book's total too, held at zero so that rounded or
      // missing lengths can't make it negative.
      draft.durationMs = std::max<qint64>(0, draft.durationMs - chapter.durationMs);
      continue;
    }
    chapter.fileIndex = index;
    chapters.push_back(std::move(chapter));
  }
  if (chapters.empty()) co_return QStringList();
  draft.files = std::move(files);
  draft.chapters = std::move(chapters);
  co_return told;
}

// For a draft that ends without a book row: no row names its cover file then, so nothing else here
// would remove it.
void dropCover(const BookDraft& draft) {
  if (draft.coverPath && QFile::exists(*draft.coverPath)) QFile::remove(*draft.coverPath);
}

db::AudioSourceRecordsCompanion sourceRow(const bookdraft::DraftFile& file, const QString& id, bool inspected,
                                          const QDateTime& now) {
  db::AudioSourceRecordsCompanion::InsertOptions options;
  options.mimeType = bookdraft::audioMimeOf(file.file.path, file.probe ? file.probe->codecName : std::nullopt,
                                            file.probe ? file.probe->formatName : std::nullopt);
  options.sizeBytes = std::optional<qint64>(file.file.size);
  // The modification time in milliseconds, written as text, serves as the file's revision.
  options.revision = std::optional<QString>(QString::number(file.file.modified.toMSecsSinceEpoch()));
  options.fingerprint = file.fingerprint;
  options.metadataInspected = inspected;
  return db::AudioSourceRecordsCompanion::insert(id, kSourceKind, file.file.path, file.displayName(), now, options);
}

}  // namespace

BatchImporter::BatchImporter(Collaborators collaborators, QObject* parent)
    : QObject(parent), c_(std::move(collaborators)) {
  // With the defaults filled in here, later code calls both without asking. The other optional
  // collaborators are tested where they are used.
  if (!c_.newUuid) c_.newUuid = [] { return uuid::uuidV4(); };
  if (!c_.now) c_.now = [] { return QDateTime::currentDateTime(); };
  pollTimer_.setInterval(c_.pollInterval);
  connect(&pollTimer_, &QTimer::timeout, this, [this] { pollCopies(); });
}

BatchImporter::~BatchImporter() = default;

BatchSnapshot BatchImporter::current() const { return {items_, running_, currentTitle_, status_}; }

void BatchImporter::emitSnapshot() {
  // The one gate for snapshots: once dispose has closed it, work still under way runs on but
  // reports nothing more.
  if (!closed_) emit snapshot(current());
}

void BatchImporter::dispose() {
  pollTimer_.stop();
  closed_ = true;
}

// Only asks for the stop. The token reaches the draft builder, the book loop and each copy job
// look at cancelled_ at their next step, and the batch is over when underWay has finished. A
// second call does nothing.
void BatchImporter::cancel() {
  if (!running_ || cancelled_) return;
  cancelled_ = true;
  token_.cancel();
  emitSnapshot();
}

// Clears what belongs to one stretch of work, for a new batch and for a retry alike. The items,
// options, report and generation are left alone, because a retry carries on with those of its
// batch.
void BatchImporter::startRunning() {
  running_ = true;
  cancelled_ = false;
  readingBooks_ = false;
  copyUnderWay_.reset();
  token_.reset();
  copyJobs_.clear();
  copyChain_.reset();
}

// The frame around a batch and a retry: it runs the work, waits for the copies the work queued,
// then clears the running state, writes the index and sends the last snapshot. A failure is held
// back until all of that is done and only then thrown on, so the importer never stays marked as
// running. It is kept in a pointer because a coroutine can't wait inside a catch block.
QCoro::Task<void> BatchImporter::underWay(std::function<QCoro::Task<void>()> work) {
  std::exception_ptr failure;
  try {
    QCoro::Task<void> working = work();
    co_await std::move(working);
    QCoro::Task<void> copies = waitForCopies();
    co_await std::move(copies);
  } catch (...) {
    failure = std::current_exception();
  }
  pollTimer_.stop();
  running_ = false;
  status_.reset();
  currentTitle_.reset();
  try {
    QCoro::Task<void> flushing = c_.index->flush();
    co_await std::move(flushing);
  } catch (...) {
    // The index keeps its changes pending and writes them with the next one.
    diagnostics::ignoreFailure("add.batch.indexFlush");
  }
  emitSnapshot();
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<BatchSnapshot> BatchImporter::run(std::vector<ScanCandidate> candidates, BatchOptions options) {
  // Two batches would share the items, the token and the copy chain, so a second one is refused
  // before anything is changed.
  if (running_) throw db::StateError(QString::fromLatin1(kAlreadyRunning));
  startRunning();
  options_ = options;
  // Progress callbacks and polls remember the number they started with. After this step those of
  // an earlier batch no longer match and leave the new items alone.
  ++generation_;
  items_.clear();
  for (ScanCandidate& candidate : candidates) {
    // Books the user left out, and those without audio, never become items, so they appear in no
    // snapshot.
    if (!candidate.selected || candidate.audio.empty()) continue;
    BatchItem item;
    item.candidate = std::move(candidate);
    items_.push_back(std::move(item));
  }
  report_ = {};
  freeLeft_.reset();
  status_ = QStringLiteral("Checking your files");
  emitSnapshot();
  QCoro::Task<void> running = underWay([this] { return checkAndProcess(); });
  co_await std::move(running);
  co_return current();
}

QCoro::Task<void> BatchImporter::checkAndProcess() {
  QCoro::Task<void> loading = c_.index->load();
  co_await std::move(loading);
  std::vector<ScanCandidate> batch;
  batch.reserve(items_.size());
  for (const BatchItem& item : items_) batch.push_back(item.candidate);
  const BatchOptions options = options_;
  // One rule decides the storage twice: inside the check, and below for each item from the
  // finished report. The options are captured by value, so both uses see the same choice.
  const importpreflight::StoragePlanFor plan = [options](const ScanCandidate& candidate,
                                                         const CandidateCheck& check) {
    return importpreflight::decideStorage(candidate, check, options.storage, options.copy);
  };
  QCoro::Task<importpreflight::PreflightReport> checking = c_.preflight->check(batch, c_.booksFolder(), plan);
  report_ = co_await std::move(checking);
  freeLeft_ = report_.freeBytes;
  for (size_t i = 0; i < items_.size(); ++i) {
    items_.edit(i).plan = plan(items_[i].candidate, report_.checkFor(items_[i].candidate));
  }
  startPolling();
  std::exception_ptr failure;
  // While this is set the shown title belongs to the book being read, and a copy running beside it
  // changes only the status line.
  readingBooks_ = true;
  try {
    for (size_t i = 0; i < items_.size(); ++i) {
      // A cancel doesn't leave the loop: the remaining books are walked through so that each gets
      // a final state, while books already done, skipped or failed keep theirs.
      if (cancelled_) {
        if (!isFinal(items_[i].state)) items_.edit(i).state = BatchItemState::cancelled;
        continue;
      }
      readAhead(i);
      QCoro::Task<void> processing = process(i);
      co_await std::move(processing);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  readingBooks_ = false;
  // Reached after a cancel or a failure too. Drafts still being read use this object's token and
  // may have written covers, so they have to end before the batch does.
  QCoro::Task<void> dropping = dropReadAhead();
  co_await std::move(dropping);
  if (failure) std::rethrow_exception(failure);
  status_ = cancelled_ ? QStringLiteral("Stopping") : QStringLiteral("Finishing copies");
  // The last book read is done with; what is left is the copy under way.
  if (copyUnderWay_) currentTitle_ = items_[*copyUnderWay_].displayTitle();
  emitSnapshot();
}

// What is to be read for one book, worked out the same way for reading ahead and for reading at
// its turn. Files the check found bad are left out. Fingerprints are made only for a book kept in
// place, and files on a network share that will be copied are not probed.
BatchImporter::Reading BatchImporter::readingOf(size_t index) const {
  const ScanCandidate& candidate = items_[index].candidate;
  const CandidateCheck check = report_.checkFor(candidate);
  const QSet<QString> bad = check.badPaths();
  std::vector<ScanFile> usable;
  for (const ScanFile& file : candidate.audio) {
    if (!bad.contains(file.path)) usable.push_back(file);
  }
  const StoragePlan plan = items_[index].plan.value_or(StoragePlan::keepInPlace());
  const bool forcedCopy = plan.copies() && check.onNetworkShare;
  Reading reading;
  reading.candidate = usable.size() == candidate.audio.size() ? candidate : candidate.copy(usable);
  reading.withFingerprints = !plan.copies();
  reading.probeFiles = !forcedCopy;
  return reading;
}

// Never throws for a failed read: the error travels in the result and is shown when the book's
// turn comes. The progress is recorded as well, so a draft read ahead can tell it later; at its
// own turn it is also passed on at once.
QCoro::Task<BatchImporter::DraftRead> BatchImporter::readDraft(Reading reading,
                                                               bookdraft::BookDraftBuilder::Progress onProgress) const {
  DraftRead read;
  const bookdraft::BookDraftBuilder::Progress record = [&read, onProgress](int done, int total) {
    read.progress.emplace_back(done, total);
    if (onProgress) onProgress(done, total);
  };
  try {
    auto drafts = c_.drafts;
    QCoro::Task<BookDraft> building =
        drafts->build(reading.candidate, &token_, reading.withFingerprints, record, reading.probeFiles);
    read.draft = std::make_shared<BookDraft>(co_await std::move(building));
  } catch (...) {
    read.error = std::current_exception();
  }
  co_return read;
}

// Starts reading the books after the current one, at most as many as there are processors. The
// next book is taken whatever its size, and further ones only while the files in hand fit the
// processor count. With 8 processors, 2 files in the current book and 3, 2 and 4 in the next, the
// sums are 5, 7 and 11, so two books are read ahead and the third waits.
void BatchImporter::readAhead(size_t current) {
  const size_t processors = size_t(std::max(1, QThread::idealThreadCount()));
  // The first book not yet looked at. It only moves forward within a batch, so no book is started
  // twice.
  aheadUpTo_ = std::max(aheadUpTo_, current + 1);
  size_t files = items_[current].candidate.audio.size();
  for (size_t i = current + 1; i < aheadUpTo_; ++i) files += items_[i].candidate.audio.size();
  while (aheadUpTo_ < items_.size() && aheadUpTo_ - current <= processors) {
    const size_t next = items_[aheadUpTo_].candidate.audio.size();
    if (aheadUpTo_ > current + 1 && files + next > processors) break;
    files += next;
    Reading reading = readingOf(aheadUpTo_);
    // A book with nothing good to read keeps its failure for its turn.
    if (!reading.candidate.audio.empty()) ahead_.emplace(aheadUpTo_, readDraft(std::move(reading), {}));
    ++aheadUpTo_;
  }
}

QCoro::Task<void> BatchImporter::dropReadAhead() {
  std::map<size_t, QCoro::Task<DraftRead>> left;
  // The map is emptied before the first wait, so no other step can find a task that is being
  // waited for here. Resetting the mark lets the next batch begin at its own first book.
  left.swap(ahead_);
  aheadUpTo_ = 0;
  for (auto& [index, task] : left) {
    const DraftRead read = co_await std::move(task);
    if (read.draft) dropCover(*read.draft);
  }
}

QCoro::Task<void> BatchImporter::retry(QString candidateId) {
  if (running_) throw db::StateError(QString::fromLatin1(kWaitForImport));
  size_t index = items_.size();
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].candidate.id == candidateId) {
      index = i;
      break;
    }
  }
  // An unknown id, or a book that is in any state but failed, is left as it is without an error.
  if (index == items_.size() || items_[index].state != BatchItemState::failed) co_return;
  startRunning();
  startPolling();
  QCoro::Task<void> retrying = underWay([this, index] { return retryItem(index); });
  co_await std::move(retrying);
}

// Picks up where the book failed. Without rows in the library it goes through process from the
// start; with rows only the copy is made again.
QCoro::Task<void> BatchImporter::retryItem(size_t index) {
  // No reference into the items is held across a snapshot or a wait: a
  // snapshot shares the item, and the next edit gives this list a copy.
  if (items_[index].failedEarly || !items_[index].bookId) {
    // Only to learn the free space again; the book keeps its check and plan.
    QCoro::Task<importpreflight::PreflightReport> checking =
        c_.preflight->check({items_[index].candidate}, c_.booksFolder());
    const importpreflight::PreflightReport fresh = co_await std::move(checking);
    freeLeft_ = fresh.freeBytes;
    // The note may tell of files left out in the earlier attempt, and the new reading finds its
    // own.
    items_.edit(index).note.reset();
    QCoro::Task<void> processing = process(index);
    co_await std::move(processing);
    co_return;
  }
  const QString bookId = *items_[index].bookId;
  {
    BatchItem& item = items_.edit(index);
    item.state = BatchItemState::copying;
    item.error.reset();
    item.progress = 0.95;
  }
  emitSnapshot();
  // The poll turns this row's number into the shown progress. An old 60 would put the bar at 0.98
  // before the new copy had begun.
  QCoro::Task<qint64> resetting = c_.dao->imports().updateAudioImportProgress(bookId, 0);
  co_await std::move(resetting);
  queueCopy(index);
}

namespace {

// The candidate's files the check found good, and their size.
struct UsableFiles {
  std::vector<ScanFile> files;
  qint64 bytes = 0;
};

UsableFiles usableFilesOf(const ScanCandidate& candidate, const CandidateCheck& check) {
  const QSet<QString> bad = check.badPaths();
  UsableFiles usable;
  for (const ScanFile& file : candidate.audio) {
    if (bad.contains(file.path)) continue;
    usable.files.push_back(file);
    usable.bytes += file.size;
  }
  return usable;
}

}  // namespace

QCoro::Task<void> BatchImporter::process(size_t index) {
  const ScanCandidate candidate = items_[index].candidate;
  const CandidateCheck check = report_.checkFor(candidate);
  showReading(index, candidate.title);
  QCoro::Task<bool> asking = alreadyInLibrary(candidate);
  if (co_await std::move(asking)) {
    skip(index);
    co_return;
  }
  const UsableFiles usable = usableFilesOf(candidate, check);
  // Replaces the list rather than adding to it, so a retry doesn't show the issues of the earlier
  // attempt twice; settleDraft appends the draft's own.
  items_.edit(index).issues = check.issues;
  if (usable.files.empty()) {
    fail(index, check.issues.empty() ? ImportException(ImportProblem::empty, candidate.title)
                                     : check.issues.front().toException());
    co_return;
  }
  items_.edit(index).warnings = check.warnings();
  const StoragePlan plan = items_[index].plan.value_or(StoragePlan::keepInPlace());
  if (!takeRoomFor(index, plan, usable.bytes, candidate.title)) co_return;

  QCoro::Task<std::optional<BookDraft>> reading = readAtTurn(index, candidate.title);
  std::optional<BookDraft> built = co_await std::move(reading);
  if (!built) co_return;
  // The title and files may still change in settleDraft, so the draft is owned here and passed on
  // by reference. Each step is waited for, which keeps that reference valid.
  BookDraft draft = std::move(*built);
  QCoro::Task<bool> settling = settleDraft(index, draft);
  if (!co_await std::move(settling)) co_return;
  QCoro::Task<bool> adding = addDraft(index, draft, plan, candidate.title);
  if (!co_await std::move(adding)) co_return;
  QCoro::Task<void> recording = recordAddedBook(index, draft, plan, usable.files);
  co_await std::move(recording);

  // A book kept in place is finished once its rows are written, apart from the duplicate check and
  // the transcription request.
  if (!plan.copies()) {
    items_.edit(index).state = BatchItemState::done;
    items_.edit(index).progress = 1;
    QCoro::Task<void> after = afterKeptInPlace(index, draft.inspected);
    co_await std::move(after);
    emitSnapshot();
    co_return;
  }
  items_.edit(index).state = BatchItemState::copying;
  items_.edit(index).progress = 0.95;
  emitSnapshot();
  queueCopy(index);
}

void BatchImporter::showReading(size_t index, const QString& title) {
  BatchItem& item = items_.edit(index);
  item.state = BatchItemState::reading;
  item.progress = 0;
  item.error.reset();
  // Cleared with each new reading, so a later copy failure isn't taken for an early one and its
  // retry repeats only the copy.
  item.failedEarly = false;
  currentTitle_ = title;
  status_ = QStringLiteral("Reading %1").arg(title);
  emitSnapshot();
}

// An index that cannot answer counts as not knowing the book.
QCoro::Task<bool> BatchImporter::alreadyInLibrary(const ScanCandidate& candidate) {
  try {
    QCoro::Task<bool> asking = c_.index->isAlreadyInLibrary(candidate);
    co_return co_await std::move(asking);
  } catch (...) {
    co_return false;
  }
}

// A copy needs room on the books folder's drive beside the copies before it;
// false when the book failed for the lack of it.
bool BatchImporter::takeRoomFor(size_t index, const StoragePlan& plan, qint64 bytes, const QString& title) {
  // Books kept in place need no room, and when the free space is unknown the copy is tried anyway.
  // Otherwise each book takes its bytes off the figure: 10 GB free and a 4 GB book leave 6 GB for
  // the next one to be measured against, although the first copy may not have started.
  if (!plan.copies() || !freeLeft_) return true;
  if (*freeLeft_ < importpreflight::PreflightReport::neededFor(bytes)) {
    fail(index, ImportException(ImportProblem::diskFull, title));
    return false;
  }
  *freeLeft_ -= bytes;
  return true;
}

// The book's draft, read now or taken from the read ahead; none when the
// book was cancelled or failed on the way.
QCoro::Task<std::optional<BookDraft>> BatchImporter::readAtTurn(size_t index, QString title) {
  const quint64 generation = generation_;
  const bookdraft::BookDraftBuilder::Progress onProgress = [this, index, generation, title](int done, int total) {
    // A late call from an earlier batch could hit another book at the same index. The test on the
    // total also avoids dividing by zero.
    if (generation != generation_ || total <= 0) return;
    // Reading fills the first nine tenths: 3 of 4 files give 0.675.
    items_.edit(index).progress = 0.9 * double(done) / double(total);
    status_ = QStringLiteral("Reading %1 (%2 of %3 files)").arg(title, QString::number(done), QString::number(total));
    emitSnapshot();
  };
  try {
    // A draft read ahead tells its progress now, as if read at this turn,
    // and a cancel between its files counts as it would have then.
    std::optional<QCoro::Task<DraftRead>> early;
    if (const auto found = ahead_.find(index); found != ahead_.end()) {
      early.emplace(std::move(found->second));
      // Taken out of the map before the wait, so that dropReadAhead can't wait for the same task
      // again.
      ahead_.erase(found);
    }
    DraftRead read;
    if (early) {
      read = co_await std::move(*early);
      for (const auto& [done, total] : read.progress) {
        if (cancelled_) {
          // The draft was finished although the batch is being stopped, so its cover file goes
          // before the book is given up.
          if (read.draft) dropCover(*read.draft);
          throw bookdraft::BuildCancelled();
        }
        onProgress(done, total);
      }
    } else {
      QCoro::Task<DraftRead> reading = readDraft(readingOf(index), onProgress);
      read = co_await std::move(reading);
    }
    if (read.error) std::rethrow_exception(read.error);
    co_return std::move(*read.draft);
  } catch (const bookdraft::BuildCancelled&) {
    // Reached through the token during a read and through the replay above, so both ways of
    // stopping end as cancelled and not as a failure.
    items_.edit(index).state = BatchItemState::cancelled;
    emitSnapshot();
  } catch (...) {
    fail(index, ImportException::from(std::current_exception(), title));
  }
  co_return std::nullopt;
}

// The draft's own issues and left-out repeats join the item, which takes the
// draft's title; false when a cancel came meanwhile.
QCoro::Task<bool> BatchImporter::settleDraft(size_t index, BookDraft& draft) {
  // These are problems met while reading, added to those the check had already put on the item.
  for (const importpreflight::FileIssue& issue : draft.issues) items_.edit(index).issues.push_back(issue);
  try {
    QCoro::Task<QStringList> sorting = leaveOutRepeats(draft);
    const QStringList leftOut = co_await std::move(sorting);
    if (!leftOut.isEmpty()) items_.edit(index).note = leftOut.join(QLatin1Char(' '));
  } catch (...) {
    // A file that can't be read again is added as it was found.
    diagnostics::ignoreFailure("add.batch.repeats");
  }
  items_.edit(index).title = draft.title;
  // From here on the book goes by the title its tags gave it, as its row does.
  currentTitle_ = draft.title;
  // The last look at a cancel before the rows are written. From here a book kept in place runs to
  // its end, and a copied one is taken back by its copy job.
  if (cancelled_) {
    items_.edit(index).state = BatchItemState::cancelled;
    dropCover(draft);
    emitSnapshot();
    co_return false;
  }
  co_return true;
}

// The book's rows, in place of failed imports of the same files; false when
// the book was skipped as a duplicate or failed.
QCoro::Task<bool> BatchImporter::addDraft(size_t index, BookDraft& draft, const StoragePlan& plan, QString title) {
  items_.edit(index).state = BatchItemState::adding;
  items_.edit(index).progress = 0.92;
  status_ = QStringLiteral("Adding %1").arg(draft.title);
  emitSnapshot();
  std::exception_ptr writeFailure;
  bool duplicate = false;
  try {
    // Comes before the write, so that the rows of a failed import of these files are gone when the
    // new ones go in.
    QCoro::Task<void> replacing = replaceFailedImports(draft);
    co_await std::move(replacing);
    // Each attempt calls commit again with the same draft. The book keeps its id, while the source
    // ids are made anew.
    QCoro::Task<void> writing = patiently([this, &draft, &plan] { return commit(draft, plan); });
    co_await std::move(writing);
  } catch (const ingest::DuplicateAudioReferenceException&) {
    duplicate = true;
  } catch (...) {
    writeFailure = std::current_exception();
  }
  if (!duplicate && !writeFailure) co_return true;
  // Neither a duplicate nor a failed write leaves a row that names this cover.
  dropCover(draft);
  if (duplicate) {
    skip(index);
  } else if (libraryBusy(writeFailure)) {
    fail(index, libraryInUse(draft.title));
  } else {
    fail(index, ImportException::from(writeFailure, title));
  }
  co_return false;
}

// The index learns the book's files; the book joins the new books and its
// narrator is remembered, neither stopping the add.
QCoro::Task<void> BatchImporter::recordAddedBook(size_t index, const BookDraft& draft, const StoragePlan& plan,
                                                 const std::vector<ScanFile>& usable) {
  // Set as soon as the rows exist, since the copy job, the poll and a retry all find the book
  // through this id.
  items_.edit(index).bookId = draft.bookId;
  if (plan.copies()) {
    // The copy takes the rows of the user's files away, and with them what
    // tells the next add after a kill that these files are in: the index
    // says it at once. A kept book's rows say it themselves, so its entries
    // wait for the index's next write (a batch of thousands of books would
    // write the whole index once a book).
    QCoro::Task<void> recording = c_.index->recordNow(draft.bookId, usable);
    co_await std::move(recording);
  } else {
    c_.index->record(draft.bookId, usable);
  }
  QCoro::Task<void> listing = ignoringErrors(c_.addToNewBooks, draft.bookId);
  co_await std::move(listing);
  if (c_.announceAdded) {
    QCoro::Task<void> announcing = ignoringErrors(c_.announceAdded, draft.bookId);
    co_await std::move(announcing);
  }
  if (const std::optional<QString> narrator = trimmedOrNone(draft.narrator); narrator && c_.rememberNarrator) {
    // The narrator is copied into the closure, which then fits the one-argument form that
    // ignoringErrors takes.
    const BookOperation remember = [this, narrator = *narrator](QString bookId) {
      return c_.rememberNarrator(std::move(bookId), narrator);
    };
    QCoro::Task<void> remembering = ignoringErrors(remember, draft.bookId);
    co_await std::move(remembering);
  }
  if (c_.analytics) recordAdded(c_.analytics, draft.bookId, c_.newUuid());
}

// Counts as an end and not as a failure, so retry won't take the book up.
void BatchImporter::skip(size_t index) {
  BatchItem& item = items_.edit(index);
  item.state = BatchItemState::skipped;
  item.note = QString::fromLatin1(kAlreadyInLibraryNote);
  item.progress = 1;
  emitSnapshot();
}

void BatchImporter::fail(size_t index, ImportException error) {
  BatchItem& item = items_.edit(index);
  item.state = BatchItemState::failed;
  item.error = std::move(error);
  // Marks a failure before the book had usable rows: a retry starts again from the reading.
  item.failedEarly = true;
  item.progress = 1;
  emitSnapshot();
}

// Finds the source rows that already point at the draft's files, then deletes the books that hold
// one of them and whose import failed. Books in any other state stay, even when they use the same
// file.
QCoro::Task<void> BatchImporter::replaceFailedImports(const BookDraft& draft) {
  std::set<QString> held;
  for (const bookdraft::DraftFile& file : draft.files) {
    QCoro::Task<std::optional<db::AudioSourceRecord>> finding =
        c_.dao->audioSources().findAudioSourceByReference(file.file.path, kSourceKind);
    if (const std::optional<db::AudioSourceRecord> source = co_await std::move(finding)) held.insert(source->id);
  }
  if (held.empty()) co_return;
  QCoro::Task<std::vector<db::Book>> listing = c_.dao->listLiveBooks();
  const std::vector<db::Book> books = co_await std::move(listing);
  for (const db::Book& book : books) {
    if (book.audioImportState != QLatin1String("import_failed")) continue;
    bool holds = book.audioSourceId && held.contains(*book.audioSourceId);
    // The book row names only the first file's source. If just the second file of a failed book is
    // added again, it can be matched only through the chapters, which are read when the first test
    // fails.
    if (!holds) {
      QCoro::Task<std::vector<db::BookChapter>> reading = c_.dao->chaptersFor(book.id);
      const std::vector<db::BookChapter> chapters = co_await std::move(reading);
      holds = std::any_of(chapters.begin(), chapters.end(), [&](const db::BookChapter& c) {
        return c.audioSourceId && held.contains(*c.audioSourceId);
      });
    }
    if (!holds) continue;
    // A deletion that fails stops the add with its reason.
    QCoro::Task<void> deleting = c_.deleteBook(book.id);
    co_await std::move(deleting);
    c_.index->forgetBook(book.id);
  }
}

// Builds all rows in memory and hands them over in a single insert. The source ids stand in the
// same order as the draft's files, so a chapter's file index picks both its file and its source
// row. The checked access throws for an index outside the list, and the draft must hold at least
// one file.
QCoro::Task<void> BatchImporter::commit(BookDraft draft, StoragePlan plan) {
  const QDateTime now = c_.now();
  std::vector<QString> ids;
  std::vector<db::AudioSourceRecordsCompanion> sources;
  for (const bookdraft::DraftFile& file : draft.files) {
    ids.push_back(c_.newUuid());
    sources.push_back(sourceRow(file, ids.back(), draft.inspected, now));
  }
  std::vector<db::BookChaptersCompanion> chapters;
  for (size_t i = 0; i < draft.chapters.size(); ++i) {
    const bookdraft::DraftChapter& chapter = draft.chapters[i];
    const bookdraft::DraftFile& file = draft.files.at(size_t(chapter.fileIndex));
    db::BookChaptersCompanion::InsertOptions options;
    options.audioSourceId = std::optional<QString>(ids.at(size_t(chapter.fileIndex)));
    if (chapter.startMs) options.startMs = *chapter.startMs;
    if (chapter.endMs) options.endMs = std::optional<qint64>(*chapter.endMs);
    chapters.push_back(db::BookChaptersCompanion::insert(draft.bookId, qint64(i), chapter.title, file.displayName(),
                                                         chapter.durationMs, options));
  }
  db::BooksCompanion::InsertOptions options;
  options.author = trimmedOrNone(draft.author);
  options.category = options_.category;
  options.audioSourceId = std::optional<QString>(ids.front());
  // From here on the cover file belongs to the book row, which is why addDraft removes it only
  // when the write didn't succeed.
  options.coverPath = draft.coverPath;
  // For a copied book the wish to transcribe rests on this value, because dispatchPostImport is
  // called here only for books kept in place.
  options.postImportIntent =
      options_.transcribeAfter ? QStringLiteral("auto_transcribe") : QStringLiteral("manual");
  if (draft.releaseYear) options.releaseYear = std::optional<qint64>(*draft.releaseYear);
  options.chapterCount = std::optional<qint64>(qint64(chapters.size()));
  options.genre = trimmedOrNone(draft.genre);
  options.synopsis = trimmedOrNone(draft.synopsis);
  const db::BooksCompanion book = db::BooksCompanion::insert(draft.bookId, draft.title, draft.files.front().displayName(),
                                                             draft.durationMs, now, options);
  // The two inserts differ in the state the book starts with: a copied one counts as importing
  // until its copy has ended, which settleCopy reads from the row.
  if (plan.copies()) {
    QCoro::Task<void> inserting = c_.dao->imports().insertImportingReferencedBook(book, chapters, sources);
    co_await std::move(inserting);
  } else {
    QCoro::Task<void> inserting = c_.dao->imports().insertReferencedBook(book, chapters, sources);
    co_await std::move(inserting);
  }
}

// Repeats a write only while the library file is busy, with one pause before each new attempt: two
// pauses allow three writes, and an empty list allows one. Any other error is thrown on at once.
// The pause comes after the catch block because a coroutine can't wait inside one.
QCoro::Task<void> BatchImporter::patiently(std::function<QCoro::Task<void>()> write) {
  for (size_t attempt = 0;; ++attempt) {
    std::exception_ptr failure;
    try {
      QCoro::Task<void> writing = write();
      co_await std::move(writing);
      co_return;
    } catch (...) {
      failure = std::current_exception();
    }
    if (!libraryBusy(failure) || attempt >= c_.busyPauses.size()) std::rethrow_exception(failure);
    status_ = QStringLiteral("Waiting for the library file");
    emitSnapshot();
    co_await QCoro::sleepFor(c_.busyPauses[attempt]);
  }
}

QCoro::Task<void> BatchImporter::afterKeptInPlace(size_t index, bool probed) {
  const QString bookId = *items_[index].bookId;
  // Only a book whose files were inspected is compared. A match is noted on the item and the book
  // stays in the library.
  if (c_.duplicates && probed) {
    try {
      QCoro::Task<libraryimport::LocalAudioDuplicateResult> asking = c_.duplicates->inspect(bookId);
      const libraryimport::LocalAudioDuplicateResult result = co_await std::move(asking);
      if (result.kind == libraryimport::LocalAudioDuplicateKind::live && result.match) {
        items_.edit(index).duplicateOf = result.match->id;
      }
    } catch (...) {
      diagnostics::ignoreFailure("add.batch.duplicate");
    }
  }
  if (options_.transcribeAfter) {
    QCoro::Task<void> dispatching = ignoringErrors(c_.dispatchPostImport, bookId);
    co_await std::move(dispatching);
  }
}

// The new job gets the previous end of the chain and becomes the end itself, so copies run one at
// a time in the order the books were added. The list beside it lets waitForCopies wait for them
// all.
void BatchImporter::queueCopy(size_t index) {
  QCoro::Task<bool> job = copyJob(copyChain_, index);
  async::SharedTask<bool> queued(std::move(job));
  copyChain_ = queued;
  copyJobs_.push_back(queued);
}

QCoro::Task<bool> BatchImporter::copyJob(std::optional<async::SharedTask<bool>> previous, size_t index) {
  // A job that threw stops every job chained behind it.
  if (previous) {
    QCoro::Task<bool> waiting = previous->wait();
    co_await std::move(waiting);
  }
  // The book already has rows that expect a copy. After a cancel it is deleted instead of being
  // left half imported.
  if (cancelled_) {
    QCoro::Task<void> discarding = discard(index);
    co_await std::move(discarding);
    co_return true;
  }
  status_ = QStringLiteral("Copying %1").arg(items_[index].displayTitle());
  copyUnderWay_ = index;
  // Once no more books are being read, the copy is what the user waits for, and its book gives the
  // title.
  if (!readingBooks_) currentTitle_ = items_[index].displayTitle();
  emitSnapshot();
  std::exception_ptr failure;
  try {
    QCoro::Task<void> copying = c_.startManagedCopy(*items_[index].bookId);
    co_await std::move(copying);
    QCoro::Task<void> settling = settleCopy(index);
    co_await std::move(settling);
  } catch (...) {
    // Held until the mark for the running copy is cleared, then thrown on to underWay by way of
    // waitForCopies.
    failure = std::current_exception();
  }
  copyUnderWay_.reset();
  if (failure) std::rethrow_exception(failure);
  co_return true;
}

// The row, and not the return of the copy, tells how it went: no row means the book was removed
// meanwhile, ready means done, and any other state is a failure with the row's own reason. Such a
// failure keeps the book id, so a retry copies again without reading.
QCoro::Task<void> BatchImporter::settleCopy(size_t index) {
  std::optional<db::Book> book;
  bool unread = false;
  try {
    QCoro::Task<std::optional<db::Book>> reading = c_.dao->findById(*items_[index].bookId);
    book = co_await std::move(reading);
  } catch (...) {
    // A row that can't be read says nothing about the copy, so the book is taken back like one
    // whose end was not recorded.
    unread = true;
  }
  // A copy that ended with its row still importing could not record its
  // end, and one that failed for the busy library file left rows that
  // point at copies it took back: neither is a book to keep.
  if (unread || (book && (book->audioImportState == QLatin1String("importing") ||
                          book->audioImportError == libraryimport::ImportService::libraryInUseMessage()))) {
    QCoro::Task<void> rolling = rollBackCopied(index);
    co_await std::move(rolling);
    co_return;
  }
  BatchItem& item = items_.edit(index);
  if (!book) {
    item.state = BatchItemState::cancelled;
  } else if (book->audioImportState == QLatin1String("ready")) {
    item.state = BatchItemState::done;
    item.progress = 1;
  } else {
    const QString reason = book->audioImportError.value_or(QString::fromLatin1(kCopyFailed));
    const db::StateError error(reason);
    item.state = BatchItemState::failed;
    item.error = ImportException::from(std::make_exception_ptr(error), item.displayTitle());
    item.progress = 1;
  }
  emitSnapshot();
}

// Deletes the book after a copy whose result can't be relied on, and shows it as failed because
// the library was in use. If the deletion fails too, the id stays on the item and a retry goes on
// with the copy of the same book.
QCoro::Task<void> BatchImporter::rollBackCopied(size_t index) {
  const QString bookId = *items_[index].bookId;
  bool removed = false;
  try {
    QCoro::Task<void> deleting = patiently([this, bookId] { return c_.deleteBook(bookId); });
    co_await std::move(deleting);
    removed = true;
  } catch (...) {
    diagnostics::ignoreFailure("add.batch.undoDelete");
  }
  BatchItem& item = items_.edit(index);
  item.state = BatchItemState::failed;
  item.error = libraryInUse(item.displayTitle());
  item.progress = 1;
  if (removed) {
    // Nothing of the book is left: a retry reads and adds it anew.
    c_.index->forgetBook(bookId);
    item.bookId.reset();
    item.failedEarly = true;
  }
  emitSnapshot();
}

QCoro::Task<void> BatchImporter::discard(size_t index) {
  const QString bookId = *items_[index].bookId;
  QCoro::Task<void> deleting = ignoringErrors(c_.deleteBook, bookId);
  co_await std::move(deleting);
  // Without this the index would still name these files as added, and adding them again could be
  // skipped as already in the library.
  c_.index->forgetBook(bookId);
  items_.edit(index).state = BatchItemState::cancelled;
  emitSnapshot();
}

QCoro::Task<void> BatchImporter::waitForCopies() {
  // A copy of the list, so the loop doesn't depend on the member across its waits. The first job
  // that threw ends the waiting with its error.
  const std::vector<async::SharedTask<bool>> jobs = copyJobs_;
  for (const async::SharedTask<bool>& job : jobs) {
    QCoro::Task<bool> waiting = job.wait();
    co_await std::move(waiting);
  }
}

void BatchImporter::startPolling() {
  pollTimer_.stop();
  pollTimer_.start();
}

QCoro::Task<void> BatchImporter::pollCopies() {
  // The timer may fire again while a slow read is still being waited for; that tick is dropped
  // instead of running beside the first.
  if (polling_) co_return;
  polling_ = true;
  // The timer's task is not waited for by anyone, so the importer can be destroyed during a read.
  // No member may be touched after the wait until this pointer has been tested.
  const QPointer<BatchImporter> self(this);
  const quint64 generation = generation_;
  bool changed = false;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].state != BatchItemState::copying || !items_[i].bookId) continue;
    std::optional<db::Book> book;
    try {
      QCoro::Task<std::optional<db::Book>> reading = c_.dao->findById(*items_[i].bookId);
      book = co_await std::move(reading);
    } catch (...) {
      diagnostics::ignoreFailure("add.batch.reread");
    }
    if (!self) co_return;
    // A new batch may have replaced the items during the wait, and then this index no longer means
    // the same book.
    if (generation != generation_ || i >= items_.size()) break;
    // The copy may have ended while the row was being read, and its final progress must not be set
    // back.
    if (!book || items_[i].state != BatchItemState::copying) continue;
    // Maps the row's percentage onto the last twentieth: 40 gives 0.97.
    const double progress = 0.95 + 0.05 * (double(book->audioImportProgress) / 100.0);
    // Skips steps too small to see: one percent moves the bar by 0.0005 and is left for a later
    // tick, three percent by 0.0015 and is shown.
    if (std::abs(progress - items_[i].progress) > 0.001) {
      items_.edit(i).progress = progress;
      changed = true;
    }
  }
  polling_ = false;
  // One snapshot covers all the copies that moved in this tick, and none is sent when nothing did.
  if (changed) emitSnapshot();
}

}  // namespace vn::batchimporter

// The batch importer: turns the books confirmed in the review into library
// books, one batch at a time. It checks the files again, decides per book
// whether the audio is copied into the books folder or kept in place, reads
// each book into a draft (the next books' drafts read side by side ahead of
// their turn), writes its rows in one transaction, records its
// files in the import index, queues and follows the copies, and publishes a
// snapshot after every visible change.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "desktop/services/add/batch_importer/batch_snapshot.h"
#include "desktop/services/add/book_draft/book_draft_builder.h"
#include "desktop/services/add/import_preflight/import_preflight.h"
#include "desktop/services/add/import_scanner/scan_tree.h"
#include "shared/core/util/async/shared_task.h"

namespace vn::db {
class AnalyticsDao;
class BookDao;
}  // namespace vn::db


namespace vn::importindex {
class ImportIndex;
}

namespace vn::libraryimport {
class LocalAudioDuplicateService;
}

namespace vn::batchimporter {

// The refusals while a run or a retry is under way.
inline constexpr char kAlreadyRunning[] = "An import is already running.";
inline constexpr char kWaitForImport[] = "Wait for the import to finish.";
// A failed copy whose book row names no reason.
inline constexpr char kCopyFailed[] = "The audiobook could not be copied.";

class BatchImporter : public QObject {
  Q_OBJECT

 public:
  using BookOperation = std::function<QCoro::Task<void>(QString bookId)>;
  using NarratorOperation = std::function<QCoro::Task<void>(QString bookId, QString narrator)>;

  struct Collaborators {
    std::shared_ptr<db::BookDao> dao;
    std::shared_ptr<const bookdraft::BookDraftBuilder> drafts;
    std::shared_ptr<const importpreflight::ImportPreflight> preflight;
    std::shared_ptr<importindex::ImportIndex> index;
    std::function<QString()> booksFolder;
    // The import service's managed copy of one book; completes when the copy
    // has ended, recording a failure on the book row.
    BookOperation startManagedCopy;
    BookOperation dispatchPostImport;
    BookOperation deleteBook;
    NarratorOperation rememberNarrator;
    BookOperation addToNewBooks;
    // Tells the rest of the app that a book was added (the first-book badge
    // is earned from it); may be absent.
    BookOperation announceAdded;
    std::shared_ptr<db::AnalyticsDao> analytics;                            // may be absent
    std::shared_ptr<libraryimport::LocalAudioDuplicateService> duplicates;  // may be absent
    std::chrono::milliseconds pollInterval{500};
    // A write refused because another program holds the library file (past
    // the database's own wait) is tried again after each of these pauses;
    // then the book is given up whole.
    std::vector<std::chrono::milliseconds> busyPauses{std::chrono::seconds(2), std::chrono::seconds(5),
                                                      std::chrono::seconds(10)};
    std::function<QString()> newUuid;  // UUID v4 by default
    std::function<QDateTime()> now;    // the local time by default
  };

  explicit BatchImporter(Collaborators collaborators, QObject* parent = nullptr);
  ~BatchImporter() override;

  // The selected candidates with audio, as one batch; the final snapshot.
  // The importer must outlive the run.
  QCoro::Task<BatchSnapshot> run(std::vector<importscanner::ScanCandidate> candidates, BatchOptions options);
  // Tries a failed book of the last batch again: its copy alone when only
  // the copy failed, else the whole book.
  QCoro::Task<void> retry(QString candidateId);
  // Asks the running batch to stop: books not yet added are not, queued
  // copies are discarded, a copy under way finishes.
  void cancel();
  BatchSnapshot current() const;
  bool running() const { return running_; }
  // Stops the progress timer; no snapshot is sent afterwards.
  void dispose();

 signals:
  void snapshot(const vn::batchimporter::BatchSnapshot& snapshot);

 private:
  void emitSnapshot();
  void startRunning();
  // Runs the work of a run or a retry and waits for its copies; then, also
  // after an error, stops the poll, clears the running state, flushes the
  // index and emits, and lets the error go on.
  QCoro::Task<void> underWay(std::function<QCoro::Task<void>()> work);
  QCoro::Task<void> checkAndProcess();
  // What reading a book's files gave: the draft or what the reading threw,
  // and the progress it reported, to be told again at the book's turn.
  struct DraftRead {
    std::shared_ptr<bookdraft::BookDraft> draft;
    std::exception_ptr error;
    std::vector<std::pair<int, int>> progress;
  };
  // The files a book reads (those the check found good) and how.
  struct Reading {
    importscanner::ScanCandidate candidate;
    bool withFingerprints = false;
    bool probeFiles = true;
  };
  Reading readingOf(size_t index) const;
  QCoro::Task<DraftRead> readDraft(Reading reading, bookdraft::BookDraftBuilder::Progress onProgress) const;
  // Starts reading the books after `current` ahead of their turn, while the
  // files being read number no more than the processors (at least the next
  // book); the current book is read at its turn, its progress told live.
  void readAhead(size_t current);
  // Waits for drafts read ahead that no turn took, and drops their covers.
  QCoro::Task<void> dropReadAhead();
  QCoro::Task<void> retryItem(size_t index);
  QCoro::Task<void> process(size_t index);
  void showReading(size_t index, const QString& title);
  QCoro::Task<bool> alreadyInLibrary(const importscanner::ScanCandidate& candidate);
  bool takeRoomFor(size_t index, const importpreflight::StoragePlan& plan, qint64 bytes, const QString& title);
  QCoro::Task<std::optional<bookdraft::BookDraft>> readAtTurn(size_t index, QString title);
  QCoro::Task<bool> settleDraft(size_t index, bookdraft::BookDraft& draft);
  QCoro::Task<bool> addDraft(size_t index, bookdraft::BookDraft& draft, const importpreflight::StoragePlan& plan,
                             QString title);
  QCoro::Task<void> recordAddedBook(size_t index, const bookdraft::BookDraft& draft,
                                    const importpreflight::StoragePlan& plan,
                                    const std::vector<importscanner::ScanFile>& usable);
  void skip(size_t index);
  void fail(size_t index, importerrors::ImportException error);
  // Deletes the books whose import failed that hold any of the draft's
  // files, so that this add takes their place.
  QCoro::Task<void> replaceFailedImports(const bookdraft::BookDraft& draft);
  QCoro::Task<void> commit(bookdraft::BookDraft draft, importpreflight::StoragePlan plan);
  // Runs `write` again after each of the busy pauses while another program
  // holds the library file; its last error reaches the caller.
  QCoro::Task<void> patiently(std::function<QCoro::Task<void>()> write);
  // A copied book whose rows could not be finished for a busy library file
  // is taken out again whole, its copies with it.
  QCoro::Task<void> rollBackCopied(size_t index);
  QCoro::Task<void> afterKeptInPlace(size_t index, bool probed);
  void queueCopy(size_t index);
  QCoro::Task<bool> copyJob(std::optional<async::SharedTask<bool>> previous, size_t index);
  QCoro::Task<void> settleCopy(size_t index);
  QCoro::Task<void> discard(size_t index);
  QCoro::Task<void> waitForCopies();
  void startPolling();
  QCoro::Task<void> pollCopies();

  Collaborators c_;
  bool running_ = false;
  bool cancelled_ = false;
  bool closed_ = false;
  bool polling_ = false;
  quint64 generation_ = 0;  // counts the batches, so a late poll leaves a new one alone
  importscanner::ScanCancelToken token_;
  BatchOptions options_;
  importpreflight::PreflightReport report_;
  std::optional<qint64> freeLeft_;
  BatchItems items_;
  std::optional<QString> status_;
  std::optional<QString> currentTitle_;
  // The batch's books are being read and added one by one; once they all
  // are, the book being copied is the one the batch is busy with.
  bool readingBooks_ = false;
  std::optional<size_t> copyUnderWay_;
  std::optional<async::SharedTask<bool>> copyChain_;
  std::vector<async::SharedTask<bool>> copyJobs_;
  // Drafts read ahead of their turn, by item.
  std::map<size_t, QCoro::Task<DraftRead>> ahead_;
  size_t aheadUpTo_ = 0;
  QTimer pollTimer_;
};

}  // namespace vn::batchimporter

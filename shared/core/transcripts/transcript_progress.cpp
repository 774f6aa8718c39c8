// Chapter and book progress from the coverage state files, the start-up
// reconciliation of the ready flags, and marking a book complete.
#include "shared/core/transcripts/transcript_progress.h"

#include "shared/core/audio/chapter_timeline.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/transcripts/transcript_coverage.h"
#include "shared/core/transcripts/transcript_files.h"
#include "shared/core/util/async/worker_task.h"

#include <algorithm>

namespace vn::transcripts {

namespace {

// One chapter whose progress is read, with the state files to try in order.
struct ProgressSlot {
  // Zero or less means the length is unknown; progressOf then takes the total of the coverage.
  qint64 durationMs = 0;
  int index = 0;
  std::vector<QString> stateFiles;
};

// Turns one slot and its coverage into the chapter's progress. Without coverage only the index and
// the length are filled, so the chapter still weighs in the book's total while counting as not
// started.
ChapterTranscriptProgress progressOf(const ProgressSlot& slot, const std::optional<TranscriptCoverage>& coverage) {
  ChapterTranscriptProgress p;
  p.index = slot.index;
  p.durationMs = slot.durationMs >= 1 ? slot.durationMs : (coverage ? coverage->totalMs : 0);
  if (!coverage) return p;
  p.hasState = true;
  // A state made for audio of another length must not count as complete. With a row of 60000 ms a
  // total of 60100 agrees and 60101 does not; an unknown length agrees with any total.
  const bool totalAgrees = slot.durationMs <= 0 || std::abs(coverage->totalMs - slot.durationMs) <= 100;
  // A failed range keeps the chapter incomplete even when the coverage calls itself complete.
  p.complete = coverage->isComplete() && coverage->failedRanges.empty() && totalAgrees;
  // The accepted difference in totals could put the covered time above the row's length: 60080 ms
  // covered of a 60000 ms chapter counts as 60000.
  p.completedMs = std::min(coverage->coveredMs(), p.durationMs);
  p.failed = !coverage->failedRanges.empty();
  p.awaitsRedoOnly = coverage->awaitsRedoOnly();
  return p;
}

// Reads every slot's first usable state file, off the main thread.
std::vector<ChapterTranscriptProgress> readSlots(const std::vector<ProgressSlot>& chapterSlots) {
  std::vector<ChapterTranscriptProgress> out;
  for (const ProgressSlot& slot : chapterSlots) {
    std::optional<TranscriptCoverage> coverage;
    for (const QString& file : slot.stateFiles) {
      coverage = readUsableCoverageFile(file);
      // The order of the files is their priority: a later one is read only when those before it
      // are missing or unusable.
      if (coverage) break;
    }
    out.push_back(progressOf(slot, coverage));
  }
  return out;
}

// A plain function, so the lambda owns its slots (see transcript_validity).
QCoro::Task<std::vector<ChapterTranscriptProgress>> readSlotsOnWorker(std::vector<ProgressSlot> chapterSlots) {
  return async::onWorker([chapterSlots = std::move(chapterSlots)] { return readSlots(chapterSlots); });
}

// Lays the stored chapter rows out as logical chapters, makes one slot for each and reads the
// state files on a worker. The database is asked here, before the worker starts, so the worker job
// needs nothing but its slots.
QCoro::Task<std::vector<ChapterTranscriptProgress>> chapterProgress(db::BookDao& dao, const db::Book& book,
                                                                    const TranscriptSidecars& sidecars) {
  const std::vector<db::BookChapter> rows = co_await dao.chaptersFor(book.id);
  std::vector<ProgressSlot> chapterSlots;
  const auto add = [&](qint64 durationMs, int index, bool legacy) {
    ProgressSlot slot{durationMs, index, {}};
    if (auto file = sidecars.chapterState(book.id, index)) slot.stateFiles.push_back(*file);
    // The book-wide state goes last, as the fallback for a missing or unusable chapter state.
    if (legacy) {
      if (auto file = sidecars.bookState(book.id)) slot.stateFiles.push_back(*file);
    }
    chapterSlots.push_back(std::move(slot));
  };
  const std::vector<db::BookChapter> logical =
      rows.empty() ? rows
                   : audio::ChapterTimeline::fromChapters(*sidecars.paths, rows, book.durationMs).logicalChapters();
  if (logical.empty()) {
    // A book without chapters is treated as a single chapter 0 that spans the whole book, the one
    // case in which a book-wide state describes the slot.
    add(book.durationMs, 0, true);
  } else {
    // With several chapters the book-wide state is left out, since each chapter lacking its own
    // state would otherwise count the same coverage again.
    for (const db::BookChapter& chapter : logical) add(chapter.durationMs, int(chapter.chapterIndex), false);
  }
  co_return co_await readSlotsOnWorker(std::move(chapterSlots));
}

// Sums the chapters into one book. Two chapters of 60000 ms, one complete and one without state,
// give a total of 120000, 60000 completed and complete false, which fraction() turns into 0.5.
TranscriptProgress fold(const std::vector<ChapterTranscriptProgress>& chapters) {
  TranscriptProgress p;
  bool complete = true;
  for (const ChapterTranscriptProgress& c : chapters) {
    p.totalMs += c.durationMs;
    // Its length is already in the total, so an untouched chapter lowers the share and keeps the
    // book from being complete.
    if (!c.hasState) {
      complete = false;
      continue;
    }
    p.started = true;
    p.completedMs += c.completedMs;
    if (c.failed) p.failed = true;
    if (!c.complete) complete = false;
  }
  // Drops the total summed so far, so a book without any state equals the empty progress. This
  // also covers an empty list, for which `complete` is still true.
  if (!p.started) return {};
  p.complete = complete && !p.failed;
  return p;
}

// Errors while reading end as the empty progress. Since that is not started, reconcileBook then
// leaves the ready flag as it is.
QCoro::Task<TranscriptProgress> bookProgress(db::BookDao& dao, const db::Book& book,
                                             const TranscriptSidecars& sidecars) {
  try {
    co_return fold(co_await chapterProgress(dao, book, sidecars));
  } catch (...) {
    co_return TranscriptProgress{};
  }
}

bool hasText(const std::optional<QString>& text) { return text && !text->isEmpty(); }

}  // namespace

TranscriptSidecars TranscriptSidecars::standard(std::shared_ptr<const storage::AppPaths> paths) {
  // The lambdas hold their own share of `paths`, so the folders outlive the caller's pointer for
  // as long as a copy of the sidecars exists.
  return {[paths](const QString& bookId, int index) { return chapterStateFile(*paths, bookId, index); },
          [paths](const QString& bookId) { return bookStateFile(*paths, bookId); }, paths};
}

double TranscriptProgress::fraction() const {
  // Asked first because a complete book can have sums that differ slightly: a 60100 ms row with
  // 60000 ms covered may be complete, yet the division would stay below 1.
  if (complete) return 1.0;
  if (totalMs < 1) return 0.0;
  return std::clamp(double(completedMs) / double(totalMs), 0.0, 1.0);
}

QCoro::Task<std::vector<ChapterTranscriptProgress>> readChapterTranscriptProgress(db::BookDao& dao, QString bookId,
                                                                                  TranscriptSidecars sidecars) {
  try {
    const auto book = co_await dao.findById(bookId);
    if (!book) co_return std::vector<ChapterTranscriptProgress>{};
    // The book is passed by reference and lives in this coroutine's frame, so the task must be
    // awaited here. Awaiting it inside the try also brings its errors to the catch.
    co_return co_await chapterProgress(dao, *book, sidecars);
  } catch (...) {
    co_return std::vector<ChapterTranscriptProgress>{};
  }
}

QCoro::Task<TranscriptProgress> readTranscriptProgress(db::BookDao& dao, QString bookId,
                                                       TranscriptSidecars sidecars) {
  try {
    const auto book = co_await dao.findById(bookId);
    if (!book) co_return TranscriptProgress{};
    co_return co_await bookProgress(dao, *book, sidecars);
  } catch (...) {
    co_return TranscriptProgress{};
  }
}

namespace {

QCoro::Task<bool> reconcileBook(db::BookDao& dao, const db::Book& book, const TranscriptSidecars& sidecars) {
  // Clearing needs a set flag and setting needs a stored path. A book with neither cannot change,
  // so its state files are not read.
  if (!book.transcriptReady && !hasText(book.transcriptPath)) co_return false;
  const TranscriptProgress progress = co_await bookProgress(dao, book, sidecars);
  // No usable state says nothing about the transcript, so a flag that is already set is kept.
  if (!progress.started) co_return false;
  if (book.transcriptReady && !progress.complete) {
    co_await dao.setTranscriptReady(book.id, false);
    co_return true;
  }
  // Complete state files alone do not set the flag: without a stored path the book stays not
  // ready.
  if (!book.transcriptReady && progress.complete && hasText(book.transcriptPath)) {
    co_await dao.setTranscriptReady(book.id, true);
    co_return true;
  }
  co_return false;
}

}  // namespace

QCoro::Task<bool> reconcileTranscriptFlag(db::BookDao& dao, QString bookId, TranscriptSidecars sidecars) {
  const std::optional<db::Book> book = co_await dao.findById(bookId);
  if (!book) co_return false;
  co_return co_await reconcileBook(dao, *book, sidecars);
}

QCoro::Task<int> reconcileTranscriptFlags(db::BookDao& dao, TranscriptSidecars sidecars) {
  int changed = 0;
  // Books are handled one after another. A database error ends the loop, and the flags written
  // before it stay written.
  for (const db::Book& book : co_await dao.listLiveBooks()) {
    if (co_await reconcileBook(dao, book, sidecars)) ++changed;
  }
  co_return changed;
}

QCoro::Task<void> markTranscriptComplete(db::BookDao& dao, QString bookId, std::optional<QString> transcriptPath) {
  const auto book = co_await dao.findById(bookId);
  if (!book) co_return;
  // An empty stored path counts as none, so the given path replaces it.
  co_await dao.markTranscriptReady(bookId, hasText(book->transcriptPath) ? book->transcriptPath : transcriptPath);
}

}  // namespace vn::transcripts

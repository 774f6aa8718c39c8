// The real steps of both restart actions.
#include "desktop/data/library/real_retranscribers.h"

#include "desktop/data/repositories/app_providers.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/core/transcripts/changed/transcripts_changed.h"
#include "shared/core/transcripts/transcript_files.h"
#include "shared/core/whisper/transcript_leftovers.h"
#include "shared/features/transcription/transcribe_jobs_controller.h"
#include "shared/features/transcription/transcribe_jobs_providers.h"

#include <memory>

namespace vn::desktoplibrary {

namespace {

using transcription::EnqueueResult;
using transcription::TranscribeJobsController;

std::shared_ptr<TranscribeJobsController> jobsOf(services::Registry* registry) {
  return registry->notifier(transcription::transcribeJobsControllerProvider);
}

std::shared_ptr<db::BookDao> booksOf(services::Registry* registry) { return registry->read(db::bookDaoProvider); }

// The local `jobs` keeps the controller alive while the coroutine is suspended in cancelAndWait().
QCoro::Task<void> cancelJob(services::Registry* registry, QString bookId) {
  auto jobs = jobsOf(registry);
  QCoro::Task<void> cancelling = jobs->cancelAndWait(std::move(bookId));
  co_await std::move(cancelling);
}

// `scope` limits the job to some chapters. The book action passes none, and the chapter action
// passes on what it is given.
QCoro::Task<bool> enqueue(services::Registry* registry, QString bookId, std::optional<ChapterIdxs> scope) {
  auto jobs = jobsOf(registry);
  transcription::EnqueueOptions options;
  options.chapterIdxs = std::move(scope);
  QCoro::Task<EnqueueResult> queueing = jobs->enqueue(std::move(bookId), std::move(options));
  const EnqueueResult result = co_await std::move(queueing);
  // A job already in flight counts as success like a newly queued one; any other result gives
  // false.
  co_return result == EnqueueResult::enqueued || result == EnqueueResult::alreadyInFlight;
}

// A path helper that has no file to name returns nothing, and then the list stays as it is.
void appendIf(QStringList& files, const std::optional<QString>& file) {
  if (file) files.append(*file);
}

void forgetCaches(services::Registry* registry, const QString& bookId) {
  transcripts::bookTranscriptsChanged(*registry, bookId);
}

// Collects the paths of one book's transcript: the book's own file, its state file, two files per
// chapter, and leftovers found in the books folder. It only builds the list and touches no file.
QCoro::Task<QStringList> bookFiles(services::Registry* registry, QString bookId) {
  auto dao = booksOf(registry);
  const std::shared_ptr<storage::AppPaths> paths = registry->read(storage::appPathsProvider);
  QStringList files;
  const auto book = co_await dao->findById(bookId);
  // This path comes from the book's row, so a book that is not found adds nothing here, while the
  // state file below goes by the id alone.
  if (book) appendIf(files, storage::resolvedTranscriptPath(*paths, *book));
  appendIf(files, transcripts::bookStateFile(*paths, bookId));
  const auto chapters = co_await dao->chaptersFor(bookId);
  for (const auto& chapter : chapters) {
    const int index = int(chapter.chapterIndex);
    appendIf(files, transcripts::chapterTranscriptFile(*paths, bookId, index));
    appendIf(files, transcripts::chapterStateFile(*paths, bookId, index));
  }
  // The folder is searched for leftovers only with an id that passes this check, since the id is
  // what the search goes by.
  if (transcripts::isTranscriptBookId(bookId)) files += whisper::transcriptLeftovers(paths->books(), bookId);
  co_return files;
}

}  // namespace

// The steps keep a plain pointer to the registry, so the registry must outlive the returned
// object. Controllers and DAOs are looked up when a step runs, not here.
BookRetranscriber realBookRetranscriber(services::Registry& registry) {
  services::Registry* r = &registry;
  BookRetranscriber::Steps steps;
  steps.unloadIfPlaying = [r](QString bookId) -> QCoro::Task<void> {
    auto player = r->read(repositories::nowPlayingControllerProvider);
    // Without a player an empty snapshot stands in, so the book test below fails before `player`
    // would be used.
    const auto now = player ? player->current() : repositories::PlaybackSnapshot{};
    if (now.book && now.book->id == bookId) player->unload();
    co_return;
  };
  steps.cancelJob = [r](QString bookId) { return cancelJob(r, std::move(bookId)); };
  steps.setPaused = [r](bool paused) { jobsOf(r)->setPaused(paused); };
  steps.transcriptFiles = [r](QString bookId) { return bookFiles(r, std::move(bookId)); };
  // The row is read before the reset, so the result holds the columns as they were, ready for
  // restoreTranscript to write back. A book that is not found gives default columns.
  steps.resetTranscript = [r](QString bookId) -> QCoro::Task<TranscriptColumns> {
    auto dao = booksOf(r);
    const auto book = co_await dao->findById(bookId);
    TranscriptColumns found;
    if (book) found = TranscriptColumns{book->transcriptReady, book->transcriptPath};
    co_await dao->resetTranscript(bookId);
    co_return found;
  };
  steps.restoreTranscript = [r](QString bookId, TranscriptColumns columns) -> QCoro::Task<void> {
    auto dao = booksOf(r);
    // The saved flag picks the call, and the saved path goes back in both cases, so a partial
    // transcript does not return as a ready one.
    if (columns.ready) {
      co_await dao->markTranscriptReady(bookId, columns.path);
    } else {
      co_await dao->markTranscriptPartial(bookId, columns.path);
    }
  };
  // No chapter scope is passed, so the job is not limited to certain chapters.
  steps.enqueue = [r](QString bookId) { return enqueue(r, std::move(bookId), std::nullopt); };
  steps.forgetCaches = [r](QString bookId) { forgetCaches(r, bookId); };
  return BookRetranscriber(std::move(steps));
}

ChapterRetranscriber realChapterRetranscriber(services::Registry& registry) {
  services::Registry* r = &registry;
  ChapterRetranscriber::Steps steps;
  steps.unloadIfPlaying = [r](QString bookId, int chapterIndex) -> QCoro::Task<void> {
    auto player = r->read(repositories::nowPlayingControllerProvider);
    const auto now = player ? player->current() : repositories::PlaybackSnapshot{};
    // Both book and chapter must match. If chapter 3 is playing while chapter 5 of the same book
    // is done again, playback goes on.
    if (now.book && now.book->id == bookId && now.chapter && now.chapter->index == chapterIndex) player->unload();
    co_return;
  };
  // The flag beside the chapter list tells a job without a list from no job at all; the list alone
  // would look the same in both cases.
  steps.currentScope = [r](QString bookId) {
    const transcription::JobState* job = jobsOf(r)->state().job(bookId);
    return job ? CurrentJobScope{job->chapterIdxs, true} : CurrentJobScope{};
  };
  steps.cancelJob = [r](QString bookId) { return cancelJob(r, std::move(bookId)); };
  steps.setPaused = [r](bool paused) { jobsOf(r)->setPaused(paused); };
  // Unlike bookFiles(), this leaves out the book's own transcript and state file, and the
  // leftovers are narrowed to the one chapter, so files of other chapters stay off the list.
  steps.chapterFiles = [r](QString bookId, int chapterIndex) -> QCoro::Task<QStringList> {
    QStringList files;
    const std::shared_ptr<storage::AppPaths> paths = r->read(storage::appPathsProvider);
    appendIf(files, transcripts::chapterTranscriptFile(*paths, bookId, chapterIndex));
    appendIf(files, transcripts::chapterStateFile(*paths, bookId, chapterIndex));
    if (transcripts::isTranscriptBookId(bookId)) {
      const QString books = paths->books();
      files += whisper::transcriptLeftovers(books, bookId, std::set<int>{chapterIndex});
    }
    co_return files;
  };
  steps.forgetCaches = [r](QString bookId) { forgetCaches(r, bookId); };
  steps.clearReady = [r](QString bookId) -> QCoro::Task<bool> {
    auto dao = booksOf(r);
    // Read before the flag is cleared: the step returns the old value, which restoreReady can
    // write back. A book that is not found returns false.
    const auto book = co_await dao->findById(bookId);
    co_await dao->setTranscriptReady(bookId, false);
    co_return book && book->transcriptReady;
  };
  steps.restoreReady = [r](QString bookId, bool ready) -> QCoro::Task<void> {
    auto dao = booksOf(r);
    co_await dao->setTranscriptReady(bookId, ready);
  };
  // The scope is chosen by the caller and goes through unchanged, so a job that covered several
  // chapters can be queued again with the same ones.
  steps.enqueue = [r](QString bookId, std::optional<ChapterIdxs> scope) {
    return enqueue(r, std::move(bookId), std::move(scope));
  };
  return ChapterRetranscriber(std::move(steps));
}

}  // namespace vn::desktoplibrary

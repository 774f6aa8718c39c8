// Wiring the deletion service to the services it stops and releases through.
#include "shared/features/library/book_deletion_providers.h"
#include "shared/core/services/inert_defaults.h"

#include "shared/core/alignment/controller/ebook_alignment_controller.h"
#include "shared/core/audio/audio_source_resolver.h"
#include "shared/core/audio/transcript_offset/transcript_narration_offset_notifier.h"
#include "shared/core/db/book_providers.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/prefs/forget_ebook_offset.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/core/player/player_session_providers.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/core/storage/book_lifecycle_lock_provider.h"
#include "shared/features/analytics/analytics_refresh_tick.h"


namespace vn::library {

using services::Ref;
using services::Registry;

namespace {

// Builds the deletion service and the delete operation, and supplies the steps the service runs
// around its transaction. Before it, playback, alignment, transcription and desktop jobs are
// stopped; after it, audio sources are released and the cached state of the book is dropped. The
// steps capture the registry and look up the session or controller when they run, so they act on
// what exists at that moment. deleteBookProvider wraps the service and clears the book's stored
// e-book offset once the deletion has succeeded.
QCoro::Task<void> nothingToCancel(QString) { co_return; }

// Only a session that exists can hold the book; reading one would make it.
// Dropping the book also stops the player and clears now-playing when it
// was showing.
QCoro::Task<void> stopPlayback(Registry* registry, QString bookId) {
  if (!registry->exists(player::playerSessionProvider)) co_return;
  auto session = registry->notifier(player::playerSessionProvider);
  co_await session->discardBook(bookId);
}

// Likewise only a controller that exists runs alignment jobs.
QCoro::Task<void> cancelAlignment(Registry* registry, QString bookId) {
  // Asking for the notifier would create a controller just to cancel nothing, so a missing one
  // ends the step here.
  if (!registry->exists(alignmentcontroller::ebookAlignmentControllerProvider)) co_return;
  auto controller = registry->notifier(alignmentcontroller::ebookAlignmentControllerProvider);
  co_await controller->cancelAndWait(bookId);
}

// What screens keep of a deleted book goes, without waiting for anything:
// the book's cells, the featured books, the insights (through their tick)
// and the book's transcript narration offset.
QCoro::Task<void> refreshAfterDeletion(Registry* registry, QString bookId) {
  // These cells are keyed by book id, so just this book's entries are dropped; the featured
  // providers below have no key and are dropped whole.
  registry->invalidate(db::bookByIdStreamProvider(bookId));
  registry->invalidate(db::bookByIdFutureProvider(bookId));
  registry->invalidate(db::bookByIdIncludingDeletedFutureProvider(bookId));
  registry->invalidate(db::chaptersStreamProvider(bookId));
  registry->invalidate(db::featuredBookProvider);
  registry->invalidate(db::featuredBooksProvider);
  registry->notifier(analytics::analyticsRefreshTickProvider)->bump();
  std::shared_ptr<prefs::PreferenceStore> store = registry->read(prefs::sharedPrefsProvider);
  diagnostics::runDetached(transcriptoffset::TranscriptNarrationOffsetNotifier::forget(store, bookId));
  registry->invalidate(transcriptoffset::transcriptNarrationOffsetProvider(bookId));
  // Nothing is awaited above, so this statement is what makes the function a coroutine and gives
  // the caller the task it expects.
  co_return;
}

}  // namespace

const services::Provider<BookDeletionService::BookOperation> deletionCancelTranscriptionProvider{
    "deletionCancelTranscriptionProvider", [](Ref&) { return BookDeletionService::BookOperation(nothingToCancel); }};
VN_INERT_DEFAULT(deletionCancelTranscriptionProvider)

const services::Provider<std::shared_ptr<BookDeletionService>> bookDeletionServiceProvider{
    "bookDeletionServiceProvider", [](Ref& ref) {
      // The hooks below outlive this builder and so hold the registry, never the ref.
      Registry* registry = &ref.registry();
      std::shared_ptr<db::AppDatabase> database = ref.watch(db::databaseProvider);
      std::shared_ptr<db::DesktopSyncDao> desktopJobs = ref.watch(db::desktopSyncDaoProvider);
      std::shared_ptr<audio::AudioSourceResolver> resolver = ref.watch(audio::audioSourceResolverProvider);
      BookDeletionService::Hooks hooks;
      hooks.cancelEbookAlignment = [registry](QString bookId) { return cancelAlignment(registry, bookId); };
      hooks.cancelDesktopJobs = [desktopJobs](QString bookId) -> QCoro::Task<void> {
        // Copies the captured pointer into the coroutine frame, so the records object stays alive
        // across the suspension even if the closure goes first.
        auto dao = desktopJobs;
        const std::optional<QString> reason = QStringLiteral("book_deleted");
        co_await dao->cancelLiveJobsForBook(bookId, reason);
      };
      hooks.releaseAudioSource = [resolver](db::AudioSourceRecord source) -> QCoro::Task<void> {
        // Same as above: the frame keeps its own hold on the resolver while the release is
        // running.
        auto held = resolver;
        co_await held->releasePersistedSource(source);
      };
      hooks.onDeleted = [registry](QString bookId) { return refreshAfterDeletion(registry, bookId); };
      // The service constructor throws when this lock table is null, so it has to be set before
      // the service is made.
      hooks.locks = ref.read(storage::bookLifecycleLockProvider);
      // The paths object is read once, when the service is built, while the folder is asked for at
      // each clean-up.
      hooks.booksDirectory = [paths = ref.read(storage::appPathsProvider)]() -> QCoro::Task<QString> {
        co_return paths->books();
      };
      return std::make_shared<BookDeletionService>(
          ref.watch(db::bookDaoProvider), ref.watch(deletionCancelTranscriptionProvider), database,
          [registry](QString bookId) { return stopPlayback(registry, bookId); }, hooks);
    }};

const services::Provider<DeleteBook> deleteBookProvider{"deleteBookProvider", [](Ref& ref) -> DeleteBook {
  Registry* registry = &ref.registry();
  return [registry](QString bookId) -> QCoro::Task<BookDeletionResult> {
    // Looked up at each call, so a rebuilt service is picked up; the local pointer keeps it alive
    // until its deletion ends.
    std::shared_ptr<BookDeletionService> service = registry->read(bookDeletionServiceProvider);
    BookDeletionResult result = co_await service->deleteBook(bookId);
    // A book that was not deleted keeps its narration offset.
    if (!result.deleted) co_return result;
    try {
      co_await prefs::forgetEbookNarrationOffset(*registry, bookId);
    } catch (...) {
      // The deletion is already committed here, so the error goes no further than the log, and
      // only its type is written, not its text.
      diagnostics::AppLog::event(
          QStringLiteral("book.delete"),
          QStringLiteral("ebook_offset_keys type=") + diagnostics::AppLog::errorTypeName(std::current_exception()),
          diagnostics::AppLogLevel::warning, QStringLiteral("book-delete-keys-failed"));
    }
    co_return result;
  };
}};

}  // namespace vn::library

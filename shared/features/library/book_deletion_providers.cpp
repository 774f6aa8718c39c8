// Wiring the deletion service to the services it stops and releases through.
#include "shared/features/library/book_deletion_providers.h"

#include "shared/core/alignment/controller/ebook_alignment_controller.h"
#include "shared/core/audio/audio_source_resolver.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/player/player_session_providers.h"

namespace vn::library {

using services::Ref;
using services::Registry;

namespace {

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
  if (!registry->exists(alignmentcontroller::ebookAlignmentControllerProvider)) co_return;
  auto controller = registry->notifier(alignmentcontroller::ebookAlignmentControllerProvider);
  co_await controller->cancelAndWait(bookId);
}

}  // namespace

const services::Provider<BookDeletionService::BookOperation> deletionCancelTranscriptionProvider{
    "deletionCancelTranscriptionProvider", [](Ref&) { return BookDeletionService::BookOperation(nothingToCancel); }};

const services::Provider<std::shared_ptr<BookDeletionService>> bookDeletionServiceProvider{
    "bookDeletionServiceProvider", [](Ref& ref) {
      Registry* registry = &ref.registry();
      std::shared_ptr<db::AppDatabase> database = ref.watch(db::databaseProvider);
      std::shared_ptr<db::DesktopSyncDao> desktopJobs = ref.watch(db::desktopSyncDaoProvider);
      std::shared_ptr<audio::AudioSourceResolver> resolver = ref.watch(audio::audioSourceResolverProvider);
      BookDeletionService::Hooks hooks;
      hooks.cancelEbookAlignment = [registry](QString bookId) { return cancelAlignment(registry, bookId); };
      hooks.cancelDesktopJobs = [desktopJobs](QString bookId) -> QCoro::Task<void> {
        auto dao = desktopJobs;
        const std::optional<QString> reason = QStringLiteral("book_deleted");
        co_await dao->cancelLiveJobsForBook(bookId, reason);
      };
      hooks.releaseAudioSource = [resolver](db::AudioSourceRecord source) -> QCoro::Task<void> {
        auto held = resolver;
        co_await held->releasePersistedSource(source);
      };
      return std::make_shared<BookDeletionService>(
          ref.watch(db::bookDaoProvider), ref.watch(deletionCancelTranscriptionProvider), database,
          [registry](QString bookId) { return stopPlayback(registry, bookId); }, hooks);
    }};

}  // namespace vn::library

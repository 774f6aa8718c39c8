// Wiring the deletion service to the services it stops and releases through.
#include "shared/features/library/book_deletion_providers.h"

#include "shared/core/audio/audio_source_resolver.h"
#include "shared/core/db/database_provider.h"

namespace vn::library {

using services::Ref;

namespace {

QCoro::Task<void> nothingToStop(QString) { co_return; }

}  // namespace

const services::Provider<BookDeletionService::BookOperation> deletionStopPlaybackProvider{
    "deletionStopPlaybackProvider", [](Ref&) { return BookDeletionService::BookOperation(nothingToStop); }};

const services::Provider<BookDeletionService::BookOperation> deletionCancelTranscriptionProvider{
    "deletionCancelTranscriptionProvider", [](Ref&) { return BookDeletionService::BookOperation(nothingToStop); }};

const services::Provider<std::shared_ptr<BookDeletionService>> bookDeletionServiceProvider{
    "bookDeletionServiceProvider", [](Ref& ref) {
      std::shared_ptr<db::AppDatabase> database = ref.watch(db::databaseProvider);
      std::shared_ptr<db::DesktopSyncDao> desktopJobs = ref.watch(db::desktopSyncDaoProvider);
      std::shared_ptr<audio::AudioSourceResolver> resolver = ref.watch(audio::audioSourceResolverProvider);
      BookDeletionService::Hooks hooks;
      hooks.cancelDesktopJobs = [desktopJobs](QString bookId) -> QCoro::Task<void> {
        auto dao = desktopJobs;
        const std::optional<QString> reason = QStringLiteral("book_deleted");
        co_await dao->cancelLiveJobsForBook(bookId, reason);
      };
      hooks.releaseAudioSource = [resolver](db::AudioSourceRecord source) -> QCoro::Task<void> {
        auto held = resolver;
        co_await held->releasePersistedSource(source);
      };
      return std::make_shared<BookDeletionService>(ref.watch(db::bookDaoProvider),
                                                   ref.watch(deletionCancelTranscriptionProvider), database,
                                                   ref.watch(deletionStopPlaybackProvider), hooks);
    }};

}  // namespace vn::library

// Completing books and announcing it on the app event bus.
#include "shared/features/library/book_completion_service.h"

#include "shared/core/audiobookshelf/audiobookshelf_progress_sync.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/events/app_event_bus.h"
#include "shared/core/player/player_session_hooks.h"
#include "shared/features/analytics/analytics_refresh_tick.h"

namespace vn::library {

// Marks books finished in the database and tells the rest of the app, but only when a row really
// changed. The provider builds the service on the book data access object and the event bus, with
// a callback that bumps the insights refresh tick. The player reaches it through the hooks at the
// end, which hold the registry and look up their service at each call.
QCoro::Task<void> BookCompletionService::complete(QString bookId, QString title) {
  const qint64 changed = co_await books_->markFinished(bookId);
  if (changed == 0) co_return;
  if (onCompleted_) onCompleted_();
  if (events_) events_->add(events::BookCompleted{bookId, title});
}

// complete would stamp a finished book again, so finishedAt is checked first and keeps its first
// value when the end is reached twice.
QCoro::Task<void> BookCompletionService::maybeAutoComplete(QString bookId, QString title) {
  const std::optional<db::Book> book = co_await books_->findById(bookId);
  if (!book || book->finishedAt) co_return;
  co_await complete(bookId, title);
}

const services::Provider<std::shared_ptr<BookCompletionService>> bookCompletionServiceProvider{
    "bookCompletionServiceProvider", [](services::Ref& ref) {
      // The callback runs long after this builder has returned, so it captures the registry and
      // not the ref.
      services::Registry* registry = &ref.registry();
      return std::make_shared<BookCompletionService>(
          ref.watch(db::bookDaoProvider), ref.read(events::appEventBusProvider),
          [registry] { registry->notifier(analytics::analyticsRefreshTickProvider)->bump(); });
    }};

namespace {

QCoro::Task<void> completeIfNotYet(services::Registry* registry, QString bookId, QString title) {
  // The local pointer keeps the service alive until the awaited task ends, even if the provider is
  // rebuilt meanwhile.
  std::shared_ptr<BookCompletionService> service = registry->read(bookCompletionServiceProvider);
  QCoro::Task<void> completing = service->maybeAutoComplete(std::move(bookId), std::move(title));
  co_await std::move(completing);
}

QCoro::Task<void> queueProgressUpload(services::Registry* registry, player::ProgressUpload upload) {
  // Held in a local for the same reason: the upload may still be queueing after a suspension.
  auto sync = registry->read(audiobookshelf::absProgressSyncCoordinatorProvider);
  auto queueing = sync->queueUpload(upload.bookId, upload.positionMs, upload.durationMs, upload.finished,
                                    upload.immediate);
  co_await std::move(queueing);
}

}  // namespace

player::PlayerSessionHooks playerCompletionHooks(services::Ref& ref) {
  services::Registry* registry = &ref.registry();
  player::PlayerSessionHooks hooks;
  hooks.maybeAutoComplete = [registry](QString bookId, QString title) {
    return completeIfNotYet(registry, std::move(bookId), std::move(title));
  };
  hooks.queueUpload = [registry](player::ProgressUpload upload) {
    return queueProgressUpload(registry, std::move(upload));
  };
  return hooks;
}

}  // namespace vn::library

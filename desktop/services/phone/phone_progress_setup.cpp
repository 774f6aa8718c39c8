// Building the place exchange for the real program.
#include "desktop/services/phone/phone_progress_setup.h"

#include "desktop/data/phone/jobs/phone_progress.h"
#include "desktop/data/phone/link/phone_link_names.h"
#include "desktop/services/phone/phone_library_setup.h"
#include "desktop/services/phone/place_sync.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/player/listening_place.h"
#include "shared/core/player/player_session_providers.h"
#include "shared/core/services/settled_value.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/features/analytics/session_tracker.h"
#include "shared/features/badges/badge_engine.h"

namespace vn::phone {

using services::Registry;

// Builds the exchange of listening places with phones. realPhoneProgressSetup returns a factory
// that waits for the place store, then joins it with the database, the clock and the player
// callbacks of playerSideOfProgress. Those callbacks read the registry afresh at each call and
// test the alive flag first, because they hold only a raw pointer to it and the flag is cleared
// when the link's cell is disposed.
bool playerHoldsBook(const player::PlayerSessionState& session, const QString& bookId) {
  return session.bookId == bookId || session.transport.bookId == bookId;
}

// A place on another book gives none rather than zero, which would read as the start of the book.
// With the place on book A at 5000 ms, A gives 5000 and B gives nullopt.
std::optional<qint64> livePositionOf(const player::ListeningPlace& place, const QString& bookId) {
  if (place.bookId != bookId) return std::nullopt;
  return place.positionMs;
}

namespace {

// The player's side of the exchange, read from the registry each time and
// nothing once `alive` is false. A failure to read the listening recorder
// gives none and is logged once.
phoneengine::PhoneProgressParts playerSideOfProgress(Registry& registry, std::shared_ptr<const bool> alive) {
  Registry* r = &registry;
  phoneengine::PhoneProgressParts parts;
  parts.paths = registry.read(storage::appPathsProvider);
  parts.isInPlayer = [r, alive](const QString& bookId) {
    return *alive && playerHoldsBook(r->read(player::playerSessionProvider), bookId);
  };
  parts.livePositionMs = [r, alive](const QString& bookId) -> std::optional<qint64> {
    if (!*alive) return std::nullopt;
    return livePositionOf(r->read(player::listeningPlaceProvider), bookId);
  };
  // The flag is shared so that copies of the callback, which std::function may make, still log the
  // failure once between them.
  auto sessionFailureLogged = std::make_shared<bool>(false);
  parts.openSessionId = [r, alive, sessionFailureLogged]() -> std::optional<QString> {
    // Only a recorder that runs already: the exchange never starts one.
    if (!*alive || !r->exists(analytics::sessionTrackerProvider)) return std::nullopt;
    try {
      return r->notifier(analytics::sessionTrackerProvider)->openSessionId();
    } catch (...) {
      // exchange sets the flag and returns its old value, so only the first failure gets past this
      // test.
      if (!std::exchange(*sessionFailureLogged, true)) {
        phonelink::logPhoneLinkFailure(QStringLiteral("phone.progress.session"), std::current_exception());
      }
      return std::nullopt;
    }
  };
  parts.onSessionsApplied = [r, alive]() -> QCoro::Task<void> {
    if (!*alive) co_return;
    // The local pointer keeps the engine alive while the backfill is suspended.
    const std::shared_ptr<badges::BadgeEngine> engine = r->read(badges::badgeEngineProvider);
    if (!engine) co_return;
    auto backfilling = engine->backfillSilently();
    co_await std::move(backfilling);
  };
  return parts;
}

}  // namespace

phonelink::PlaceExchangeSetup realPhoneProgressSetup(services::Ref& ref) {
  Registry* r = &ref.registry();
  // This is decided once, at setup: an exporter that appears afterwards brings no exchange until
  // the setup runs again.
  if (!bundleExporterExists(*r)) return {};
  auto alive = std::make_shared<bool>(true);
  ref.onDispose([alive] { *alive = false; });
  return [r, alive]() -> QCoro::Task<std::shared_ptr<phonelink::PlaceExchangeService>> {
    std::shared_ptr<phonelink::PlaceExchangeService> made;
    auto waiting = services::settledValue(*r, placeStoreProvider);
    std::shared_ptr<phoneengine::PlaceStore> store = co_await std::move(waiting);
    // The cell may be disposed during the wait, so the flag is tested here, ahead of the registry
    // reads below.
    if (!store || !*alive) co_return made;
    phoneengine::PhoneProgressParts parts = playerSideOfProgress(*r, alive);
    parts.database = r->read(db::databaseProvider);
    parts.store = std::move(store);
    parts.stamps = r->read(db::hybridClockProvider);
    made = std::make_shared<phoneengine::PhoneProgress>(std::move(parts));
    co_return made;
  };
}

}  // namespace vn::phone

// The place store's cell and the place stamper's feed.
#include "desktop/features/phone/place_sync.h"

#include "desktop/data/repositories/app_providers.h"
#include "desktop/features/phone/engine/place_stamper.h"
#include "desktop/features/phone/phone_paths.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/player/player_session_providers.h"

#include <QDir>

namespace vn::phone {

using phoneengine::PlaceStore;
using services::AsyncValue;
using services::Ref;
using services::Registry;

const services::NotifierProvider<PlaceStoreNotifier> placeStoreProvider{
    "placeStoreProvider", [](Ref&) {
      return std::make_shared<PlaceStoreNotifier>(AsyncValue<std::shared_ptr<PlaceStore>>::data(nullptr));
    }};

namespace {

// The parameter is taken by value, so the coroutine's frame keeps the store alive while the load
// is suspended. The store is handed on only once the load has finished, so nobody gets it from the
// cell half filled.
QCoro::Task<std::shared_ptr<PlaceStore>> loadStore(std::shared_ptr<PlaceStore> store) {
  co_await store->load();
  co_return store;
}

// Carries two book ids side by side: the one playback reports and the one the session has loaded.
// They can differ, for instance while a book is being opened. Without a playback book, bookId
// keeps its default.
phoneengine::StamperSnapshot snapshotOf(const repositories::PlaybackSnapshot& playback,
                                        const player::PlayerSessionState& session) {
  phoneengine::StamperSnapshot s;
  if (playback.book) s.bookId = playback.book->id;
  s.positionMs = playback.position.count();
  s.playing = playback.playing;
  s.sessionLoaded = session.ready;
  s.sessionBookId = session.bookId;
  return s;
}

}  // namespace

std::shared_ptr<PlaceStoreNotifier> realPlaceStore(Ref& ref) {
  // The hybrid clock lives in the database, which the store keeps alive.
  std::shared_ptr<db::AppDatabase> database = ref.watch(db::databaseProvider);
  sync::HybridClock& stamps = database->clock();
  const QString file = QDir(phoneJobsDir(ref.registry())).filePath(QStringLiteral("progress.json"));
  // The deleter holds the database pointer, and a deleter's captures are released only after it
  // has run. The clock that the store refers to therefore outlives the store, whoever drops the
  // last reference.
  std::shared_ptr<PlaceStore> store(new PlaceStore(file, stamps), [database](PlaceStore* s) { delete s; });
  ref.onDispose([store] { store->dispose(); });
  return std::make_shared<PlaceStoreNotifier>(loadStore(store));
}

std::shared_ptr<PlaceStore> loadedPlaceStore(Registry& registry) {
  if (!registry.exists(placeStoreProvider)) return nullptr;
  const AsyncValue<std::shared_ptr<PlaceStore>> state = registry.read(placeStoreProvider);
  // A data state alone doesn't prove there is a store, because the cell's default is data holding
  // a null pointer. Callers must expect null from here in either case.
  if (state.kind != AsyncValue<std::shared_ptr<PlaceStore>>::Kind::data || !state.value) return nullptr;
  return *state.value;
}

const services::Provider<std::shared_ptr<void>> placeStamperProvider{
    "placeStamperProvider", [](Ref& ref) -> std::shared_ptr<void> {
      const AsyncValue<std::shared_ptr<PlaceStore>> state = ref.watch(placeStoreProvider);
      if (!state.value || !*state.value) return nullptr;
      std::shared_ptr<PlaceStore> store = *state.value;
      struct Feed {
        explicit Feed(std::shared_ptr<PlaceStore> s) : stamper(std::move(s)) {}
        // The watches below are bound to this object and end with the feed. That is why they
        // capture the raw pointer: a shared one would make the feed keep itself alive.
        QObject context;
        phoneengine::PlaceStamper stamper;
        bool sessionLoaded = false;
      };
      auto feed = std::make_shared<Feed>(store);
      Feed* raw = feed.get();
      Registry* r = &ref.registry();
      auto pass = [r, raw](const repositories::PlaybackSnapshot& playback) {
        raw->stamper.onSnapshot(snapshotOf(playback, r->read(player::playerSessionProvider)));
      };
      r->watch(repositories::playbackProvider, &feed->context, pass);
      raw->sessionLoaded = r->read(player::playerSessionProvider).ready;
      r->watch(player::playerSessionProvider, &feed->context,
               [r, raw, pass](const player::PlayerSessionState& session) {
                 const bool was = std::exchange(raw->sessionLoaded, session.ready);
                 // Only the fall from ready to not ready sends an extra pass, because playback
                 // itself may not change at that moment. Going from not ready to ready sends none.
                 if (was != session.ready && !session.ready) pass(r->read(repositories::playbackProvider));
               });
      pass(r->read(repositories::playbackProvider));
      ref.onDispose([store] { diagnostics::runDetached(store->flush()); });
      return feed;
    }};

}  // namespace vn::phone

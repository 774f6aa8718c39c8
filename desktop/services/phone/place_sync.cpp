// The place store's cell and the place stamper's feed.
#include "desktop/services/phone/place_sync.h"
#include "shared/core/services/inert_defaults.h"

#include "desktop/data/phone/jobs/phone_paths.h"
#include "desktop/data/phone/jobs/place_stamper.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/player/listening_place.h"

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
VN_INERT_DEFAULT(placeStoreProvider)

namespace {

QCoro::Task<std::shared_ptr<PlaceStore>> loadStore(std::shared_ptr<PlaceStore> store) {
  co_await store->load();
  co_return store;
}

// The session's place says the book is loaded, so the loaded flag and the
// session's book are the place's own.
phoneengine::StamperSnapshot snapshotOf(const player::ListeningPlace& place) {
  phoneengine::StamperSnapshot s;
  s.bookId = place.bookId;
  s.positionMs = place.positionMs;
  s.playing = place.playing;
  s.sessionLoaded = place.bookId.has_value();
  s.sessionBookId = place.bookId;
  return s;
}

}  // namespace

std::shared_ptr<PlaceStoreNotifier> realPlaceStore(Ref& ref) {
  // The hybrid clock lives in the database, which the store keeps alive.
  std::shared_ptr<db::AppDatabase> database = ref.watch(db::databaseProvider);
  sync::HybridClock& stamps = database->clock();
  const QString file = QDir(phoneJobsDir(ref.registry())).filePath(QStringLiteral("progress.json"));
  std::shared_ptr<PlaceStore> store(new PlaceStore(file, stamps), [database](PlaceStore* s) { delete s; });
  ref.onDispose([store] { store->dispose(); });
  return std::make_shared<PlaceStoreNotifier>(loadStore(store));
}

std::shared_ptr<PlaceStore> loadedPlaceStore(Registry& registry) {
  if (!registry.exists(placeStoreProvider)) return nullptr;
  const AsyncValue<std::shared_ptr<PlaceStore>> state = registry.read(placeStoreProvider);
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
        QObject context;
        phoneengine::PlaceStamper stamper;
      };
      auto feed = std::make_shared<Feed>(store);
      Feed* raw = feed.get();
      Registry* r = &ref.registry();
      // Every move of the listening place, and its end when the session
      // unloads the book; the stamper keeps its own rule of what is a move.
      auto pass = [raw](const player::ListeningPlace& place) { raw->stamper.onSnapshot(snapshotOf(place)); };
      r->watch(player::listeningPlaceProvider, &feed->context, pass);
      pass(r->read(player::listeningPlaceProvider));
      ref.onDispose([store] { diagnostics::runDetached(store->flush()); });
      return feed;
    }};

}  // namespace vn::phone

// The listening places shared with phones: the place store's cell, which
// the real set fills with the store over `progress.json` in the phone
// folder, and the stamper that keeps the desktop's own place in it while a
// book plays.
#pragma once

#include "desktop/data/phone/jobs/place_store.h"
#include "shared/core/services/async_value.h"
#include "shared/core/services/registry.h"

#include <memory>

namespace vn::phone {

using PlaceStoreNotifier = services::FutureNotifier<std::shared_ptr<phoneengine::PlaceStore>>;

// The loaded store, or none (the default, as with demo data): everything
// that uses places does nothing then.
extern const services::NotifierProvider<PlaceStoreNotifier> placeStoreProvider;

// The real store: `<phone folder>/progress.json` with the database's hybrid
// clock, handed out once loaded and disposed (writing what is pending) with
// its cell.
std::shared_ptr<PlaceStoreNotifier> realPlaceStore(services::Ref& ref);

// The store once its cell has loaded one; none while it loads, when it
// failed or holds none. Never creates the cell.
std::shared_ptr<phoneengine::PlaceStore> loadedPlaceStore(services::Registry& registry);

// While a store exists, a stamper fed with every change of the player
// session's listening place; it flushes the store when it goes. The runtime
// hooks keep it alive.
extern const services::Provider<std::shared_ptr<void>> placeStamperProvider;

}  // namespace vn::phone

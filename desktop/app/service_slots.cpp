// The inert defaults of the service slots.
#include "desktop/app/service_slots.h"

namespace vn::app {

using services::Provider;
using services::Ref;

namespace {

Provider<RuntimeService> inert(const char* name) {
  return Provider<RuntimeService>(name, [](Ref&) { return RuntimeService(); });
}

}  // namespace

const Provider<RuntimeService> runtimeHooksProvider = inert("runtimeHooksProvider");



const Provider<RuntimeService> placeStoreProvider = inert("placeStoreProvider");
const Provider<RuntimeService> placeStamperProvider = inert("placeStamperProvider");
const Provider<std::vector<tray::PhoneJobView>> phoneJobViewsProvider{
    "phoneJobViewsProvider", [](Ref&) { return std::vector<tray::PhoneJobView>{}; }};
const Provider<std::set<QString>> phoneUploadsProvider{"phoneUploadsProvider",
                                                       [](Ref&) { return std::set<QString>{}; }};
const Provider<std::shared_ptr<storage::Latch>> transcriptionRestoredProvider{
    "transcriptionRestoredProvider", [](Ref&) { return std::make_shared<storage::Latch>(); }};

}  // namespace vn::app

// The single-instance hand-over into the add flow.
#include "desktop/app/host_hand_over.h"

#include "desktop/app/host_messenger.h"
#include "desktop/services/add/add_controller.h"
#include "shared/core/diagnostics/error_hooks.h"

namespace vn::app {

using singleinstance::SingleInstanceBridge;

const services::Provider<std::shared_ptr<SingleInstanceBridge>> singleInstanceBridgeProvider{
    "singleInstanceBridgeProvider", [](services::Ref& ref) {
      auto messenger = ref.watch(hostMessengerProvider);
      services::Registry* registry = &ref.registry();
      auto* created = new SingleInstanceBridge(
          *messenger, [registry](QStringList paths) { return add::openHandedOver(*registry, std::move(paths)); });
      // Its channel leaves the messenger when it goes, so the messenger goes after it.
      std::shared_ptr<SingleInstanceBridge> bridge(created, [messenger](SingleInstanceBridge* b) { delete b; });
      diagnostics::runDetached(bridge->start());
      ref.onDispose([bridge] { bridge->stop(); });
      return bridge;
    }};

}  // namespace vn::app

// The single-instance hand-over into the add flow.
#include "desktop/features/add/host_hand_over.h"

#include "desktop/app/host_messenger.h"
#include "desktop/features/add/add_controller.h"
#include "shared/core/diagnostics/error_hooks.h"

namespace vn::add {

using singleinstance::SingleInstanceBridge;

namespace {

// The parameters are taken by value and the controller is held in a local shared pointer, so they
// outlast the wait. The registry is only a raw pointer and has to live until the hand-over ends.
QCoro::Task<void> openInAddFlow(services::Registry* registry, QStringList paths) {
  openAddAudiobook(*registry, false);
  std::shared_ptr<AddController> controller = registry->notifier(addControllerProvider);
  QCoro::Task<void> handOver = controller->addDropped(std::move(paths));
  co_await std::move(handOver);
}

}  // namespace

const services::Provider<std::shared_ptr<SingleInstanceBridge>> singleInstanceBridgeProvider{
    "singleInstanceBridgeProvider", [](services::Ref& ref) {
      auto messenger = ref.watch(app::hostMessengerProvider);
      services::Registry* registry = &ref.registry();
      auto* created = new SingleInstanceBridge(
          *messenger, [registry](QStringList paths) { return openInAddFlow(registry, std::move(paths)); });
      // Its channel leaves the messenger when it goes, so the messenger goes after it.
      std::shared_ptr<SingleInstanceBridge> bridge(created, [messenger](SingleInstanceBridge* b) { delete b; });
      // Starting runs detached, so the provider returns the bridge without waiting for it.
      diagnostics::runDetached(bridge->start());
      // The callback holds its own reference, which keeps the bridge alive until stop has been
      // called.
      ref.onDispose([bridge] { bridge->stop(); });
      return bridge;
    }};

}  // namespace vn::add

// The services that talk to the host over its channels: the system media
// controls and the single-instance hand-over.
#include "desktop/app/app_providers.h"
#include "desktop/app/host_messenger.h"
#include "desktop/app/service_slots.h"
#include "desktop/data/settings/app_settings.h"
#include "desktop/features/add/add_controller.h"
#include "shared/core/diagnostics/error_hooks.h"

#include <QObject>

namespace vn::app {

using mediacontrols::MediaControlsBridge;
using services::Provider;
using services::Ref;
using singleinstance::SingleInstanceBridge;

namespace {

using SkipPair = std::pair<int, int>;

SkipPair skipPairOf(const settings::AppSettings& s) { return {s.skipBackSeconds, s.skipForwardSeconds}; }

// The Add audiobook dialog without its file picker, then the paths handed to
// the add flow as if they had been dropped.
QCoro::Task<void> openInAddFlow(services::Registry* registry, QStringList paths) {
  add::openAddAudiobook(*registry, false);
  std::shared_ptr<add::AddController> controller = registry->notifier(add::addControllerProvider);
  QCoro::Task<void> handOver = controller->addDropped(std::move(paths));
  co_await std::move(handOver);
}

}  // namespace

const Provider<std::shared_ptr<MediaControlsBridge>> mediaControlsProvider{
    "mediaControlsProvider", [](Ref& ref) {
      auto platform = ref.watch(mediaControlsPlatformProvider);
      auto controller = ref.watch(nowPlayingControllerProvider);
      services::Registry* registry = &ref.registry();
      auto bridge = std::make_shared<MediaControlsBridge>(
          platform, controller, [registry] { return registry->read(settings::settingsProvider).skipBackSeconds; },
          [registry] { return registry->read(settings::settingsProvider).skipForwardSeconds; });
      // The steps are read at each use; only a change of the pair is pushed.
      auto context = std::make_shared<QObject>();
      auto pair = std::make_shared<SkipPair>(skipPairOf(registry->read(settings::settingsProvider)));
      std::weak_ptr<MediaControlsBridge> weak = bridge;
      registry->watch(settings::settingsProvider, context.get(), [weak, pair](const settings::AppSettings& s) {
        const SkipPair next = skipPairOf(s);
        if (next == *pair) return;
        *pair = next;
        if (auto live = weak.lock()) live->pushSkipIntervals();
      });
      diagnostics::runDetached(bridge->start());
      ref.onDispose([bridge, context]() mutable {
        bridge->stop();
        context.reset();
      });
      return bridge;
    }};

const Provider<std::shared_ptr<SingleInstanceBridge>> singleInstanceBridgeProvider{
    "singleInstanceBridgeProvider", [](Ref& ref) {
      auto messenger = ref.watch(hostMessengerProvider);
      services::Registry* registry = &ref.registry();
      auto* created = new SingleInstanceBridge(
          *messenger, [registry](QStringList paths) { return openInAddFlow(registry, std::move(paths)); });
      // Its channel leaves the messenger when it goes, so the messenger goes after it.
      std::shared_ptr<SingleInstanceBridge> bridge(created, [messenger](SingleInstanceBridge* b) { delete b; });
      diagnostics::runDetached(bridge->start());
      ref.onDispose([bridge] { bridge->stop(); });
      return bridge;
    }};

}  // namespace vn::app

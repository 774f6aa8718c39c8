// The system media controls over the host's channel.
#include "desktop/app/host_bridges.h"

#include "desktop/app/media_controls/media_controls_platform.h"
#include "desktop/data/repositories/app_providers.h"
#include "desktop/data/settings/app_settings.h"
#include "shared/core/diagnostics/error_hooks.h"

#include <QObject>

namespace vn::app {

using mediacontrols::MediaControlsBridge;
using mediacontrols::mediaControlsPlatformProvider;
using repositories::nowPlayingControllerProvider;
using services::Provider;
using services::Ref;

namespace {

using SkipPair = std::pair<int, int>;

// Builds the bridge between the now-playing controller and the system media controls and keeps its
// skip steps in line with the settings. The bridge gets the steps through two callbacks that read
// the registry, while a settings watcher compares the back and forward seconds with the last pair
// it saw. The watcher is bound to a context object that is let go on disposal, after the bridge
// has been stopped.
SkipPair skipPairOf(const settings::AppSettings& s) { return {s.skipBackSeconds, s.skipForwardSeconds}; }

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
      // The watcher holds the bridge weakly, so that watching the settings does not prolong its
      // life.
      std::weak_ptr<MediaControlsBridge> weak = bridge;
      registry->watch(settings::settingsProvider, context.get(), [weak, pair](const settings::AppSettings& s) {
        const SkipPair next = skipPairOf(s);
        // If the last pair is 10 and 30, a change to some other setting yields the same pair and
        // stops here, while 15 and 30 is stored and pushed.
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

}  // namespace vn::app

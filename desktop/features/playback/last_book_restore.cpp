// The start-up restore of the last book.
#include "desktop/features/playback/last_book_restore.h"

#include "desktop/data/repositories/app_providers.h"

namespace vn::playback {

using repositories::HomeFeed;
using services::AsyncValue;

// Waits for the first home feed that has a value and loads the front book of its
// continue-listening list without playing it, unless the player already holds one.
const services::Provider<std::shared_ptr<QObject>> lastBookRestoreProvider{
    "lastBookRestoreProvider", [](services::Ref& ref) {
      auto context = std::make_shared<QObject>();
      services::Registry* registry = &ref.registry();
      // Shared because the watch holds its own copy of the lambda, and both copies must see the
      // same flag.
      auto pending = std::make_shared<bool>(true);
      auto restore = [registry, pending](const AsyncValue<HomeFeed>& feed) {
        if (!*pending || !feed.hasValue()) return;
        *pending = false;
        auto controller = registry->read(repositories::nowPlayingControllerProvider);
        if (controller->current().book || feed.value->continueListening.empty()) return;
        controller->load(feed.value->continueListening.front(), std::nullopt, false);
      };
      // The watch lives as long as the context.
      registry->watch(repositories::homeFeedProvider, context.get(),
                      std::function<void(const AsyncValue<HomeFeed>&)>(restore));
      // The feed may have loaded before the watch was set, so its current value is tried as well.
      restore(registry->read(repositories::homeFeedProvider));
      return context;
    }};

}  // namespace vn::playback

// The catalogue book open on Discover.
#include "desktop/state/discover_open.h"

#include "desktop/state/navigation.h"

namespace vn::state {

// Publishes the catalogue book to show, with its list entry or by reference alone; a text key
// switches to Discover first and is then split into that reference.
DiscoverOpen DiscoverOpenNotifier::open(store::StoreItemRef ref, std::optional<store::StoreItem> item) {
  DiscoverOpen opened{std::move(ref), std::move(item)};
  setState(opened);
  return opened;
}

const services::NotifierProvider<DiscoverOpenNotifier> discoverOpenProvider{
    "discoverOpenProvider", [](services::Ref&) { return std::make_shared<DiscoverOpenNotifier>(); }};

void openDiscoverBook(services::Registry& registry, const QString& key) {
  const qsizetype slash = key.indexOf(u'/');
  registry.notifier(navigationProvider)->go(Destination::discover);
  // "abc", "/x" and "x/" stop here; "a/b/c" splits at the first slash into "a" and "b/c".
  if (slash <= 0 || slash == key.size() - 1) return;
  registry.notifier(discoverOpenProvider)->open({key.left(slash), key.mid(slash + 1)}, std::nullopt);
}

}  // namespace vn::state

// The catalogue book open on Discover, and the way every screen opens one:
// Discover shows it, the library and home send the shell there with it.
#pragma once

#include "shared/core/services/registry.h"
#include "shared/core/store/store_records.h"

#include <QString>

#include <optional>

namespace vn::state {

struct DiscoverOpen {
  store::StoreItemRef ref;
  // The list entry the book was opened from; none when opened by reference.
  std::optional<store::StoreItem> item;
  bool operator==(const DiscoverOpen&) const = default;
};

class DiscoverOpenNotifier final : public services::Notifier<std::optional<DiscoverOpen>> {
 public:
  DiscoverOpenNotifier() : Notifier(std::nullopt) {}
  DiscoverOpen open(store::StoreItemRef ref, std::optional<store::StoreItem> item);
  void close() { setState(std::nullopt); }
};
extern const services::NotifierProvider<DiscoverOpenNotifier> discoverOpenProvider;

// Sends the shell to Discover and opens the book of "provider/source" there;
// a text without a "/" inside it only navigates.
void openDiscoverBook(services::Registry& registry, const QString& key);

}  // namespace vn::state

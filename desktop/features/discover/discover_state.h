// What every Discover screen shares and what outlives them: the catalogue
// book that is open, the test between the front page and the results, the
// folder picker of downloads, the switch for network covers, and the entry
// point other screens open a catalogue book through.
#pragma once

#include "desktop/data/store/store_browse.h"
#include "shared/core/services/registry.h"
#include "shared/core/store/store_records.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace vn::discover {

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

using FolderPicker = std::function<QCoro::Task<std::optional<QString>>()>;
// The system folder dialog "Choose a folder for Discover downloads"; none when cancelled.
extern const services::Provider<FolderPicker> discoverFolderPickerProvider;
// True: catalogue covers are fetched from their addresses; false shows only generated covers.
extern const services::Provider<bool> discoverCoverImagesProvider;

// Whether the page shows results rather than the front page: typed text, a
// narrowing query, or a source other than LibriVox. The sort plays no part.
bool discoverShowsResults(const desktopstore::StoreBrowseState& state);

// Sends the shell to Discover and opens the book of "provider/source" there;
// a text without a "/" inside it only navigates.
void openDiscoverBook(services::Registry& registry, const QString& key);
void openItem(services::Registry& registry, const store::StoreItem& item);

}  // namespace vn::discover

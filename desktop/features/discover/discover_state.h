// What every Discover screen shares and what outlives them: the catalogue
// book that is open, the test between the front page and the results, the
// folder picker of downloads, the switch for network covers, and the entry
// point other screens open a catalogue book through.
#pragma once

#include "desktop/data/store/store_browse.h"
#include "desktop/data/store/store_front_page.h"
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

// The front-page row whose "See all" the results show, or none.
class DiscoverSeeAllNotifier final : public services::Notifier<std::optional<desktopstore::StoreRowSpec>> {
 public:
  DiscoverSeeAllNotifier() : Notifier(std::nullopt) {}
  void set(std::optional<desktopstore::StoreRowSpec> row) { setState(std::move(row)); }
};
extern const services::NotifierProvider<DiscoverSeeAllNotifier> discoverSeeAllProvider;

using FolderPicker = std::function<QCoro::Task<std::optional<QString>>()>;
// The system folder dialog "Choose a folder for Discover downloads"; none when cancelled.
extern const services::Provider<FolderPicker> discoverFolderPickerProvider;
// True: catalogue covers are fetched from their addresses; false shows only generated covers.
extern const services::Provider<bool> discoverCoverImagesProvider;

// Whether the page shows results rather than the front page: a "See all"
// row, typed text, a narrowing query, or a source other than LibriVox. The
// sort plays no part.
bool discoverShowsResults(const desktopstore::StoreBrowseState& state,
                          const std::optional<desktopstore::StoreRowSpec>& seeAll);
// A front-page row's books as results: its first query, shortest first for
// the short-listens row.
void seeAll(services::Registry& registry, const desktopstore::StoreRowSpec& row);
// The front page again: no "See all" row and the default query.
void backToFront(services::Registry& registry);
// Every row and the featured book load again.
void retryFront(services::Registry& registry);

// Sends the shell to Discover and opens the book of "provider/source" there;
// a text without a "/" inside it only navigates.
void openDiscoverBook(services::Registry& registry, const QString& key);
void openItem(services::Registry& registry, const store::StoreItem& item);

}  // namespace vn::discover

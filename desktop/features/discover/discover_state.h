// What every Discover screen shares and what outlives them: the test between
// the front page and the results, the folder picker of downloads and the
// switch for network covers. The open catalogue book is a shell cell
// (desktop/state/discover_open.h), so other screens open one without Discover.
#pragma once

#include "desktop/data/store/store_browse.h"
#include "desktop/data/store/store_front_page.h"
#include "desktop/state/discover_open.h"
#include "shared/core/services/registry.h"
#include "shared/core/store/store_records.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace vn::discover {

using state::DiscoverOpen;
using state::discoverOpenProvider;
using state::openDiscoverBook;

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

// Opens the catalogue book of a list entry on Discover.
void openItem(services::Registry& registry, const store::StoreItem& item);

}  // namespace vn::discover

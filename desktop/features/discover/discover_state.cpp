// The Discover state layer.
#include "desktop/features/discover/discover_state.h"

#include <QApplication>
#include <QFileDialog>

namespace vn::discover {

const services::NotifierProvider<DiscoverSeeAllNotifier> discoverSeeAllProvider{
    "discoverSeeAllProvider", [](services::Ref&) { return std::make_shared<DiscoverSeeAllNotifier>(); }};

const services::Provider<FolderPicker> discoverFolderPickerProvider{
    "discoverFolderPickerProvider", [](services::Ref&) -> FolderPicker {
      // The dialog blocks inside the coroutine, so the task has its answer without suspending. Qt
      // returns an empty string on cancel, which becomes an empty optional here.
      return []() -> QCoro::Task<std::optional<QString>> {
        const QString chosen =
            QFileDialog::getExistingDirectory(QApplication::activeWindow(), QStringLiteral("Choose a folder for Discover downloads"));
        if (chosen.isEmpty()) co_return std::nullopt;
        co_return chosen;
      };
    }};

const services::Provider<bool> discoverCoverImagesProvider{"discoverCoverImagesProvider",
                                                           [](services::Ref&) { return true; }};

bool discoverShowsResults(const desktopstore::StoreBrowseState& state,
                          const std::optional<desktopstore::StoreRowSpec>& seeAll) {
  if (seeAll) return true;
  // Trimmed, so a search field holding nothing but spaces does not leave the front page.
  if (!state.searchText.trimmed().isEmpty()) return true;
  if (state.query.narrows()) return true;
  return state.query.provider() != store::StoreProviderFilter::librivox;
}

void seeAll(services::Registry& registry, const desktopstore::StoreRowSpec& row) {
  // Set first, so the page counts as results even when the row's query narrows nothing.
  registry.notifier(discoverSeeAllProvider)->set(row);
  auto controller = registry.notifier(desktopstore::storeBrowseControllerProvider);
  // The row must have at least one query: front() on an empty list is undefined. Further queries
  // of the row are not used.
  controller->openQuery(row.queries.front());
  if (row.maxDuration) controller->setSort(catalog::CatalogSort::durationAsc);
}

void backToFront(services::Registry& registry) {
  // Both parts are needed: a remaining row, or a remaining narrowing query, would each keep
  // discoverShowsResults true.
  registry.notifier(discoverSeeAllProvider)->set(std::nullopt);
  registry.notifier(desktopstore::storeBrowseControllerProvider)->resetQuery();
}

void retryFront(services::Registry& registry) {
  registry.invalidate(desktopstore::storeRowProvider);
  registry.invalidate(desktopstore::storeFeaturedProvider);
}

void openItem(services::Registry& registry, const store::StoreItem& item) {
  registry.notifier(discoverOpenProvider)->open(item.ref, item);
}

}  // namespace vn::discover

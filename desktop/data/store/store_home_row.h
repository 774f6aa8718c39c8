// The Home page's row of free audiobooks: the most popular LibriVox books
// the user does not own yet, merged into the home feed when the feed has no
// free books of its own.
#pragma once

#include "desktop/data/repositories/library_models.h"
#include "desktop/data/store/store_front_page.h"
#include "shared/core/services/async_value.h"
#include "shared/core/services/registry.h"

#include <vector>

namespace vn::desktopstore {

struct FreeAudiobooksRow {
  static constexpr int kShown = 12;
  std::vector<store::StoreItem> items;

  bool isEmpty() const { return items.empty(); }
  // The Home page's books: id "provider/source", the source, the length (zero when unknown).
  std::vector<repositories::Book> catalogBooks() const;
  bool operator==(const FreeAudiobooksRow&) const = default;
};

// "home-free", "Free audiobooks": LibriVox, most popular, 24.
StoreRowSpec homeFreeSpec();
// The row's items not in `owned`, the first 12.
FreeAudiobooksRow freeRowOf(const StoreRowContent& content, const StoreOwnedBooks& owned);
// The feed unchanged while it loads or failed, when it has free books, or
// when the row has none; otherwise with the row's books.
services::AsyncValue<repositories::HomeFeed> withFreeAudiobooks(services::AsyncValue<repositories::HomeFeed> feed,
                                                               const std::optional<FreeAudiobooksRow>& row);

extern const services::NotifierProvider<services::FutureNotifier<FreeAudiobooksRow>> homeFreeAudiobooksProvider;
extern const services::Provider<services::AsyncValue<repositories::HomeFeed>> homeFeedWithFreeAudiobooksProvider;

}  // namespace vn::desktopstore

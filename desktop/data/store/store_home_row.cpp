// The Home page's free-audiobooks row.
#include "desktop/data/store/store_home_row.h"

#include "desktop/data/repositories/app_providers.h"

namespace vn::desktopstore {

// Turns the catalogue's most popular LibriVox items into Home page books and merges them into the
// home feed. The first provider takes the fetched row and the owned-books map and keeps the items
// the user lacks; the second puts the result into the feed as converted books. Both watch their
// sources, so a newly added book or a reloaded feed works the row out again. The feed itself does
// not wait for the row: until the row has a value, the feed passes through as it is.
std::vector<repositories::Book> FreeAudiobooksRow::catalogBooks() const {
  std::vector<repositories::Book> books;
  for (const store::StoreItem& item : items) {
    repositories::Book b;
    b.id = item.key();
    b.title = item.title;
    b.author = item.author.value_or(QString());
    b.duration = item.duration ? std::chrono::milliseconds(*item.duration) : std::chrono::milliseconds(0);
    // A provider id other than these two counts as an added book.
    b.source = item.ref.providerId == QLatin1String("librivox")           ? repositories::BookSource::librivox
               : item.ref.providerId == QLatin1String("internet_archive") ? repositories::BookSource::internetArchive
                                                                          : repositories::BookSource::added;
    b.coverSeed = item.coverSeed();
    b.releaseYear = item.releaseYear ? std::optional<int>(int(*item.releaseYear)) : std::nullopt;
    books.push_back(std::move(b));
  }
  return books;
}

StoreRowSpec homeFreeSpec() {
  // Asks for 24 although 12 are shown, so up to 12 owned books can drop out of a full answer
  // before the row runs short.
  return {QStringLiteral("home-free"), QStringLiteral("Free audiobooks"), std::nullopt,
          {store::StoreQuery({}, store::StoreProviderFilter::librivox, {}, store::StoreLength::any)}, std::nullopt, 24};
}

// Keeps the catalogue's order. With 24 items of which 5 are owned, 19 remain and the first 12 are
// shown; with 15 owned, the row has 9.
FreeAudiobooksRow freeRowOf(const StoreRowContent& content, const StoreOwnedBooks& owned) {
  FreeAudiobooksRow row;
  for (const store::StoreItem& item : content.items) {
    if (owned.count(item.key())) continue;
    row.items.push_back(item);
    if (int(row.items.size()) == FreeAudiobooksRow::kShown) break;
  }
  return row;
}

services::AsyncValue<repositories::HomeFeed> withFreeAudiobooks(services::AsyncValue<repositories::HomeFeed> feed,
                                                               const std::optional<FreeAudiobooksRow>& row) {
  // This test comes first because the lines below read feed.value, which is only sure to be there
  // for a feed that has data.
  if (feed.kind != services::AsyncValue<repositories::HomeFeed>::Kind::data) return feed;
  if (!feed.value->freeAudiobooks.empty() || !row || row->isEmpty()) return feed;
  repositories::HomeFeed merged = *feed.value;
  merged.freeAudiobooks = row->catalogBooks();
  return services::AsyncValue<repositories::HomeFeed>::data(std::move(merged));
}

const services::NotifierProvider<services::FutureNotifier<FreeAudiobooksRow>> homeFreeAudiobooksProvider{
    "homeFreeAudiobooksProvider", [](services::Ref& ref) {
      const services::AsyncValue<StoreRowContent> content = ref.watch(storeRowProvider(homeFreeSpec()));
      const services::AsyncValue<StoreOwnedBooks> owned = ref.watch(storeOwnedBooksProvider);
      // While the owned map has no value an empty one stands in, so owned books may show briefly;
      // the row is built again when the map arrives.
      const StoreOwnedBooks map = owned.value.value_or(StoreOwnedBooks{});
      return services::futureAfter<FreeAudiobooksRow>(content, [map](const StoreRowContent& c) { return freeRowOf(c, map); });
    }};

const services::Provider<services::AsyncValue<repositories::HomeFeed>> homeFeedWithFreeAudiobooksProvider{
    "homeFeedWithFreeAudiobooksProvider", [](services::Ref& ref) {
      const services::AsyncValue<repositories::HomeFeed> feed = ref.watch(repositories::homeFeedProvider);
      // A feed that already lists free books (the demo library) needs no row.
      if (feed.kind == services::AsyncValue<repositories::HomeFeed>::Kind::data && !feed.value->freeAudiobooks.empty()) {
        // Returning before the row's provider is watched means that such a feed starts no
        // catalogue request from here.
        return feed;
      }
      return withFreeAudiobooks(feed, ref.watch(homeFreeAudiobooksProvider).value);
    }};

}  // namespace vn::desktopstore

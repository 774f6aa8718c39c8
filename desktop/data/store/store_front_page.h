// The Discover front page: which rows exist and in which order (a seasonal
// row, popular, new, short listens, genre rows, other languages, Internet
// Archive), how each row's books are fetched through the request gate and
// taken in turns from its queries, the featured book, and when the whole
// front page counts as offline.
#pragma once

#include "desktop/data/store/store_catalog.h"
#include "desktop/data/store/store_item_status.h"
#include "shared/core/services/async_value.h"
#include "shared/core/services/registry.h"
#include "shared/core/store/store_records.h"

#include <QDate>

#include <chrono>
#include <optional>
#include <vector>

namespace vn::desktopstore {

struct StoreRowSpec {
  QString id;
  QString title;
  std::optional<QString> note;
  std::vector<store::StoreQuery> queries;
  std::optional<std::chrono::seconds> maxDuration;
  int limit = 12;

  // The title and the note take no part.
  bool operator==(const StoreRowSpec& o) const {
    return id == o.id && queries == o.queries && maxDuration == o.maxDuration && limit == o.limit;
  }
  QString toString() const { return QStringLiteral("StoreRowSpec(") + id + QLatin1Char(')'); }
};

struct StoreRowContent {
  std::vector<store::StoreItem> items;
  std::optional<qint64> total;
  bool totalApproximate = false;
  store::StoreFreshness freshness = store::StoreFreshness::live;
  bool unavailable = false;
  // A source of the row failed with an answer of its own (a bad status, an
  // answer too large or too slow), not for want of a connection.
  bool sourceAnswered = false;

  bool isEmpty() const { return items.empty(); }
  // No items, no total, unavailable: what a row that failed shows.
  static StoreRowContent failed();
  bool operator==(const StoreRowContent&) const = default;
};

struct StoreFrontPage {
  std::vector<StoreRowSpec> rows;
  StoreRowSpec seasonal;
  bool operator==(const StoreFrontPage&) const = default;
};

struct StoreFeatured {
  StoreRowSpec spec;
  store::StoreItem item;
  std::optional<store::StoreDetail> detail;
  bool operator==(const StoreFeatured&) const = default;
};

struct StoreCuration {
  static constexpr int kLimit = 12;
  static constexpr int kShortTopUpPages = 3;
  static StoreRowSpec seasonal(const QDate& date);
  static std::vector<StoreRowSpec> frontPage(const QDate& date);
  static const std::vector<StoreRowSpec>& genreRows();
  static StoreRowSpec genre(catalog::LibraryGenre genre, std::optional<QString> title = std::nullopt);
};

// The result pages of a row's queries (the last page of each) and their
// candidate items, merged into the row's content.
struct StoreRowFetch {
  std::vector<store::StoreItem> items;
  StoreResultPage last;
};
StoreRowContent mergeRow(const StoreRowSpec& spec, const std::vector<StoreRowFetch>& fetched);
// A known duration under 3 hours.
bool isShortListen(const store::StoreItem& item);

std::string familyKey(const StoreRowSpec& spec);

extern const services::Provider<StoreFrontPage> storeFrontPageProvider;
extern const services::NotifierProviderFamily<services::FutureNotifier<StoreRowContent>, StoreRowSpec> storeRowProvider;
extern const services::NotifierProvider<services::FutureNotifier<std::optional<StoreFeatured>>> storeFeaturedProvider;
extern const services::Provider<bool> storeFrontOfflineProvider;
// With the front offline: whether a source failed with an answer of its own
// (so the internet is there, the catalogue is not).
extern const services::Provider<bool> storeFrontAnsweredProvider;

}  // namespace vn::desktopstore

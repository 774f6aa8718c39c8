// The Discover list for one query: the applied query with the search text
// that runs ahead of it, every item loaded for it page after page, and what
// the screens tell from it (loading, ready, partly served, offline, empty).
// A new query loads its first page; sparse pages under a length filter are
// topped up; only the newest load publishes.
#pragma once

#include "desktop/data/store/store_catalog.h"
#include "shared/core/services/registry.h"
#include "shared/core/store/store_records.h"
#include "shared/core/util/async/liveness.h"
#include "shared/core/util/clock/clock.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace vn::desktopstore {

enum class StoreLoad { loading, ready, error };
QString valueName(StoreLoad load);

struct StoreControllerConfig {
  std::chrono::milliseconds searchDebounce{280};
  bool operator==(const StoreControllerConfig&) const = default;
};
extern const services::Provider<StoreControllerConfig> storeControllerConfigProvider;

struct StoreBrowseState {
  store::StoreQuery query;
  QString searchText;
  StoreLoad load = StoreLoad::loading;
  std::vector<store::StoreItem> items;
  int page = 0;
  bool hasMore = false;
  bool loadingMore = false;
  bool loadMoreFailed = false;
  bool refreshing = false;
  std::vector<std::pair<QString, store::StoreProviderReport>> providers;
  store::StoreFreshness freshness = store::StoreFreshness::live;
  std::optional<qint64> fetchedAt;
  std::optional<qint64> total;
  bool totalApproximate = false;
  int hidden = 0;
  std::exception_ptr error;

  // Ready, nothing listed, and every source that reported is unavailable.
  bool offline() const;
  // A source that failed did so with an answer of its own (an error status,
  // one too large or too late): the catalogues are down, not the connection.
  bool sourcesAnswered() const;
  // A source reported a failure and the list is not offline.
  bool partial() const;
  bool noResults() const;
  std::vector<store::StoreProviderReport> failedProviders() const;
  // The error's English text, empty without one.
  QString errorText() const;
  bool operator==(const StoreBrowseState&) const = default;
};

// The items of `current` followed by those of `incoming` whose key is new.
std::vector<store::StoreItem> appendNew(std::vector<store::StoreItem> current,
                                        const std::vector<store::StoreItem>& incoming);

class StoreBrowseController final : public services::Notifier<StoreBrowseState> {
 public:
  static constexpr int kTopUpTarget = 12;
  static constexpr int kTopUpPages = 4;

  // Schedules the first page's load for right after the current task.
  StoreBrowseController(std::shared_ptr<StoreCatalog> catalog, StoreControllerConfig config,
                        std::shared_ptr<clock::Clock> clock);
  ~StoreBrowseController() override;

  void setSearch(QString text);
  void submitSearch();
  void setSort(catalog::CatalogSort sort);
  void setGenre(std::optional<catalog::LibraryGenre> genre);
  void setLanguage(std::optional<catalog::LibraryLanguage> language);
  void setLength(store::StoreLength length);
  void setProvider(store::StoreProviderFilter provider);
  // Applies the first query of a front-page row (its other queries are not used).
  void openQuery(const store::StoreQuery& first);
  void resetQuery();
  void clearFilters();
  QCoro::Task<void> retry();
  QCoro::Task<void> loadMore();

 private:
  void cancelDebounce();
  void apply(store::StoreQuery query);
  QCoro::Task<void> load(bool nextPage);
  void start(bool nextPage);

  std::shared_ptr<StoreCatalog> catalog_;
  StoreControllerConfig config_;
  std::unique_ptr<clock::ClockTimer> debounce_;
  async::Liveness liveness_;
  int generation_ = 0;
};

// One controller for the application, rebuilt with a new store environment.
extern const services::NotifierProvider<StoreBrowseController> storeBrowseControllerProvider;

}  // namespace vn::desktopstore

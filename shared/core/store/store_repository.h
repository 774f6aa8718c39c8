// Between the catalogue sources and the Discover facade: fetches a page or a
// detail from one source (or pages from both, merged), copies every success
// into `store_cache_entries`, and only when the source has an outage answers
// from a copy younger than 7 days, labelled fresh or stale by its age. Every
// success and failure goes to the health tracker.
#pragma once

#include "shared/core/catalog/catalog_source.h"
#include "shared/core/catalog/provider_health.h"
#include "shared/core/util/clock/clock.h"

#include <QCoro/QCoroTask>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vn::db {
class AppDatabase;
}

namespace vn::store {

enum class StoreResultSource { live, cachedFresh, cachedStale, unavailableNoCache };
QString valueName(StoreResultSource source);

template <class T>
struct StoreFetchResult {
  std::optional<T> value;  // none only with unavailableNoCache
  StoreResultSource source = StoreResultSource::unavailableNoCache;
  std::optional<qint64> fetchedAt;
  std::optional<catalog::ProviderFailureKind> failure;  // none with live
  // The failure came from the source's own answer, not from no connection.
  bool reached = false;
};
using StorePageResult = StoreFetchResult<catalog::CatalogPage>;
using StoreDetailFetch = StoreFetchResult<catalog::CatalogBookDetail>;

struct CombinedStoreFetchResult {
  catalog::CatalogPage page;
  // "librivox" then "internet_archive".
  std::vector<std::pair<QString, StorePageResult>> results;

  // The freshest of the results.
  StoreResultSource source() const;
  std::optional<qint64> fetchedAt() const;
};

class StoreRepository {
 public:
  static constexpr qint64 kFallbackLimitMs = 604'800'000;  // 7 days
  static constexpr qint64 kBrowseFreshMs = 86'400'000;     // 24 hours
  static constexpr qint64 kSearchFreshMs = 3'600'000;      // 1 hour
  // The sources of the combined pages, in their order.
  static const std::vector<QString>& combinedSources();

  StoreRepository(std::shared_ptr<db::AppDatabase> database,
                  std::vector<std::shared_ptr<catalog::OpenLibraryProvider>> providers,
                  std::shared_ptr<catalog::ProviderHealthTracker> health, std::shared_ptr<clock::Clock> clock);

  // A non-outage failure is raised again; an unknown id raises
  // "Unknown provider: <id>"; a failing cache read reaches the caller. A call
  // still waiting when the repository is destroyed raises.
  QCoro::Task<StorePageResult> browse(QString providerId, catalog::CatalogFilters filters, int page,
                                      catalog::RequestScope scope = {});
  QCoro::Task<StorePageResult> search(QString providerId, catalog::CatalogFilters filters, int page, QString query,
                                      catalog::RequestScope scope = {});
  // A cached copy that is now refused raises StoreContentUnavailableException.
  QCoro::Task<StoreDetailFetch> detail(QString providerId, QString sourceId, catalog::RequestScope scope = {});
  // Never fail: each source's error becomes its unavailableNoCache result.
  QCoro::Task<CombinedStoreFetchResult> browseAll(catalog::CatalogFilters filters, int page,
                                                  catalog::RequestScope scope = {});
  QCoro::Task<CombinedStoreFetchResult> searchAll(catalog::CatalogFilters filters, int page, QString query,
                                                  catalog::RequestScope scope = {});

  // One item of each source in turn, the first of a duplicate kept, then sorted.
  static std::vector<catalog::StoreCatalogBook> mergeCatalogPages(
      const std::map<QString, std::vector<catalog::StoreCatalogBook>>& itemsBySource, catalog::CatalogSort sort);

  catalog::ProviderHealthTracker& health() { return *health_; }

 private:
  struct PagedKey {
    QString providerId;
    QString kind;
    QString cacheKey;
    int page = 1;
    qint64 freshMs = 0;
  };
  catalog::OpenLibraryProvider& providerOrThrow(const QString& providerId) const;
  QCoro::Task<StorePageResult> fetchPaged(PagedKey key, std::function<QCoro::Task<catalog::CatalogPage>()> call);
  QCoro::Task<std::optional<catalog::CatalogPage>> decodePagedOrEvict(PagedKey key, QString payload);
  QCoro::Task<CombinedStoreFetchResult> combinePage(catalog::CatalogFilters filters, int page,
                                                    std::optional<QString> query, catalog::RequestScope scope);

  std::shared_ptr<db::AppDatabase> database_;
  std::vector<std::shared_ptr<catalog::OpenLibraryProvider>> providers_;
  std::shared_ptr<catalog::ProviderHealthTracker> health_;
  std::shared_ptr<clock::Clock> clock_;
  // Expires with the repository, so a call still waiting on the cache or a
  // source ends with an error instead of resuming into a destroyed one.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

// The page JSON of the copies: {"items":[...],"hasMore":bool}.
QString pageJson(const catalog::CatalogPage& page);
// Throws on anything but that form.
catalog::CatalogPage decodeBrowse(const QString& payload, int page);

}  // namespace vn::store

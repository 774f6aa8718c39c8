// The store repository's fetch-first rule, its copies and the merged pages.
#include "shared/core/store/store_repository.h"

#include "shared/core/catalog/catalog_errors.h"
#include "shared/core/catalog/content_filter.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/store_cache_dao.h"
#include "shared/core/util/capped_json/capped_json.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace vn::store {

namespace {

using catalog::CatalogPage;
using catalog::Json;
using catalog::ProviderFailureKind;

// Serves page and detail requests by asking the source first and turning to the stored copy only
// after an outage. browse and search build a versioned key and pass a callable to fetchPaged,
// while detail follows a similar course of its own. The stored entry is read before the source is
// asked, so it is already in hand when the source fails. The combined calls run one request for
// each source, turn raised errors into unavailable results and interleave the items. Waiting calls
// hold a weak pointer to alive_ and must test it before they use members again.
template <class T>
StoreFetchResult<T> unavailable(ProviderFailureKind kind, const std::exception_ptr& error) {
  StoreFetchResult<T> result;
  result.source = StoreResultSource::unavailableNoCache;
  result.failure = kind;
  result.reached = catalog::failureReachedSource(error);
  return result;
}

// An array or a bare number is valid JSON but is refused as well, so callers can look up members
// by name without testing the root.
Json parseObject(const QString& payload) {
  const auto read = cappedjson::readCappedOrderedJson(payload.toUtf8());
  if (!read.ok()) throw catalog::CatalogFormatError(QStringLiteral("stored copy is not JSON: ") + read.message);
  if (!read.value.is_object()) throw catalog::CatalogFormatError(QStringLiteral("stored copy is not an object"));
  return read.value;
}

// Catches what a single-source call raises, for the combined pages.
QCoro::Task<StorePageResult> settled(QCoro::Task<StorePageResult> call) {
  std::exception_ptr error;
  try {
    co_return co_await std::move(call);
  } catch (...) {
    error = std::current_exception();
  }
  co_return unavailable<CatalogPage>(catalog::classifyProviderFailure(error), error);
}

// Rests on the declared order of StoreResultSource: live is 0 and unavailableNoCache is 3, so a
// smaller number is fresher. Reordering the enumerators would change what source() picks.
int freshness(StoreResultSource source) { return static_cast<int>(source); }

// Raises when the repository was destroyed while one of its calls waited, so
// the call ends with an error instead of resuming into it.
void ensureOpen(const std::weak_ptr<const bool>& alive) {
  if (alive.expired()) throw std::logic_error("The store catalogue was closed");
}

}  // namespace

QString valueName(StoreResultSource source) {
  switch (source) {
    case StoreResultSource::live: return QStringLiteral("live");
    case StoreResultSource::cachedFresh: return QStringLiteral("cachedFresh");
    case StoreResultSource::cachedStale: return QStringLiteral("cachedStale");
    case StoreResultSource::unavailableNoCache: return QStringLiteral("unavailableNoCache");
  }
  // Reached only by a number cast from outside the enumeration, which gives a null string.
  return {};
}

// Starts from the worst value, so an empty result list reads as unavailableNoCache. One live and
// one unavailable source together give live.
StoreResultSource CombinedStoreFetchResult::source() const {
  StoreResultSource best = StoreResultSource::unavailableNoCache;
  for (const auto& [id, result] : results) {
    if (freshness(result.source) < freshness(best)) best = result.source;
  }
  return best;
}

// Results without a time are passed over, and none is returned when no result has one. Times of
// 1000 and 3000 give 3000.
std::optional<qint64> CombinedStoreFetchResult::fetchedAt() const {
  std::optional<qint64> latest;
  for (const auto& [id, result] : results) {
    if (result.fetchedAt && (!latest || *result.fetchedAt > *latest)) latest = result.fetchedAt;
  }
  return latest;
}

// The page number is not part of the payload. It is kept in the row's own column and handed back
// to decodeBrowse by the caller.
QString pageJson(const CatalogPage& page) {
  Json json = Json::object();
  Json items = Json::array();
  for (const catalog::StoreCatalogBook& book : page.items) items.push_back(book.toJson());
  json["items"] = std::move(items);
  json["hasMore"] = page.hasMore;
  return QString::fromStdString(json.dump());
}

// The item list is required, and one item that fromJson refuses fails the whole page rather than
// being dropped.
CatalogPage decodeBrowse(const QString& payload, int page) {
  const Json json = parseObject(payload);
  const auto items = json.find("items");
  if (items == json.end() || !items->is_array()) throw catalog::CatalogFormatError(QStringLiteral("no item list"));
  CatalogPage result;
  result.page = page;
  for (const Json& item : *items) result.items.push_back(catalog::StoreCatalogBook::fromJson(item));
  const auto hasMore = json.find("hasMore");
  // An absent or null flag leaves the page's default, but a flag of another type marks the payload
  // as malformed.
  if (hasMore != json.end() && !hasMore->is_null()) {
    if (!hasMore->is_boolean()) throw catalog::CatalogFormatError(QStringLiteral("\"hasMore\" is not a boolean"));
    result.hasMore = hasMore->get<bool>();
  }
  return result;
}

// This order decides the order of the results and which source goes first in each round of the
// merge. Each id must equal a provider's id(), or its half of a combined page ends as unavailable.
const std::vector<QString>& StoreRepository::combinedSources() {
  static const std::vector<QString> ids{QStringLiteral("librivox"), QStringLiteral("internet_archive")};
  return ids;
}

StoreRepository::StoreRepository(std::shared_ptr<db::AppDatabase> database,
                                 std::vector<std::shared_ptr<catalog::OpenLibraryProvider>> providers,
                                 std::shared_ptr<catalog::ProviderHealthTracker> health,
                                 std::shared_ptr<clock::Clock> clock)
    : database_(std::move(database)), providers_(std::move(providers)), health_(std::move(health)),
      clock_(std::move(clock)) {}

// The reference stays valid as long as the repository lives, since providers_ is not changed after
// construction. With duplicate ids the first provider wins.
catalog::OpenLibraryProvider& StoreRepository::providerOrThrow(const QString& providerId) const {
  for (const auto& provider : providers_) {
    if (provider->id() == providerId) return *provider;
  }
  throw std::runtime_error(("Unknown provider: " + providerId).toStdString());
}

QCoro::Task<StorePageResult> StoreRepository::browse(QString providerId, catalog::CatalogFilters filters, int page,
                                                     catalog::RequestScope scope) {
  catalog::OpenLibraryProvider& provider = providerOrThrow(providerId);
  // The provider's cache version leads the key, so raising it makes older copies miss. Version 2
  // gives "v2|" followed by the filters' key.
  PagedKey key{providerId, QStringLiteral("browse"),
               QStringLiteral("v%1|").arg(provider.cacheVersion()) + filters.cacheKey(), page, kBrowseFreshMs};
  // The callable runs only after the cache read has been waited for. Capturing the provider by
  // reference holds because fetchPaged tests that the repository is alive just before calling it.
  auto fetching = fetchPaged(std::move(key), [&provider, filters, page, scope] {
    return provider.browse(filters, page, scope);
  });
  co_return co_await std::move(fetching);
}

QCoro::Task<StorePageResult> StoreRepository::search(QString providerId, catalog::CatalogFilters filters, int page,
                                                     QString query, catalog::RequestScope scope) {
  catalog::OpenLibraryProvider& provider = providerOrThrow(providerId);
  // The query enters the key as given, with no trimming or case folding here. Version 2 and "dune"
  // give "v2|q:dune|" and then the filters' key.
  PagedKey key{providerId, QStringLiteral("search"),
               QStringLiteral("v%1|q:").arg(provider.cacheVersion()) + query + QLatin1Char('|') + filters.cacheKey(),
               page, kSearchFreshMs};
  auto fetching = fetchPaged(std::move(key), [&provider, filters, page, query, scope] {
    return provider.search(filters, page, query, scope);
  });
  co_return co_await std::move(fetching);
}

// Ends in one of four ways: a live page, a stored copy with the failure beside it, an unavailable
// result, or a raised error. The key and the callable are taken by value so that they live in the
// coroutine across its waits.
QCoro::Task<StorePageResult> StoreRepository::fetchPaged(PagedKey key,
                                                         std::function<QCoro::Task<CatalogPage>()> call) {
  // Kept in the coroutine's own frame, so it can still be tested when the repository itself is
  // gone.
  const std::weak_ptr<const bool> alive = alive_;
  db::StoreCacheDao dao(*database_, clock_);
  auto reading = dao.get(key.cacheKey, key.kind, key.page, key.providerId);
  const std::optional<db::StoreCacheEntry> entry = co_await std::move(reading);
  ensureOpen(alive);
  // Taken before the source is asked, so the time a slow source needs to fail does not add to the
  // copy's age.
  const qint64 t0 = clock_->nowMs();
  std::exception_ptr error;
  try {
    auto asking = call();
    const CatalogPage page = co_await std::move(asking);
    // Must come before health_ and clock_ are used, because the repository may have been destroyed
    // during the wait.
    ensureOpen(alive);
    health_->recordSuccess(key.providerId);
    db::StoreCacheEntriesCompanion row;
    row.providerId = key.providerId;
    row.kind = key.kind;
    row.cacheKey = key.cacheKey;
    row.page = qint64{key.page};
    row.payloadJson = pageJson(page);
    row.fetchedAt = clock_->nowMs();
    row.etag = std::optional<QString>();
    auto writing = dao.upsert(std::move(row));
    co_await std::move(writing);
    ensureOpen(alive);
    StorePageResult live;
    live.value = page;
    live.source = StoreResultSource::live;
    live.fetchedAt = clock_->nowMs();
    co_return live;
  } catch (...) {
    // A handler may not contain co_await, so the error is only kept here and the fallback, which
    // may wait on a delete, runs after the handler.
    error = std::current_exception();
  }
  // The closed error raised inside the try lands in the handler too. Testing again ends the call
  // here, before health_ is used and before the closing is counted as a failure of the source.
  ensureOpen(alive);
  const ProviderFailureKind kind = catalog::classifyProviderFailure(error);
  // Recorded before the rethrow, so the tracker also learns of failures that go on to the caller.
  health_->recordFailure(key.providerId, kind);
  if (kind != ProviderFailureKind::outage) std::rethrow_exception(error);
  if (!entry) co_return unavailable<CatalogPage>(kind, error);
  // Decoding comes before the age test, so an unreadable copy is deleted even when it is too old
  // to be used.
  auto decoding = decodePagedOrEvict(key, entry->payloadJson);
  const std::optional<CatalogPage> copy = co_await std::move(decoding);
  const qint64 age = t0 - entry->fetchedAt;
  // A negative age means the clock now reads earlier than when the copy was stamped, and such a
  // copy is refused. The limit is exclusive: an age of exactly 604,800,000 ms is already too old.
  if (!copy || age < 0 || age >= kFallbackLimitMs) co_return unavailable<CatalogPage>(kind, error);
  StorePageResult cached;
  cached.value = copy;
  // The limit comes from the key. A copy aged 3,600,000 ms is fresh for browse, whose limit is
  // 86,400,000, but stale for search, whose limit is that same number and is exclusive.
  cached.source = age < key.freshMs ? StoreResultSource::cachedFresh : StoreResultSource::cachedStale;
  cached.fetchedAt = entry->fetchedAt;
  cached.failure = kind;
  co_return cached;
}

// A decoding error is not raised but becomes none, and the row is removed so that the same bad
// payload is not met again. The page number comes from the key because the payload holds none.
QCoro::Task<std::optional<CatalogPage>> StoreRepository::decodePagedOrEvict(PagedKey key, QString payload) {
  std::optional<CatalogPage> page;
  try {
    page = decodeBrowse(payload, key.page);
  } catch (const std::exception&) {
    page.reset();
  }
  if (!page) {
    db::StoreCacheDao dao(*database_, clock_);
    auto deleting = dao.deleteEntry(key.cacheKey, key.kind, key.page, key.providerId);
    co_await std::move(deleting);
  }
  co_return page;
}

// Follows the course of fetchPaged with a page fixed at 0 and the source id in the key, so version
// 2 and id "abc" give "v2|abc". A stored copy must also pass the content rule before it is
// returned.
QCoro::Task<StoreDetailFetch> StoreRepository::detail(QString providerId, QString sourceId,
                                                      catalog::RequestScope scope) {
  catalog::OpenLibraryProvider& provider = providerOrThrow(providerId);
  const QString cacheKey = QStringLiteral("v%1|").arg(provider.cacheVersion()) + sourceId;
  const QString kind = QStringLiteral("detail");
  const std::weak_ptr<const bool> alive = alive_;
  db::StoreCacheDao dao(*database_, clock_);
  auto reading = dao.get(cacheKey, kind, 0, providerId);
  const std::optional<db::StoreCacheEntry> entry = co_await std::move(reading);
  ensureOpen(alive);
  // Serves both to measure the stored copy's age and to stamp a new row, so a detail's age counts
  // from the moment the source was asked.
  const qint64 t0 = clock_->nowMs();
  std::exception_ptr error;
  try {
    auto asking = provider.detail(sourceId, scope);
    catalog::CatalogBookDetail detail = co_await std::move(asking);
    ensureOpen(alive);
    health_->recordSuccess(providerId);
    db::StoreCacheEntriesCompanion row;
    row.providerId = providerId;
    row.kind = kind;
    row.cacheKey = cacheKey;
    row.page = qint64{0};
    row.payloadJson = detail.toJsonString();
    row.fetchedAt = t0;
    row.etag = std::optional<QString>();
    auto writing = dao.upsert(std::move(row));
    co_await std::move(writing);
    StoreDetailFetch live;
    live.value = std::move(detail);
    live.source = StoreResultSource::live;
    live.fetchedAt = t0;
    co_return live;
  } catch (...) {
    error = std::current_exception();
  }
  ensureOpen(alive);
  const ProviderFailureKind failure = catalog::classifyProviderFailure(error);
  health_->recordFailure(providerId, failure);
  if (failure != ProviderFailureKind::outage) std::rethrow_exception(error);
  if (!entry) co_return unavailable<catalog::CatalogBookDetail>(failure, error);
  const qint64 age = t0 - entry->fetchedAt;
  // Tested before decoding here, so a copy that is too old is neither parsed nor deleted.
  if (age < 0 || age >= kFallbackLimitMs) co_return unavailable<catalog::CatalogBookDetail>(failure, error);
  std::optional<catalog::CatalogBookDetail> copy;
  try {
    copy = catalog::CatalogBookDetail::fromJson(parseObject(entry->payloadJson));
  } catch (const std::exception&) {
    copy.reset();
  }
  // The rule is applied again on reading, since the copy may have been stored before the rule came
  // to refuse it. The copy is tested first because its title can be read only when decoding
  // succeeded.
  const bool blocked = copy && catalog::isBlockedContent(sourceId, nullptr, copy->title);
  // Both cases delete the row but end differently: a refused title raises, an unreadable payload
  // gives an unavailable result. The delete must be finished before the throw, or the refused copy
  // would stay stored.
  if (!copy || blocked) {
    auto deleting = dao.deleteEntry(cacheKey, kind, 0, providerId);
    co_await std::move(deleting);
    if (blocked) throw catalog::StoreContentUnavailableException();
    co_return unavailable<catalog::CatalogBookDetail>(failure, error);
  }
  StoreDetailFetch cached;
  cached.value = std::move(copy);
  cached.source = StoreResultSource::cachedFresh;
  cached.fetchedAt = entry->fetchedAt;
  cached.failure = failure;
  co_return cached;
}

QCoro::Task<CombinedStoreFetchResult> StoreRepository::browseAll(catalog::CatalogFilters filters, int page,
                                                                 catalog::RequestScope scope) {
  auto combining = combinePage(std::move(filters), page, std::nullopt, std::move(scope));
  co_return co_await std::move(combining);
}

QCoro::Task<CombinedStoreFetchResult> StoreRepository::searchAll(catalog::CatalogFilters filters, int page,
                                                                 QString query, catalog::RequestScope scope) {
  auto combining = combinePage(std::move(filters), page, std::move(query), std::move(scope));
  co_return co_await std::move(combining);
}

// The optional query chooses the call: none browses, while a present but empty text still
// searches.
QCoro::Task<CombinedStoreFetchResult> StoreRepository::combinePage(catalog::CatalogFilters filters, int page,
                                                                   std::optional<QString> query,
                                                                   catalog::RequestScope scope) {
  // Both calls start before either is awaited, so both are in flight together.
  std::vector<QCoro::Task<StorePageResult>> calls;
  for (const QString& id : combinedSources()) {
    auto call = query ? search(id, filters, page, *query, scope) : browse(id, filters, page, scope);
    // An unknown provider id raises inside the single-source coroutine, so settled turns that into
    // a result too and the other source is unaffected.
    calls.push_back(settled(std::move(call)));
  }
  CombinedStoreFetchResult combined;
  std::map<QString, std::vector<catalog::StoreCatalogBook>> items;
  bool hasMore = false;
  for (size_t i = 0; i < calls.size(); ++i) {
    // Awaited in source order, not in order of completion, so index i names the same source in
    // calls and in combinedSources().
    StorePageResult result = co_await std::move(calls[i]);
    // A source without a value adds no items and no further pages, but its result is still
    // reported below. The items must be copied out before the result is moved away.
    if (result.value) {
      items[combinedSources()[i]] = result.value->items;
      hasMore = hasMore || result.value->hasMore;
    }
    combined.results.emplace_back(combinedSources()[i], std::move(result));
  }
  combined.page.items = mergeCatalogPages(items, filters.sort);
  combined.page.page = page;
  combined.page.hasMore = hasMore;
  co_return combined;
}

// Lists A, B from librivox and C from internet_archive give A, C, B. Entries of the map under
// other ids are ignored, and sorts not handled below keep this interleaved order.
std::vector<catalog::StoreCatalogBook> StoreRepository::mergeCatalogPages(
    const std::map<QString, std::vector<catalog::StoreCatalogBook>>& itemsBySource, catalog::CatalogSort sort) {
  // Gives listOf something lasting to refer to when a source is missing from the map.
  static const std::vector<catalog::StoreCatalogBook> none;
  auto listOf = [&itemsBySource](const QString& id) -> const std::vector<catalog::StoreCatalogBook>& {
    const auto it = itemsBySource.find(id);
    return it == itemsBySource.end() ? none : it->second;
  };
  size_t longest = 0;
  for (const QString& id : combinedSources()) longest = std::max(longest, listOf(id).size());
  std::vector<catalog::StoreCatalogBook> merged;
  std::set<QString> seen;
  for (size_t i = 0; i < longest; ++i) {
    for (const QString& id : combinedSources()) {
      const auto& list = listOf(id);
      if (i >= list.size()) continue;
      // Identity is the item's own provider and source id, so the same book offered by both
      // sources under different ids appears twice.
      if (seen.insert(list[i].providerId + QLatin1Char(':') + list[i].sourceId).second) merged.push_back(list[i]);
    }
  }
  // Compares lower-cased titles, then authors, by character code and not by locale, so a title
  // starting with "é" comes after one starting with "z". Full ties keep the interleaved order.
  if (sort == catalog::CatalogSort::titleAz) {
    std::stable_sort(merged.begin(), merged.end(), [](const auto& a, const auto& b) {
      const QString at = a.title.toLower(), bt = b.title.toLower();
      if (at != bt) return at < bt;
      return a.author.toLower() < b.author.toLower();
    });
  } else if (sort == catalog::CatalogSort::durationAsc) {
    std::stable_sort(merged.begin(), merged.end(), [](const auto& a, const auto& b) {
      // Unknown lengths go last, and two unknown ones count as equal, which the sort needs for a
      // consistent order. Lengths 30, none, 10 become 10, 30, none.
      if (!a.durationSecs || !b.durationSecs) return a.durationSecs.has_value() && !b.durationSecs.has_value();
      return *a.durationSecs < *b.durationSecs;
    });
  }
  return merged;
}

}  // namespace vn::store

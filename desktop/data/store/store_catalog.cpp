// The catalogue facade's pages and details.
#include "desktop/data/store/store_catalog.h"

#include "shared/core/catalog/catalog_errors.h"
#include "shared/core/catalog/content_filter.h"
#include "shared/core/store/scoped_provider.h"
#include "shared/core/util/text/error_text.h"

#include <QRegularExpression>

#include <nlohmann/json.hpp>

namespace vn::desktopstore {

namespace {

using store::StoreFreshness;

// Turns store queries and book references into filtered results for the screens. A page request
// goes to one source or to all of them merged, and both paths pass the books through the same
// filter step, then attach a report for each source and the totals gathered by a sink that travels
// in the request scope. In the single-source and detail paths a thrown error is caught and becomes
// part of the result, so callers read a status there instead of catching. Blocked content is
// checked on the search text before any request, and on the books after they arrive.
catalog::Json subjectOf(const std::optional<QString>& genre) {
  return genre ? catalog::Json(genre->toStdString()) : catalog::Json();
}

// Books kept for display, with the number dropped by the content filter; books dropped for their
// length are not in that number.
struct Shown {
  int hidden = 0;
  std::vector<store::StoreItem> items;
};

// Of 10 books with 1 blocked and 3 of the wrong length, this returns 6 items and a hidden count of
// 1. The content check comes first, so a blocked book counts as hidden whatever its length.
Shown shown(const std::vector<catalog::StoreCatalogBook>& books, const store::StoreQuery& query) {
  Shown out;
  for (const catalog::StoreCatalogBook& book : books) {
    if (catalog::isBlockedContent(book.sourceId, subjectOf(book.genre), book.title)) {
      ++out.hidden;
      continue;
    }
    store::StoreItem item = store::StoreItem::fromCatalog(book);
    if (!store::lengthMatches(query.length(), item.duration)) continue;
    out.items.push_back(std::move(item));
  }
  return out;
}

// The last field is true only when there is a failure and the source was reached, so a successful
// answer reports false there.
store::StoreProviderReport report(const QString& providerId, const store::StorePageResult& result) {
  return {providerId, freshnessOf(result.source), result.failure, result.failure.has_value() && result.reached};
}

// A refused book is blocked; a book the source does not have (404 or 410) is
// not found, read from the status the error carries when it has one, so an
// identifier that spells a number never decides it; anything else failed.
StoreDetailStatus detailFailureStatus(const std::exception_ptr& error) {
  // Rethrowing is the way to read the type behind an exception_ptr. An error of neither named type
  // falls through the empty handler to the text search below.
  try {
    std::rethrow_exception(error);
  } catch (const catalog::StoreContentUnavailableException&) {
    return StoreDetailStatus::blocked;
  } catch (const catalog::CatalogStatusError& e) {
    // Returning here for every status keeps the text search out of it: a 500 whose message happens
    // to contain 404 is still failed.
    return e.status() == 404 || e.status() == 410 ? StoreDetailStatus::notFound : StoreDetailStatus::failed;
  } catch (...) {
  }
  // The word boundaries demand a free-standing number: "status 404" matches, "14045" does not.
  static const QRegularExpression missing(QStringLiteral(R"(\b(404|410)\b)"));
  return missing.match(text::errorText(error).toLower()).hasMatch() ? StoreDetailStatus::notFound : StoreDetailStatus::failed;
}

}  // namespace

store::StoreFreshness freshnessOf(store::StoreResultSource source) {
  switch (source) {
    case store::StoreResultSource::live: return StoreFreshness::live;
    case store::StoreResultSource::cachedFresh: return StoreFreshness::cached;
    case store::StoreResultSource::cachedStale: return StoreFreshness::stale;
    case store::StoreResultSource::unavailableNoCache: return StoreFreshness::unavailable;
  }
  // Reached only by a value outside the enum, which is treated as unavailable.
  return StoreFreshness::unavailable;
}

QString valueName(StoreDetailStatus status) {
  switch (status) {
    case StoreDetailStatus::ready: return QStringLiteral("ready");
    case StoreDetailStatus::offline: return QStringLiteral("offline");
    case StoreDetailStatus::notFound: return QStringLiteral("notFound");
    case StoreDetailStatus::blocked: return QStringLiteral("blocked");
    case StoreDetailStatus::failed: return QStringLiteral("failed");
  }
  return {};
}

QString StoreDetailResult::errorText() const { return text::errorText(error); }

// Sources that announced 120 and 30 give 150. An announced 0 still gives 0; only an empty map
// means that the number is unknown.
std::optional<qint64> StoreResultPage::total() const {
  if (totals.empty()) return std::nullopt;
  qint64 sum = 0;
  for (const auto& [id, count] : totals) sum += count;
  return sum;
}

// One source with live, cached or stale data is enough to make this false.
bool StoreResultPage::unavailable() const {
  if (providers.empty()) return false;
  for (const auto& [id, r] : providers) {
    if (r.freshness != StoreFreshness::unavailable) return false;
  }
  return true;
}

// Works on a copy, so the page it is called on keeps its own totals.
StoreResultPage StoreResultPage::withTotals(std::map<QString, qint64> newTotals, bool approximate) const {
  StoreResultPage copy = *this;
  copy.totals = std::move(newTotals);
  copy.totalApproximate = approximate;
  return copy;
}

namespace storesafety {

// The text is checked as a title, with no source id and no subject. Blank text returns early, so
// an empty search box is never blocked.
bool blocksQuery(const QString& text) {
  if (text.trimmed().isEmpty()) return false;
  return catalog::isBlockedContent(QString(), nullptr, text);
}

bool blocksDetail(const catalog::CatalogBookDetail& detail) {
  return catalog::isBlockedContent(detail.sourceId, subjectOf(detail.genre), detail.title);
}

}  // namespace storesafety

// Parameters are taken by value because the coroutine can be suspended after its caller's
// arguments are gone.
QCoro::Task<StoreResultPage> StoreCatalog::page(store::StoreQuery query, int page) {
  // A blocked search asks no source. Its page has no items, no providers and no further page, so
  // unavailable() is false and it reads as an ordinary empty result.
  if (query.isSearch() && storesafety::blocksQuery(query.search())) {
    StoreResultPage empty;
    empty.page = page;
    co_return empty;
  }
  // The sink is shared with the request scope and read only after the fetch has finished, when the
  // counts have been gathered.
  auto totals = std::make_shared<store::StoreTotalsSink>();
  catalog::RequestScope scope;
  scope.totals = totals;
  StoreResultPage result;
  // A provider filter that maps to a source id asks that source alone; without an id the
  // repository asks for the merged page.
  if (const std::optional<QString> source = store::sourceIdOf(query.provider())) {
    auto asking = single(*source, query, page, scope);
    result = co_await std::move(asking);
  } else {
    auto asking = combined(query, page, scope);
    result = co_await std::move(asking);
  }
  // With a length filter the totals are marked approximate, because books of the wrong length are
  // removed here, after the sources have announced their counts.
  co_return result.withTotals(totals->totals(), query.length() != store::StoreLength::any);
}

QCoro::Task<StoreResultPage> StoreCatalog::single(QString providerId, store::StoreQuery query, int page,
                                                  catalog::RequestScope scope) {
  std::exception_ptr error;
  std::optional<store::StorePageResult> fetched;
  try {
    if (query.isSearch()) {
      auto asking = repository_->search(providerId, query.filters(), page, query.search(), scope);
      fetched = co_await std::move(asking);
    } else {
      auto asking = repository_->browse(providerId, query.filters(), page, scope);
      fetched = co_await std::move(asking);
    }
  } catch (...) {
    // The error is kept and turned into a report below, so one failing source yields an empty page
    // and not an exception.
    error = std::current_exception();
  }
  StoreResultPage result;
  result.page = page;
  if (error) {
    // The report says both what kind of failure it was and whether the source itself answered,
    // which lets the screens tell a catalogue that is down from a lost connection.
    result.providers = {{providerId,
                         {providerId, StoreFreshness::unavailable, catalog::classifyProviderFailure(error),
                          catalog::failureReachedSource(error)}}};
    result.freshness = StoreFreshness::unavailable;
    co_return result;
  }
  // A fetch can end without an exception and still hold no value. The page is then empty, while
  // the report and the freshness below still tell why.
  const Shown visible = fetched->value ? shown(fetched->value->items, query) : Shown{};
  result.items = visible.items;
  result.hidden = visible.hidden;
  // Taken from the source and not from the filtered items, so a page can be empty after filtering
  // and still have a next one.
  result.hasMore = fetched->value && fetched->value->hasMore;
  result.providers = {{providerId, report(providerId, *fetched)}};
  result.freshness = freshnessOf(fetched->source);
  result.fetchedAt = fetched->fetchedAt;
  co_return result;
}

// There is no catch here: failures of single sources are read from the fetched results, and an
// exception from the repository call itself goes on to the caller.
QCoro::Task<StoreResultPage> StoreCatalog::combined(store::StoreQuery query, int page, catalog::RequestScope scope) {
  store::CombinedStoreFetchResult fetched;
  if (query.isSearch()) {
    auto asking = repository_->searchAll(query.filters(), page, query.search(), scope);
    fetched = co_await std::move(asking);
  } else {
    auto asking = repository_->browseAll(query.filters(), page, scope);
    fetched = co_await std::move(asking);
  }
  const Shown visible = shown(fetched.page.items, query);
  StoreResultPage result;
  result.items = visible.items;
  result.hidden = visible.hidden;
  result.page = page;
  result.hasMore = fetched.page.hasMore;
  // Sources are added in the order of the results, which keeps the reports in a stable order for
  // display.
  for (const auto& [id, r] : fetched.results) result.providers.emplace_back(id, report(id, r));
  result.freshness = freshnessOf(fetched.source());
  result.fetchedAt = fetched.fetchedAt();
  co_return result;
}

QCoro::Task<StoreDetailResult> StoreCatalog::detail(store::StoreItemRef ref) {
  catalog::RequestScope scope;
  scope.totals = std::make_shared<store::StoreTotalsSink>();
  std::exception_ptr error;
  std::optional<store::StoreDetailFetch> fetched;
  try {
    auto asking = repository_->detail(ref.providerId, ref.sourceId, scope);
    fetched = co_await std::move(asking);
  } catch (...) {
    error = std::current_exception();
  }
  StoreDetailResult result;
  if (error) {
    result.status = detailFailureStatus(error);
    // A blocked book carries no error, only its status; notFound and failed keep theirs for
    // errorText().
    if (result.status != StoreDetailStatus::blocked) result.error = error;
    co_return result;
  }
  // No exception and no value means that nothing could be served, which is reported as offline and
  // not as a failure.
  if (!fetched->value) {
    result.status = StoreDetailStatus::offline;
    co_return result;
  }
  // The filter runs again on the full detail, since a reference can be opened without passing
  // through a filtered page.
  if (storesafety::blocksDetail(*fetched->value)) {
    result.status = StoreDetailStatus::blocked;
    co_return result;
  }
  result.status = StoreDetailStatus::ready;
  result.detail = store::StoreDetail::from(*fetched->value);
  co_return result;
}

}  // namespace vn::desktopstore

// The Discover browse controller: applying queries, the debounced search and
// the first-page, next-page and top-up loads.
#include "desktop/data/store/store_browse.h"

#include "desktop/data/store/store_environment.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/util/text/error_text.h"

#include <QSet>
#include <QTimer>

namespace vn::desktopstore {

using store::StoreFreshness;
using store::StoreItem;
using store::StoreQuery;

// Keeps the browse state in step with the current query. The setters build a changed query and
// pass it to one apply step, which ignores an equal query and otherwise publishes it and starts a
// first-page load. Typing goes through a debounce timer first, while next pages and retries call
// the loader directly. Loads may overlap; a generation counter lets only the newest one publish,
// and a liveness token stops those that outlive the controller.
QString valueName(StoreLoad load) {
  switch (load) {
    case StoreLoad::loading: return QStringLiteral("loading");
    case StoreLoad::ready: return QStringLiteral("ready");
    case StoreLoad::error: return QStringLiteral("error");
  }
  return {};
}

const services::Provider<StoreControllerConfig> storeControllerConfigProvider{
    "storeControllerConfigProvider", [](services::Ref&) { return StoreControllerConfig{}; }};

// True only when a finished load shows nothing and every provider's report is unavailable. With no
// reports at all the answer is false, so an empty result then counts as no results.
bool StoreBrowseState::offline() const {
  if (load != StoreLoad::ready || !items.empty() || providers.empty()) return false;
  for (const auto& [id, report] : providers) {
    if (report.freshness != StoreFreshness::unavailable) return false;
  }
  return true;
}

// Tells a provider that was reached but failed from one that could not be reached.
bool StoreBrowseState::sourcesAnswered() const {
  for (const auto& [id, report] : providers) {
    if (report.failure && report.reached) return true;
  }
  return false;
}

// Being offline is excluded, so the two states are never true together.
bool StoreBrowseState::partial() const { return !failedProviders().empty() && !offline(); }

bool StoreBrowseState::noResults() const { return load == StoreLoad::ready && items.empty() && !offline(); }

std::vector<store::StoreProviderReport> StoreBrowseState::failedProviders() const {
  std::vector<store::StoreProviderReport> failed;
  for (const auto& [id, report] : providers) {
    if (report.failure) failed.push_back(report);
  }
  return failed;
}

QString StoreBrowseState::errorText() const { return text::errorText(error); }

// Keeps the order and the first copy of each key, also within the incoming items: a, b followed by
// b, c, c gives a, b, c. This matters when a later page repeats an item already listed.
std::vector<StoreItem> appendNew(std::vector<StoreItem> current, const std::vector<StoreItem>& incoming) {
  QSet<QString> seen;
  for (const StoreItem& item : current) seen.insert(item.key());
  for (const StoreItem& item : incoming) {
    if (seen.contains(item.key())) continue;
    seen.insert(item.key());
    current.push_back(item);
  }
  return current;
}

StoreBrowseController::StoreBrowseController(std::shared_ptr<StoreCatalog> catalog, StoreControllerConfig config,
                                             std::shared_ptr<clock::Clock> clock)
    : Notifier(StoreBrowseState{}), catalog_(std::move(catalog)), config_(config), debounce_(clock->createTimer()) {
  const auto run = liveness_.run();
  // The first load waits for the event loop, so it does not run inside the constructor.
  QTimer::singleShot(0, this, [this, run] {
    if (!run.ended()) start(false);
  });
}

StoreBrowseController::~StoreBrowseController() {
  // Ended first, so a load still waiting on the catalogue sees it on resuming and returns without
  // touching the controller.
  liveness_.end();
  debounce_->stop();
}

void StoreBrowseController::cancelDebounce() { debounce_->stop(); }

void StoreBrowseController::setSearch(QString text) {
  StoreBrowseState next = state();
  // The typed text is published at once, while the query keeps its old text until the search is
  // applied.
  next.searchText = text;
  setState(std::move(next));
  cancelDebounce();
  // Clearing the box skips the delay and drops the text from the query immediately.
  if (text.trimmed().isEmpty()) {
    apply(state().query.withText(QString()));
    return;
  }
  // The query is read when the timer fires, not when it is set, so a filter changed during the
  // delay is kept.
  debounce_->start(config_.searchDebounce, [this, text] { apply(state().query.withText(text)); });
}

void StoreBrowseController::submitSearch() {
  // Without this the pending timer would fire later and apply its text again, possibly over a
  // newer query.
  cancelDebounce();
  apply(state().query.withText(state().searchText));
}

void StoreBrowseController::setSort(catalog::CatalogSort sort) {
  apply(state().query.withFilters(state().query.filters().copyWith({.language = {}, .genre = {}, .duration = {}, .sort = sort})));
}

void StoreBrowseController::setGenre(std::optional<catalog::LibraryGenre> genre) {
  // An empty optional in this call means keep the current value, as for the other filters here, so
  // removing the genre needs its own flag.
  apply(state().query.withFilters(state().query.filters().copyWith({.language = {}, .genre = genre, .duration = {}, .sort = {}, .clearGenre = !genre})));
}

void StoreBrowseController::setLanguage(std::optional<catalog::LibraryLanguage> language) {
  apply(state().query.withFilters(
      state().query.filters().copyWith({.language = language, .genre = {}, .duration = {}, .sort = {}, .clearLanguage = !language})));
}

void StoreBrowseController::setLength(store::StoreLength length) { apply(state().query.withLength(length)); }

void StoreBrowseController::setProvider(store::StoreProviderFilter provider) {
  apply(state().query.withProvider(provider));
}

void StoreBrowseController::openQuery(const StoreQuery& first) {
  cancelDebounce();
  StoreBrowseState next = state();
  next.searchText = first.text();
  setState(std::move(next));
  apply(first);
}

void StoreBrowseController::resetQuery() {
  cancelDebounce();
  StoreBrowseState next = state();
  next.searchText = QString();
  setState(std::move(next));
  apply(StoreQuery());
}

// The sort order and the search text survive; genre, language, duration and length go back to
// their defaults.
void StoreBrowseController::clearFilters() {
  catalog::CatalogFilters kept;
  kept.sort = state().query.filters().sort;
  apply(state().query.withFilters(kept).withLength(store::StoreLength::any));
}

QCoro::Task<void> StoreBrowseController::retry() {
  auto loading = load(false);
  co_await std::move(loading);
}

QCoro::Task<void> StoreBrowseController::loadMore() {
  const StoreBrowseState& s = state();
  // Starting a next page during a refresh would raise the generation and discard the refresh's
  // result, so it is refused, as is a second next-page load.
  if (!s.hasMore || s.loadingMore || s.refreshing || s.load != StoreLoad::ready) co_return;
  auto loading = load(true);
  co_await std::move(loading);
}

void StoreBrowseController::apply(StoreQuery query) {
  // An unchanged query starts no load; loading the same query again is what retry is for.
  if (query == state().query) return;
  StoreBrowseState next = state();
  next.query = std::move(query);
  // The new query and its load are published together: until its first page
  // arrives, the items on screen are still the old query's.
  next.refreshing = true;
  next.loadingMore = false;
  setState(std::move(next));
  start(false);
}

void StoreBrowseController::start(bool nextPage) { diagnostics::runDetached(load(nextPage)); }

QCoro::Task<void> StoreBrowseController::load(bool nextPage) {
  const auto run = liveness_.run();
  // Taking a new number makes every earlier load stale: its result or error is dropped when it
  // resumes.
  const int generation = ++generation_;
  // Copied because the state's query may change during the waits, and all pages of one load must
  // belong to the same query.
  const StoreQuery query = state().query;
  int pageNumber = nextPage ? state().page + 1 : 1;
  // The liveness test comes first, so the generation member is not read once the controller is
  // gone.
  auto current = [&] { return !run.ended() && generation == generation_; };

  StoreBrowseState starting = state();
  if (nextPage) {
    starting.loadingMore = true;
  } else {
    starting.refreshing = true;
    starting.loadingMore = false;
  }
  starting.loadMoreFailed = false;
  setState(std::move(starting));

  std::exception_ptr failure;
  try {
    // The local pointer keeps the catalogue alive during the waits even if the controller is
    // destroyed.
    const std::shared_ptr<StoreCatalog> catalog = catalog_;
    auto fetching = catalog->page(query, pageNumber);
    StoreResultPage last = co_await std::move(fetching);
    if (!current()) co_return;
    std::vector<StoreItem> items = nextPage ? appendNew(state().items, last.items) : last.items;
    int hidden = (nextPage ? state().hidden : 0) + last.hidden;
    // With a length filter a page can come back short, so more pages are fetched until the target
    // count, the last page or the limit on extra pages is reached. If page 1 needs two extras, the
    // stored page becomes 3 and the next load asks for page 4.
    for (int extra = 0; query.length() != store::StoreLength::any && int(items.size()) < kTopUpTarget &&
                        last.hasMore && extra < kTopUpPages;
         ++extra) {
      auto more = catalog->page(query, ++pageNumber);
      last = co_await std::move(more);
      if (!current()) co_return;
      items = appendNew(std::move(items), last.items);
      hidden += last.hidden;
    }
    // Read afresh after the waits, so search text typed in the meantime is not overwritten.
    StoreBrowseState done = state();
    done.load = StoreLoad::ready;
    done.refreshing = false;
    done.loadingMore = false;
    done.items = std::move(items);
    done.page = pageNumber;
    done.hasMore = last.hasMore;
    done.providers = last.providers;
    done.freshness = last.freshness;
    done.fetchedAt = last.fetchedAt;
    done.totalApproximate = last.totalApproximate;
    // A next page without a total keeps the one already known; a first page without one clears it,
    // since the old total may belong to another query.
    if (const std::optional<qint64> total = last.total()) {
      done.total = total;
    } else if (!nextPage) {
      done.total.reset();
    }
    done.hidden = hidden;
    done.error = nullptr;
    setState(std::move(done));
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!current()) co_return;
  StoreBrowseState failed = state();
  failed.refreshing = false;
  failed.loadingMore = false;
  failed.error = failure;
  // Once something has loaded, a failure keeps the items and the ready state, and only a next-page
  // failure sets its flag. The stored page has not moved, so trying again asks for the same page.
  // A failure before any success shows the error state.
  if (nextPage || failed.load == StoreLoad::ready) {
    failed.loadMoreFailed = nextPage;
  } else {
    failed.load = StoreLoad::error;
  }
  setState(std::move(failed));
}

const services::NotifierProvider<StoreBrowseController> storeBrowseControllerProvider{
    "storeBrowseControllerProvider", [](services::Ref& ref) {
      return std::make_shared<StoreBrowseController>(ref.watch(storeCatalogProvider),
                                                     ref.read(storeControllerConfigProvider),
                                                     ref.read(storeClockProvider));
    }};

}  // namespace vn::desktopstore

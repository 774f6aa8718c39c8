// The library controller's reload and query changes.
#include "desktop/data/library/library_controller.h"

namespace vn::desktoplibrary {

namespace {

constexpr int kPageSize = LibraryListState::kPageSize;

bool sameTerms(const LibraryQuery& a, const LibraryQuery& b) {
  return searchTerms(a.search).join(QLatin1Char(' ')).compare(searchTerms(b.search).join(QLatin1Char(' ')),
                                                              Qt::CaseInsensitive) == 0;
}

}  // namespace

LibraryController::LibraryController(std::shared_ptr<LibraryBrowser> browser, std::chrono::milliseconds reloadDelay)
    : Notifier(LibraryListState{}), browser_(std::move(browser)) {
  reloadTimer_.setSingleShot(true);
  reloadTimer_.setInterval(reloadDelay);
  connect(&reloadTimer_, &QTimer::timeout, this, [this] { reload(); });
  connect(browser_.get(), &LibraryBrowser::changes, this, [this] { reloadTimer_.start(); });
  reload();
}

LibraryController::~LibraryController() { *alive_ = false; }

void LibraryController::dispose() {
  *alive_ = false;
  reloadTimer_.stop();
  disconnect(browser_.get(), nullptr, this, nullptr);
}

void LibraryController::applyQuery(const LibraryQuery& query) {
  if (!*alive_) return;
  LibraryListState::Changes changes;
  changes.query = query;
  if (query.filter != state().query.filter || !sameTerms(query, state().query)) changes.selection = QStringList{};
  setState(state().copyWith(changes));
  reload(true);
}

QCoro::Task<void> LibraryController::reload(bool resetPages) {
  if (!*alive_) co_return;
  const int generation = ++generation_;
  const std::shared_ptr<bool> alive = alive_;
  const std::shared_ptr<LibraryBrowser> browser = browser_;
  const LibraryQuery query = state().query;
  if (resetPages || state().load != LibraryLoad::ready) {
    LibraryListState::Changes refreshing;
    refreshing.refreshing = true;
    setState(state().copyWith(refreshing));
  }
  std::vector<int> loaded;
  if (!resetPages) {
    for (const auto& [number, entries] : state().pages) {
      if (number != 0) loaded.push_back(number);
    }
  }
  std::exception_ptr failure;
  try {
    const LibraryCounts counts = co_await browser->counts(query);
    const LibrarySections sections = co_await browser->sections(query);
    const LibraryPage first = co_await browser->page(query, kPageSize, 0);
    LibraryPages pages;
    pages[0] = first.entries;
    for (const int number : loaded) {
      // Pages beyond the new total are dropped.
      if (number * kPageSize >= first.total) continue;
      const int offset = number * kPageSize;
      const LibraryPage more = co_await browser->page(query, kPageSize, offset);
      pages[number] = more.entries;
    }
    if (!*alive || generation != generation_) co_return;
    const LibraryListState& now = state();
    LibraryListState::Changes result;
    result.refreshing = false;
    result.clearError = true;
    const bool unchanged = now.load == LibraryLoad::ready && now.total == first.total && now.counts == counts &&
                           now.sections == sections && now.pages == pages;
    if (!unchanged) {
      result.load = LibraryLoad::ready;
      result.total = first.total;
      result.pages = pages;
      result.counts = counts;
      result.sections = sections;
    }
    setState(now.copyWith(result));
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  // Published outside the handler.
  if (!*alive || generation != generation_) co_return;
  LibraryListState::Changes failed;
  failed.load = state().load == LibraryLoad::ready ? LibraryLoad::ready : LibraryLoad::error;
  failed.refreshing = false;
  failed.error = failure;
  setState(state().copyWith(failed));
}

}  // namespace vn::desktoplibrary

// The library controller's reload and query changes.
#include "desktop/data/library/library_controller.h"

#include "desktop/data/library/file_relinker.h"
#include "desktop/data/library/library_bulk_actions.h"
#include "shared/core/diagnostics/ignored_failure.h"

#include <algorithm>
#include <stdexcept>

namespace vn::desktoplibrary {

namespace {

// Turns user input and browser changes into new list states. Edits to the query and bursts of
// changes end in reload, which raises `generation_`. Page loads, select-all and older reloads
// compare the generation they started with and drop their answer when it has moved on. Coroutines
// that use the controller after an await take a liveness run beforehand and check it first,
// because the controller may have been disposed of or destroyed meanwhile. Bulk actions and
// relinking finish with a reload of their own.
constexpr int kPageSize = LibraryListState::kPageSize;

// Compares the terms searchTerms yields, ignoring case, so an edit that leaves them the same does
// not cost the user the selection in applyQuery.
bool sameTerms(const LibraryQuery& a, const LibraryQuery& b) {
  return searchTerms(a.search).join(QLatin1Char(' ')).compare(searchTerms(b.search).join(QLatin1Char(' ')),
                                                              Qt::CaseInsensitive) == 0;
}

}  // namespace

LibraryController::LibraryController(std::shared_ptr<LibraryBrowser> browser, std::chrono::milliseconds reloadDelay,
                                     std::chrono::milliseconds searchDebounce, std::chrono::milliseconds reloadAtMost)
    : Notifier(LibraryListState{}), browser_(std::move(browser)) {
  reloadTimer_.setSingleShot(true);
  reloadTimer_.setInterval(reloadDelay);
  reloadDeadline_.setSingleShot(true);
  // The deadline is never shorter than the quiet time: a delay of 1500 ms with a `reloadAtMost` of
  // 1000 ms gives 1500 ms.
  reloadDeadline_.setInterval(std::max(reloadAtMost, reloadDelay));
  // Whichever timer fires first stops the other, so one burst of changes leads to one reload, not
  // two.
  const auto due = [this] {
    reloadTimer_.stop();
    reloadDeadline_.stop();
    reload();
  };
  connect(&reloadTimer_, &QTimer::timeout, this, due);
  connect(&reloadDeadline_, &QTimer::timeout, this, due);
  searchTimer_.setSingleShot(true);
  searchTimer_.setInterval(searchDebounce);
  // Builds on the query current when the timer fires, so a filter or sort chosen during the quiet
  // time is kept.
  connect(&searchTimer_, &QTimer::timeout, this,
          [this] { applyQuery(state().query.copyWith({.search = pendingSearch_})); });
  connect(browser_.get(), &LibraryBrowser::changes, this, [this] {
    reloadTimer_.start();
    // Only the quiet timer restarts with each change. With a delay of 200 ms, a deadline of 1000
    // ms and a change every 100 ms, the quiet timer never runs out and the deadline reloads 1000
    // ms after the first change.
    if (!reloadDeadline_.isActive()) reloadDeadline_.start();
  });
  // Comes last because a QCoro task runs at once up to its first suspension, so the timers and
  // connections must be in place by then.
  start();
}

QCoro::Task<void> LibraryController::start() {
  const auto run = liveness_.run();
  // This copy keeps the browser alive across the awaits even if the controller and its own pointer
  // go away. Other coroutines here do the same.
  const std::shared_ptr<LibraryBrowser> browser = browser_;
  co_await reload();
  if (run.ended()) co_return;
  try {
    co_await browser->refreshFileHealth();
  } catch (...) {
    // A failed scan leaves the flags as they were; the next targeted check
    // or scan tries again.
    diagnostics::ignoreFailure("library.fileHealth");
  }
}

// Coroutines still suspended find their run ended when they resume and return before they touch
// the destroyed members.
LibraryController::~LibraryController() { liveness_.end(); }

// Ends the runs, then cuts the sources of new work: the three timers and the browser's signal.
// Public methods called later return early or publish nothing.
void LibraryController::dispose() {
  liveness_.end();
  reloadTimer_.stop();
  reloadDeadline_.stop();
  searchTimer_.stop();
  disconnect(browser_.get(), nullptr, this, nullptr);
}

void LibraryController::applyQuery(const LibraryQuery& query) {
  if (liveness_.ended() || query == state().query) return;
  LibraryListState::Changes changes;
  changes.query = query;
  // A change of sort alone keeps the selection, since the same books still match.
  if (query.filter != state().query.filter || !sameTerms(query, state().query)) changes.selection = QStringList{};
  setState(state().copyWith(changes));
  // Follows setState because reload reads the query from the state. Pages are reset because their
  // offsets belong to the old query's order.
  reload(true);
}

void LibraryController::setFilter(LibraryFilter filter) { applyQuery(state().query.copyWith({.filter = filter})); }

void LibraryController::setSort(LibrarySort sort, std::optional<bool> descending) {
  const LibraryQuery& now = state().query;
  if (descending) {
    applyQuery(now.copyWith({.sort = sort, .descending = descending}));
  } else if (sort == now.sort) {
    // Negates the direction in effect rather than the query's stored `descending` value.
    applyQuery(now.copyWith({.descending = !now.effectiveDescending()}));
  } else {
    applyQuery(now.withSort(sort));
  }
}

void LibraryController::setSearch(const QString& text) {
  if (liveness_.ended()) return;
  // `searchText` follows each keystroke, while the query's own `search` changes only through
  // applyQuery.
  setState(state().copyWith({.searchText = text}));
  // Stopped in both cases: otherwise clearing the box could be undone when the timer of an earlier
  // keystroke fires.
  searchTimer_.stop();
  if (!text.trimmed().isEmpty()) {
    pendingSearch_ = text;
    searchTimer_.start();
  } else {
    applyQuery(state().query.copyWith({.search = QString()}));
  }
}

void LibraryController::select(const QStringList& ids) {
  if (liveness_.ended()) return;
  QStringList next = state().selection;
  for (const QString& id : ids) {
    if (!next.contains(id)) next << id;
  }
  // Publishes nothing when every id was already selected.
  if (next != state().selection) setState(state().copyWith({.selection = next}));
}

void LibraryController::toggleSelected(const QString& id) {
  if (liveness_.ended()) return;
  QStringList next = state().selection;
  // removeOne returns false when the id was not in the list, and that is the case in which it has
  // to be added.
  if (!next.removeOne(id)) next << id;
  setState(state().copyWith({.selection = next}));
}

void LibraryController::clearSelection() {
  if (liveness_.ended() || state().selection.isEmpty()) return;
  setState(state().copyWith({.selection = QStringList{}}));
}

QCoro::Task<void> LibraryController::ensureLoaded(int index) {
  if (liveness_.ended() || index < 0 || index >= state().total) co_return;
  const int number = index / kPageSize;
  // The order matters: the page is marked as in flight only when it is not loaded yet, and a
  // failed insert means another call is already fetching it.
  if (state().pages.contains(number) || !inFlight_.insert(number).second) co_return;
  const int generation = generation_;
  const auto run = liveness_.run();
  const std::shared_ptr<LibraryBrowser> browser = browser_;
  const LibraryQuery query = state().query;
  std::exception_ptr failure;
  std::optional<LibraryPage> answer;
  try {
    // With a page size of 50, index 120 lies on page 2, which starts at offset 100.
    const int offset = number * kPageSize;
    answer = co_await browser->page(query, kPageSize, offset);
  } catch (...) {
    failure = std::current_exception();
  }
  if (run.ended()) co_return;
  // Released before the generation check, so a page whose answer is dropped can be requested
  // again. The liveness check stays ahead of it because `inFlight_` is a member.
  inFlight_.erase(number);
  if (generation != generation_) co_return;
  if (failure) {
    setState(state().copyWith({.error = failure}));
    co_return;
  }
  LibraryPages pages = state().pages;
  pages[number] = answer->entries;
  setState(state().copyWith({.total = answer->total, .pages = std::move(pages)}));
}

QCoro::Task<void> LibraryController::ensureRange(int from, int to) {
  const auto run = liveness_.run();
  // With a page size of 50, the range 40 to 120 covers pages 0, 1 and 2. Each is requested through
  // its first index, and ensureLoaded skips those already loaded or past the end.
  for (int number = std::max(from, 0) / kPageSize; number <= to / kPageSize; ++number) {
    if (run.ended()) co_return;
    co_await ensureLoaded(number * kPageSize);
  }
}

QCoro::Task<std::optional<int>> LibraryController::jumpToSection(QString key) {
  std::optional<int> first;
  for (const LibrarySection& section : state().sections.sections) {
    if (section.key == key) {
      first = section.start;
      break;
    }
  }
  if (!first) co_return std::nullopt;
  // Copied out before the await, since a reload may replace the sections meanwhile.
  const int index = *first;
  co_await ensureLoaded(index);
  co_return index;
}

QCoro::Task<void> LibraryController::selectRange(int a, int b) {
  const int lo = std::min(a, b);
  const int hi = std::max(a, b);
  const auto run = liveness_.run();
  co_await ensureRange(lo, hi);
  if (run.ended()) co_return;
  QStringList ids;
  for (int index = lo; index <= hi; ++index) {
    // Indexes without a loaded entry are skipped, for instance those whose page failed to load or
    // that lie past the end.
    if (const LibraryEntry* entry = state().entryAt(index)) ids << entry->book.id;
  }
  select(ids);
}

QCoro::Task<void> LibraryController::selectAllMatching() {
  if (liveness_.ended()) co_return;
  const int generation = generation_;
  const auto run = liveness_.run();
  const std::shared_ptr<LibraryBrowser> browser = browser_;
  const LibraryQuery query = state().query;
  // Asks the browser for ids instead of reading the pages, because most matching books may not be
  // loaded.
  QCoro::Task<QStringList> asking = browser->ids(query);
  const QStringList ids = co_await std::move(asking);
  // After a reload the ids may answer a query no longer shown, so they are dropped rather than
  // selected.
  if (run.ended() || generation != generation_) co_return;
  select(ids);
}

void LibraryController::setBulkActions(BulkActionsSource source) { bulkActions_ = std::move(source); }

std::shared_ptr<LibraryBulkActions> LibraryController::bulkActions() const {
  std::shared_ptr<LibraryBulkActions> actions = bulkActions_ ? bulkActions_() : nullptr;
  // Covers both a source that was never set and one that returns null.
  if (!actions) throw std::logic_error("library: no bulk actions");
  return actions;
}

QCoro::Task<DeletePreview> LibraryController::previewDeleteSelected() {
  // Held in the frame so the actions object outlives the await. No member is used afterwards, so
  // no liveness run is needed.
  const std::shared_ptr<LibraryBulkActions> actions = bulkActions();
  const QStringList ids = state().selection;
  QCoro::Task<DeletePreview> preview = actions->previewDelete(ids);
  DeletePreview answer = co_await std::move(preview);
  co_return answer;
}

namespace {

// A plain function that hands back the action's own task. The caller must keep `actions` alive
// until that task is done, which bulk does with its shared pointer. delete_ leaves the switch for
// the last return, the only one that uses `recycle`.
QCoro::Task<BulkResult> callFor(LibraryBulkActions& actions, BulkAction action, QStringList ids, bool recycle) {
  switch (action) {
    case BulkAction::transcribe: return actions.transcribe(std::move(ids));
    case BulkAction::retranscribe: return actions.retranscribe(std::move(ids));
    case BulkAction::markFinished: return actions.markFinished(std::move(ids));
    case BulkAction::markUnfinished: return actions.markUnfinished(std::move(ids));
    case BulkAction::delete_: break;
  }
  return actions.deleteBooks(std::move(ids), recycle);
}

}  // namespace

QCoro::Task<BulkResult> LibraryController::bulk(BulkAction action, bool recycle) {
  // Nothing is awaited between this check and setting `busy` below, so a second call on the same
  // thread cannot slip in between.
  if (liveness_.ended() || state().busy || state().selection.isEmpty()) co_return BulkResult{action, {}};
  const auto run = liveness_.run();
  const QStringList ids = state().selection;
  setState(state().copyWith({.busy = action, .clearLastBulk = true}));
  std::exception_ptr failure;
  BulkResult result{action, {}};
  try {
    // Fetched inside the try so that missing bulk actions also clear `busy`, which is already set
    // at this point.
    const std::shared_ptr<LibraryBulkActions> actions = bulkActions();
    QCoro::Task<BulkResult> running = callFor(*actions, action, ids, recycle);
    result = co_await std::move(running);
  } catch (...) {
    failure = std::current_exception();
  }
  // A thrown failure clears `busy` and goes on to the caller, with no report and no reload.
  // Failures of single books arrive in the result instead.
  if (failure) {
    if (!run.ended()) setState(state().copyWith({.clearBusy = true}));
    std::rethrow_exception(failure);
  }
  if (run.ended()) co_return result;
  // Deleted books leave the selection; every other action keeps it.
  QStringList selection = state().selection;
  // Works on the selection as it is now, which the user may have changed while the action ran.
  // With a, b and c selected and b not deleted, b stays selected.
  if (action == BulkAction::delete_) {
    for (const QString& id : result.doneIds()) selection.removeAll(id);
  }
  // One publish, so no listener sees the report while the action still counts as busy. The reload
  // comes after it and does not hold up the next bulk action.
  setState(state().copyWith({.selection = selection, .lastBulk = result, .clearBusy = true}));
  co_await reload();
  co_return result;
}

QCoro::Task<BulkResult> LibraryController::deleteSelected(bool recycle) { return bulk(BulkAction::delete_, recycle); }
QCoro::Task<BulkResult> LibraryController::transcribeSelected() { return bulk(BulkAction::transcribe); }
QCoro::Task<BulkResult> LibraryController::retranscribeSelected() { return bulk(BulkAction::retranscribe); }
QCoro::Task<BulkResult> LibraryController::markSelectedFinished() { return bulk(BulkAction::markFinished); }
QCoro::Task<BulkResult> LibraryController::markSelectedUnfinished() { return bulk(BulkAction::markUnfinished); }

void LibraryController::dismissBulkReport() {
  if (liveness_.ended() || !state().lastBulk) return;
  setState(state().copyWith({.clearLastBulk = true}));
}

void LibraryController::setFileRelinker(RelinkerSource source) { relinker_ = std::move(source); }

QCoro::Task<LocateReport> LibraryController::locateNow(QString folder, std::optional<QStringList> bookIds) {
  std::shared_ptr<FileRelinker> relinker = relinker_ ? relinker_() : nullptr;
  if (!relinker) throw std::logic_error("library: no file relinker");
  const auto run = liveness_.run();
  const std::shared_ptr<LibraryBrowser> browser = browser_;
  QStringList ids;
  // An empty list is not the same as none: it searches for no book, while none asks for every book
  // with missing files.
  if (bookIds) {
    ids = *bookIds;
  } else {
    // Built from scratch rather than from the current query, so the search and filter on screen do
    // not narrow the books looked for.
    const LibraryQuery missing{.search = QString(), .filter = LibraryFilter::missingFile,
                               .sort = LibrarySort::recentActivity};
    QCoro::Task<QStringList> asking = browser->ids(missing);
    ids = co_await std::move(asking);
  }
  // A timeout thrown here reaches the caller before any row has been written.
  QCoro::Task<std::vector<RelocationMatch>> finding = relinker->findForBooks(ids, folder);
  const std::vector<RelocationMatch> matches = co_await std::move(finding);
  LocateReport report;
  for (const RelocationMatch& match : matches) (match.confirmed ? report.relinked : report.nameOnly).push_back(match);
  QCoro::Task<void> applying = relinker->apply(report.relinked);
  co_await std::move(applying);
  // The writes go through even if the controller was disposed of meanwhile. Only the reload is
  // skipped, and the report is still returned.
  if (!run.ended()) co_await reload();
  co_return report;
}

QCoro::Task<void> LibraryController::reload(bool resetPages) {
  if (liveness_.ended()) co_return;
  // Makes every earlier reload, page load and select-all stale from this moment, before anything
  // is fetched.
  const int generation = ++generation_;
  const auto run = liveness_.run();
  const std::shared_ptr<LibraryBrowser> browser = browser_;
  const LibraryQuery query = state().query;
  // A background reload of a ready list does not show as refreshing, so frequent changes do not
  // make the screen flicker.
  if (resetPages || state().load != LibraryLoad::ready) {
    LibraryListState::Changes refreshing;
    refreshing.refreshing = true;
    setState(state().copyWith(refreshing));
  }
  std::vector<int> loaded;
  if (!resetPages) {
    for (const auto& [number, entries] : state().pages) {
      // Page 0 is left out because the snapshot below already brings it.
      if (number != 0) loaded.push_back(number);
    }
  }
  std::exception_ptr failure;
  try {
    const LibrarySnapshot taken = co_await browser->snapshot(query, kPageSize);
    const LibraryCounts& counts = taken.counts;
    const LibrarySections& sections = taken.sections;
    const LibraryPage& first = taken.first;
    LibraryPages pages;
    pages[0] = first.entries;
    for (const int number : loaded) {
      // Pages beyond the new total are dropped.
      if (number * kPageSize >= first.total) continue;
      const int offset = number * kPageSize;
      const LibraryPage more = co_await browser->page(query, kPageSize, offset);
      pages[number] = more.entries;
    }
    // Everything is gathered in locals first, so a reload that was overtaken leaves the state
    // untouched.
    if (run.ended() || generation != generation_) co_return;
    const LibraryListState& now = state();
    LibraryListState::Changes result;
    result.refreshing = false;
    result.clearError = true;
    // When nothing visible differs, only the refreshing flag and an old error are cleared, and the
    // published pages are not replaced.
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
  if (run.ended() || generation != generation_) co_return;
  LibraryListState::Changes failed;
  // A list that was ready stays ready with its old pages and carries the error beside them. Only a
  // list that never loaded turns to the error state.
  failed.load = state().load == LibraryLoad::ready ? LibraryLoad::ready : LibraryLoad::error;
  failed.refreshing = false;
  failed.error = failure;
  setState(state().copyWith(failed));
}

}  // namespace vn::desktoplibrary

// LibraryController: holds the library screen's list state and keeps it
// current. A reload refetches counts, sections and every loaded page and
// publishes only when something visible changed; only the newest reload
// publishes, so a slow one never overwrites a newer result.
#pragma once

#include "desktop/data/library/library_environment.h"
#include "shared/core/services/registry.h"
#include "shared/core/util/async/liveness.h"

#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace vn::desktoplibrary {

class FileRelinker;
class LibraryBulkActions;

class LibraryController : public services::Notifier<LibraryListState> {
 public:
  // The reload after the last change the browser reported.
  static constexpr std::chrono::milliseconds kReloadDelay = LibraryControllerConfig{}.reloadDelay;
  // The quiet time after the last keystroke before a search is applied.
  static constexpr std::chrono::milliseconds kSearchDebounce = LibraryControllerConfig{}.searchDebounce;
  // The longest a stream of changes holds a reload back: an import adding
  // book after book shows them as they come, not when it has ended.
  static constexpr std::chrono::milliseconds kReloadAtMost{1000};

  // Starts the first reload at once, and one full file-health scan after it.
  // A change reloads after the quiet time with no further change, or at the
  // latest `reloadAtMost` after the first change still waiting.
  explicit LibraryController(std::shared_ptr<LibraryBrowser> browser,
                             std::chrono::milliseconds reloadDelay = kReloadDelay,
                             std::chrono::milliseconds searchDebounce = kSearchDebounce,
                             std::chrono::milliseconds reloadAtMost = kReloadAtMost);
  ~LibraryController() override;

  // Loads the page holding `index` unless it is out of range, loaded or
  // already loading. An answer that arrives after a reload started is
  // dropped; a failure sets the error and frees the page for a retry.
  QCoro::Task<void> ensureLoaded(int index);
  // Loads the pages from the one holding `from` to the one holding `to`,
  // one after another.
  QCoro::Task<void> ensureRange(int from, int to);
  // The first index of the section with that key, once its page is loaded;
  // none for an unknown key.
  QCoro::Task<std::optional<int>> jumpToSection(QString key);

  void setFilter(LibraryFilter filter);
  // Without a direction: the same sort flips, another starts in its default.
  void setSort(LibrarySort sort, std::optional<bool> descending = std::nullopt);
  // Shows the text at once; applies it after the quiet time, or at once when
  // it is blank.
  void setSearch(const QString& text);

  // Appends the ids not selected yet, in the given order.
  void select(const QStringList& ids);
  void toggleSelected(const QString& id);
  void clearSelection();
  // Selects the loaded entries from the smaller to the larger index, after
  // loading their pages.
  QCoro::Task<void> selectRange(int a, int b);
  // Adds every book matching the query, unless a reload started meanwhile.
  QCoro::Task<void> selectAllMatching();

  // Loads page 0 and, unless `resetPages`, every page already loaded that
  // still lies below the new total. A failure keeps the old data and sets
  // the error (and `error` as the load state unless it was ready).
  QCoro::Task<void> reload(bool resetPages = false);
  // Where bulk actions are read from at each call.
  using BulkActionsSource = std::function<std::shared_ptr<LibraryBulkActions>()>;
  void setBulkActions(BulkActionsSource source);

  // What deleting the selection would do; runs beside any bulk action.
  QCoro::Task<DeletePreview> previewDeleteSelected();
  // One bulk action at a time over the selection: while one runs, or with
  // nothing selected, an empty result and no change. Deleted books leave the
  // selection; other actions keep it.
  QCoro::Task<BulkResult> deleteSelected(bool recycle);
  QCoro::Task<BulkResult> transcribeSelected();
  QCoro::Task<BulkResult> retranscribeSelected();
  QCoro::Task<BulkResult> markSelectedFinished();
  QCoro::Task<BulkResult> markSelectedUnfinished();
  void dismissBulkReport();

  // Where the file relinker is read from at each call.
  using RelinkerSource = std::function<std::shared_ptr<FileRelinker>()>;
  void setFileRelinker(RelinkerSource source);
  // Looks for the missing files of these books (without ids: of every book
  // the missing-files filter shows) in the folder, applies the matches whose
  // size agrees, reloads the list and reports; name-only matches wait for
  // the user.
  QCoro::Task<LocateReport> locateFolder(QString folder, std::optional<QStringList> bookIds = std::nullopt) {
    return locateNow(std::move(folder), std::move(bookIds));
  }

  // Unless the query equals the current one: publishes it (keeping the
  // selection only when the filter and search terms are unchanged) and
  // reloads from page 0.
  void applyQuery(const LibraryQuery& query);
  // Nothing is published after this.
  void dispose();

 private:
  QCoro::Task<void> start();
  // Takes its optional list moved in, never converted in the call: GCC 12
  // destroys a converted temporary twice in a coroutine's frame.
  QCoro::Task<LocateReport> locateNow(QString folder, std::optional<QStringList> bookIds);
  // `recycle` is the delete's.
  QCoro::Task<BulkResult> bulk(BulkAction action, bool recycle = false);
  std::shared_ptr<LibraryBulkActions> bulkActions() const;

  std::shared_ptr<LibraryBrowser> browser_;
  BulkActionsSource bulkActions_;
  RelinkerSource relinker_;
  async::Liveness liveness_;
  int generation_ = 0;
  std::set<int> inFlight_;
  QString pendingSearch_;
  QTimer reloadTimer_;
  // Started by the first change after a reload: fires the reload even while
  // changes keep restarting the quiet time.
  QTimer reloadDeadline_;
  QTimer searchTimer_;
};

}  // namespace vn::desktoplibrary

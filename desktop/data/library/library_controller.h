// LibraryController: holds the library screen's list state and keeps it
// current. A reload refetches counts, sections and every loaded page and
// publishes only when something visible changed; only the newest reload
// publishes, so a slow one never overwrites a newer result.
#pragma once

#include "desktop/data/library/library_environment.h"
#include "shared/core/services/registry.h"

#include <QTimer>

#include <chrono>
#include <memory>

namespace vn::desktoplibrary {

class LibraryController : public services::Notifier<LibraryListState> {
 public:
  // The reload after the last change the browser reported.
  static constexpr std::chrono::milliseconds kReloadDelay{300};

  // Starts the first reload at once.
  explicit LibraryController(std::shared_ptr<LibraryBrowser> browser,
                             std::chrono::milliseconds reloadDelay = kReloadDelay);
  ~LibraryController() override;

  // Loads page 0 and, unless `resetPages`, every page already loaded that
  // still lies below the new total. A failure keeps the old data and sets
  // the error (and `error` as the load state unless it was ready).
  QCoro::Task<void> reload(bool resetPages = false);
  // Publishes the query (keeping the selection only when the filter and
  // search terms are unchanged) and reloads from page 0.
  void applyQuery(const LibraryQuery& query);
  // Nothing is published after this.
  void dispose();

 private:
  std::shared_ptr<LibraryBrowser> browser_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  int generation_ = 0;
  QTimer reloadTimer_;
};

}  // namespace vn::desktoplibrary

// The Discover destination: the title with the downloads button, the search
// field with the source, language and length menus, the genre tabs, and the
// list of the current query (or the offline block); an open catalogue book
// lies over it while the list keeps its place underneath.
#pragma once

#include "desktop/data/store/store_browse.h"
#include "desktop/features/discover/discover_state.h"
#include "desktop/state/navigation.h"
#include "shared/core/services/registry.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace vn::kit {
class VnIconButton;
class VnScrollPage;
class VnSearchField;
}  // namespace vn::kit

namespace vn::discover {

class CategoryTab;
class DiscoverBookPage;
class DiscoverFront;
class DiscoverMenuButton;
class DownloadedRow;
struct ResultsGrid;

class DiscoverPage final : public QWidget {
 public:
  static constexpr int kLoadMoreWithin = 800;
  static constexpr int kCompactBelow = 1000;

  explicit DiscoverPage(services::Registry& registry, QWidget* parent = nullptr);
  ~DiscoverPage() override;

  QLineEdit* searchEdit() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::shared_ptr<desktopstore::StoreBrowseController> controller() const;
  void showState(const desktopstore::StoreBrowseState& state);
  void rebuildFilters(const desktopstore::StoreBrowseState& state);
  void rebuildGenres(const desktopstore::StoreBrowseState& state);
  // One line when the field keeps 280 px beside the menus, else two.
  void layoutFilters();
  void syncSearchTrailing();
  void rebuildResults(const desktopstore::StoreBrowseState& state);
  struct ResultsLook;
  QWidget* resultsHeading(const desktopstore::StoreBrowseState& state, const ResultsLook& look);
  void addPartialNotice(const desktopstore::StoreBrowseState& state);
  void addResultsBody(const desktopstore::StoreBrowseState& state, const ResultsLook& look, const QStringList& keys,
                      int columns);
  void addResultsSkeleton(const ResultsGrid& layout, qreal card);
  void addNoResults(const desktopstore::StoreBrowseState& state);
  void addResultsGrid(const desktopstore::StoreBrowseState& state, const ResultsLook& look, const QStringList& keys,
                      int columns);
  void addLoadingMore(const ResultsGrid& layout, qreal card);
  void addLoadMoreFailed();
  QWidget* grid(const desktopstore::StoreBrowseState& state, QWidget* parent);
  void showOpen(const std::optional<DiscoverOpen>& open);
  // A wide window gives an open book the sidebar's room, and gets it back
  // when the book closes unless the user chose otherwise meanwhile.
  void collapseSidebar();
  void restoreSidebar();
  void showFront();
  void dimHead(bool dimmed);
  void maybeLoadMore();
  // Whether the key did something here.
  bool escape();
  bool compact() const { return width() < kCompactBelow; }

  services::Registry& registry_;
  kit::VnScrollPage* list_ = nullptr;
  kit::VnSearchField* search_ = nullptr;
  QWidget* head_ = nullptr;
  QLabel* subtitle_ = nullptr;
  QWidget* filtersBox_ = nullptr;
  QWidget* menus_ = nullptr;
  std::vector<DiscoverMenuButton*> menuButtons_;
  std::optional<bool> filtersOneLine_;
  std::optional<bool> filtersCompact_;
  kit::VnIconButton* searchClear_ = nullptr;
  QWidget* searchHint_ = nullptr;
  QWidget* genres_ = nullptr;
  std::vector<CategoryTab*> genreTabs_;
  std::optional<bool> genresCompact_;
  QVBoxLayout* bodyColumn_ = nullptr;
  QWidget* resultsHost_ = nullptr;
  QWidget* frontHost_ = nullptr;
  QVBoxLayout* frontColumn_ = nullptr;
  // The result grid, kept across states with the same items and columns.
  QPointer<QWidget> gridBox_;
  QStringList gridKeys_;
  int gridColumns_ = 0;
  DiscoverBookPage* book_ = nullptr;
  state::SidebarOverrideState sidebarOverride_;
  std::optional<QString> bookKey_;
  // The query whose first page is on screen; none before the first page.
  std::optional<store::StoreQuery> shownQuery_;
  std::optional<store::StoreQuery> filtersFor_;
  std::optional<bool> lastShowsResults_;
  // The front page (or its offline block) while it is shown.
  QWidget* front_ = nullptr;
  DiscoverFront* frontPage_ = nullptr;
  DownloadedRow* offlineDownloaded_ = nullptr;
  std::optional<bool> frontOffline_;
  int builtColumns_ = 0;
  bool syncing_ = false;
};

}  // namespace vn::discover

// The library page: the header, the pinned toolbar, and the wall of cover
// cards with an A-Z rail beside it when ordered by name. The library
// controller owns the query, the pages, the counts and the selection; the
// page decides what presses, clicks and keys do, keeps the keyboard
// position and the range anchor, asks for confirmations, shows the results
// of bulk actions, and looks for moved files in a folder the user picks.
#pragma once

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <map>
#include <memory>
#include <optional>
#include <set>

#include "desktop/data/library/library_records.h"
#include "desktop/features/library/wall_layout.h"
#include "shared/core/services/registry.h"

class QLineEdit;
class QScrollArea;

namespace vn::desktoplibrary {
class LibraryController;
}
namespace vn::libraryimport {
struct FolderGrant;
}

namespace vn::libraryscreen {

class LibraryToolbar;
class RailHost;
struct CardCallbacks;
struct SelectionSummary;

class LibraryPage final : public QWidget {
 public:
  explicit LibraryPage(services::Registry& registry, QWidget* parent = nullptr);
  ~LibraryPage() override;

  // The search box the shell's search key focuses.
  QLineEdit* searchField() const;
  LibraryToolbar* toolbar() const { return toolbar_; }
  QScrollArea* scrollArea() const { return scroll_; }
  const std::optional<WallLayout>& wallLayout() const { return layout_; }
  int focusedIndex() const { return focused_; }
  std::optional<int> anchor() const { return anchor_; }
  bool selectMode() const { return selectMode_; }
  bool locating() const { return locating_; }
  // Where the wall begins in the scroll view; 0 before it is laid out.
  double wallStart() const;
  double pinnedHeight() const { return pinned_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  class Wall;
  friend class Wall;
  using Controller = desktoplibrary::LibraryController;
  using Entry = desktoplibrary::LibraryEntry;

  void onState(const desktoplibrary::LibraryListState& next);
  void rebuild();
  QWidget* buildBody(bool compact);
  void placeOverlays();
  int missingCount() const;
  std::optional<SelectionSummary> summary() const;
  void updateTabStops();
  void want(int start);
  CardCallbacks cardCallbacks();

  // Pointer selection and opening.
  void activate(int index);
  void circle(int index);
  void toggle(int index);
  void range(int index);
  void open(int index);
  void toggleSelectMode();
  QCoro::Task<void> selectAllMatching();
  void clearSelection();

  // Keys.
  bool onCardKey(int index, QKeyEvent* event);
  void focusIndex(int index);
  void ensureVisible(int index);
  void jumpToLetter(QChar letter, bool focus);

  // Files kept in place.
  std::optional<libraryimport::FolderGrant> unreachable(const Entry& entry) const;
  void locateEntry(const Entry& entry);
  QString titleOf(const QString& bookId) const;
  void toast(const QString& title, const QString& message, bool error);

  static QCoro::Task<void> focusLater(QPointer<LibraryPage> self, std::shared_ptr<Controller> ctl, int index);
  static QCoro::Task<void> jumpLater(QPointer<LibraryPage> self, std::shared_ptr<Controller> ctl, QString key, bool focus);
  static QCoro::Task<std::vector<Entry>> selectedEntries(std::shared_ptr<Controller> ctl);
  static QCoro::Task<std::optional<desktoplibrary::BulkResult>> runBulk(QPointer<LibraryPage> self,
                                                                        std::shared_ptr<Controller> ctl,
                                                                        QCoro::Task<desktoplibrary::BulkResult> action);
  static QCoro::Task<void> markFinished(QPointer<LibraryPage> self, std::shared_ptr<Controller> ctl, bool finished);
  static QCoro::Task<void> transcribe(QPointer<LibraryPage> self, std::shared_ptr<Controller> ctl);
  static QCoro::Task<void> remove(QPointer<LibraryPage> self, std::shared_ptr<Controller> ctl);
  static QCoro::Task<void> removeMissing(QPointer<LibraryPage> self, std::shared_ptr<Controller> ctl);
  static QCoro::Task<void> locate(QPointer<LibraryPage> self, std::shared_ptr<Controller> ctl,
                                  std::optional<QStringList> ids);
  static QCoro::Task<void> chooseAgain(QPointer<LibraryPage> self, std::shared_ptr<Controller> ctl,
                                       libraryimport::FolderGrant grant);

  services::Registry& registry_;
  std::shared_ptr<Controller> ctl_;
  desktoplibrary::LibraryListState state_;
  bool haveState_ = false;

  QScrollArea* scroll_ = nullptr;
  QObject* scrollViewport_ = nullptr;  // only compared, never called
  QWidget* content_ = nullptr;
  QWidget* headerHolder_ = nullptr;
  QWidget* pinnedSpace_ = nullptr;
  QWidget* bodyHolder_ = nullptr;
  QWidget* bottomSpace_ = nullptr;
  LibraryToolbar* toolbar_ = nullptr;
  QPointer<QWidget> body_;
  QPointer<QWidget> header_;
  QPointer<Wall> wall_;
  QPointer<RailHost> rail_;

  int focused_ = 0;
  std::optional<int> anchor_;
  bool selectMode_ = false;
  bool locating_ = false;
  std::optional<WallLayout> layout_;
  double pinned_ = 0;
  double gutter_ = 24;
  double railReserve_ = 0;
  std::set<int> wanted_;
  bool loadScheduled_ = false;
  bool missingFillRequested_ = false;
  bool missingEndScheduled_ = false;
  std::map<int, QPointer<QWidget>> nodes_;
  // Whether each card's selection circle showed before this rebuild, by book
  // id, so a rebuilt card fades its circle from there.
  std::map<QString, bool> circlesBefore_;
};

}  // namespace vn::libraryscreen

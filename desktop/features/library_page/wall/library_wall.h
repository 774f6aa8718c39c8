// The static structure of the library page: its header (title, Rescan, Add
// audiobook), the pinned bar that holds the toolbar, the section headers of
// the wall, the host that places the jump rail beside the wall, and the key
// map of a row of tabs.
#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

#include "desktop/data/library/library_records.h"
#include "desktop/features/library/wall_layout.h"
#include "shared/core/services/async_value.h"
#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>

class QScrollBar;

namespace vn::libraryscreen {

class JumpRail;

// The add flow's remembered library folders and its rescan of one of them.
// The default knows no folders (so no Rescan shows); the real set supplies
// the add flow's.
struct LibraryFolderAccess {
  std::function<QCoro::Task<QStringList>()> folders;
  std::function<void(const QString& folder)> rescan;
};
extern const services::Provider<LibraryFolderAccess> libraryFolderAccessProvider;

// The remembered library folders in the add flow's order; any error gives
// none. Dropped when nobody watches it, so each visit reads them again.
extern const services::NotifierProvider<services::FutureNotifier<QStringList>> libraryRootsProvider;
// The folders as far as they are read: none while they load.
QStringList knownLibraryRoots(services::Registry& registry);

// Opens the add-audiobook dialog; with `pick` its file picker starts at once.
void openAdd(services::Registry& registry, bool pick = false);
// Opens the dialog and, with exactly one remembered folder, rescans it.
void rescanLibrary(services::Registry& registry);

// "Look for new books in " and the folders joined with " and ".
QString rescanTooltip(const QStringList& roots);

// The rail shows for a title or author sort with no search, on All, with at
// least two letter sections whose counts add up to the total.
bool railShown(const desktoplibrary::LibraryListState& state);
// The current section's key for the rail: the section whose rows are just
// under the pinned toolbar's lower edge.
std::optional<QString> railCurrentKey(const WallLayout& layout, double scrollOffset, double pinnedHeight, double wallStart);

// The section's label and, 10 px after it on the same baseline, its count.
class WallHeader final : public QWidget {
 public:
  explicit WallHeader(const desktoplibrary::LibrarySection& section, QWidget* parent = nullptr);
};

// Title "Library" with the library size below it, Rescan when folders are
// known, and "Add audiobook".
class LibraryHeader final : public QWidget {
 public:
  LibraryHeader(services::Registry& registry, const desktoplibrary::LibraryListState& state, bool compact,
                QWidget* parent = nullptr);
};

// A box of exactly `height` holding the toolbar.
class PinnedBar final : public QWidget {
 public:
  PinnedBar(qreal height, QWidget* toolbar, QWidget* parent = nullptr);
};

// Places the jump rail at the wall's right edge under the pinned toolbar and
// tells it the section in view; follows the scroll position and the rail tick.
class RailHost final : public QWidget {
 public:
  struct Inputs {
    QScrollBar* scroll = nullptr;
    qreal pinnedHeight = 0;
    std::function<qreal()> wallStart;
    WallLayout layout;
    std::vector<desktoplibrary::LibrarySection> railSections;
    std::function<void(QChar)> onLetter;
  };
  RailHost(Inputs inputs, QWidget* parent = nullptr);
  // After every frame that showed the rail: re-read the wall's position.
  void tick();
  JumpRail* rail() const { return rail_; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void place();
  Inputs inputs_;
  JumpRail* rail_ = nullptr;
};

// Left and Right move the focus along a row (text fields keep them); Space
// and Enter activate the focused control; only without modifiers.
void installRowKeys(QWidget* row);

}  // namespace vn::libraryscreen

// The library's pinned toolbar: the browse bar (search, sort menu, Select) or,
// while books are selected, the selection bar (count, Select all, the bulk
// actions), above the row of filter tabs. It holds no library state: it
// shows what it is given and calls back for every press.
#pragma once

#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "desktop/data/library/library_records.h"
#include "desktop/ui/kit/text/vn_text_scale.h"

class QLineEdit;

namespace vn::libraryscreen {

using desktoplibrary::BulkAction;
using desktoplibrary::LibraryFilter;
using desktoplibrary::LibraryListState;
using desktoplibrary::LibrarySort;

struct SelectionSummary {
  int selectedCount = 0;
  int matchCount = 0;
  std::optional<std::chrono::milliseconds> selectedLength;
  bool allFinished = false;
  bool allTranscribed = false;
  std::optional<BulkAction> busyAction;
  bool operator==(const SelectionSummary&) const = default;
};

// The sort menu's items, top to bottom.
std::vector<LibrarySort> sortMenuOrder();
// The filter tabs, left to right: Missing files only while files are
// missing or it is the current filter.
std::vector<LibraryFilter> filterTabs(LibraryFilter current, int missingCount);
// "Ctrl F" here and on Windows, "⌘F" on macOS.
QString searchKeyCap();
// The content height (40 + 36 + 3 pads) plus the divider line.
qreal pinnedToolbarHeight(bool compact);

// The selection bar's widths, measured one line each at the text scale and
// rounded up.
struct SelectionBarMeasure {
  qreal countBlock = 0;   // count text + 44, plus Select all + 28 when it exists
  qreal lengthBlock = 0;  // length text + 8, or 0 when compact or unknown
  qreal actions = 0;      // each wide action's label + 66, summed, + 24
  bool hasSelectAll = false;
  bool operator==(const SelectionBarMeasure&) const = default;
};
SelectionBarMeasure measureSelectionBar(const SelectionSummary& summary, bool compact,
                                        double textScale = kit::textScale());

struct SelectionBarFit {
  bool wide = false;
  bool showLength = false;
  bool showSelectAll = false;
  bool operator==(const SelectionBarFit&) const = default;
};
SelectionBarFit fitSelectionBar(const SelectionBarMeasure& measure, qreal width);

struct ToolbarInputs {
  LibraryListState state;
  bool compact = false;
  qreal sideInset = 24;
  int missingCount = 0;
  bool selectMode = false;
  std::optional<SelectionSummary> summary;
};

struct ToolbarCallbacks {
  std::function<void(const QString&)> onSearch;
  std::function<void(LibrarySort)> onSort;
  std::function<void(LibraryFilter)> onFilter;
  std::function<void()> toggleSelectMode;
  std::function<void()> clearSelection;
  std::function<void()> selectAll;
  std::function<void()> markFinished;
  std::function<void()> markUnfinished;
  std::function<void()> transcribe;
  std::function<void()> remove;
};

class LibraryToolbar final : public QWidget {
 public:
  LibraryToolbar(ToolbarCallbacks callbacks, QWidget* parent = nullptr);
  // Shows new inputs; the search box (and its text and focus) stays.
  void setInputs(const ToolbarInputs& inputs);
  QLineEdit* searchEdit() const { return search_; }
  const ToolbarInputs& inputs() const { return inputs_; }
  // The sort menu while it is open.
  QWidget* sortMenu() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  class SortButton;
  class SelectionBar;
  void refreshTabs();
  // The bar that comes in fades in over 150 ms, unless motion is reduced.
  void fadeIn(QWidget* bar);
  ToolbarCallbacks callbacks_;
  ToolbarInputs inputs_;
  bool first_ = true;
  QWidget* browse_ = nullptr;
  QWidget* searchBox_ = nullptr;
  QLineEdit* search_ = nullptr;
  QWidget* keyCap_ = nullptr;
  QWidget* browseStretch_ = nullptr;
  SortButton* sort_ = nullptr;
  QWidget* select_ = nullptr;
  SelectionBar* selection_ = nullptr;
  QWidget* tabsHolder_ = nullptr;
  QWidget* tabs_ = nullptr;
  QString tabsKey_;
};

}  // namespace vn::libraryscreen

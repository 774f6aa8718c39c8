// The library page.
#include "desktop/features/library_page/library_page.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "desktop/data/library/file_relinker.h"
#include "desktop/state/discover_open.h"
#include "desktop/data/library/library_controller.h"
#include "desktop/data/library/library_providers.h"
#include "desktop/services/add/add_controller.h"
#include "desktop/features/book/book_card_menu.h"
#include "desktop/features/library/library_card.h"
#include "desktop/features/library/library_copy.h"
#include "desktop/features/library/library_dialogs.h"
#include "desktop/ui/kit/paint/library_icons.h"
#include "desktop/features/library/library_notices.h"
#include "desktop/features/library/library_view_prefs.h"
#include "desktop/features/library_page/library_toolbar.h"
#include "desktop/features/library_page/wall_keys.h"
#include "desktop/features/library/reach/folder_reach.h"
#include "desktop/features/library_page/wall/library_wall.h"
#include "desktop/features/transcription/library_retranscribe_dialog.h"
#include "desktop/features/transcription/start_flow.h"
#include "desktop/state/search_focus.h"
#include "desktop/state/shell_slots.h"
#include "desktop/state/navigation.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/kit/layout/shell_metrics.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/motion/motion_effects.h"
#include "desktop/ui/kit/paint/vn_icon.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/overlays/vn_toast.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/features/library_import/folder_grants.h"

namespace vn::libraryscreen {

using desktoplibrary::BulkResult;
using desktoplibrary::FileState;
using desktoplibrary::libraryControllerProvider;
using desktoplibrary::LibraryEntry;
using desktoplibrary::LibraryListState;
using desktoplibrary::LibraryLoad;
using desktoplibrary::LibraryQuery;
using desktoplibrary::MissingReason;
using diagnostics::AppLog;
using diagnostics::runDetached;
using libraryimport::FolderGrant;

namespace {

// Hidden at once and deleted after this turn: it may be inside its own press.
void discard(QWidget* w) {
  // Null is accepted, so a caller can discard a member that holds no widget yet. Hiding takes the
  // old widget out of its layout, so the replacement that place() adds next does not end up below
  // it.
  if (!w) return;
  w->hide();
  w->deleteLater();
}

// A holder whose one child is swapped.
QWidget* holder(QWidget* parent, const QMargins& margins = {}) {
  auto* h = new QWidget(parent);
  auto* col = new QVBoxLayout(h);
  col->setContentsMargins(margins);
  // With no spacing, the margins passed in are the whole of the space around the child.
  col->setSpacing(0);
  return h;
}

// Shown at once: a widget added to a shown holder would only show on the
// next turn of the event loop.
void place(QWidget* h, QWidget* child) {
  // The holder must already have a layout, as those made by holder() do. A null child is skipped.
  if (!child) return;
  h->layout()->addWidget(child);
  child->show();
}

// Maps book ids to the entries on the pages loaded so far. The pointers lead into `state.pages`,
// so the map must not be used once that state has changed. An id that is not in it belongs to a
// book that is not loaded, which need not mean that the book is gone. If an id occurs twice,
// emplace() keeps the first.
std::map<QString, const LibraryEntry*> loadedById(const LibraryListState& state) {
  std::map<QString, const LibraryEntry*> out;
  for (const auto& [page, entries] : state.pages) {
    for (const LibraryEntry& e : entries) out.emplace(e.book.id, &e);
  }
  return out;
}

}  // namespace

// ---- the wall: rows built while they are in or near the view

class LibraryPage::Wall final : public QWidget {
 public:
  // A wall holds one snapshot of the selection and the select mode. It is never updated in place:
  // a change reaches the cards when rebuild() makes a new wall.
  Wall(LibraryPage* page, QWidget* parent) : QWidget(parent), page_(page) {
    setObjectName(QStringLiteral("library-wall"));
    const WallLayout& layout = *page_->layout_;
    // The height is that of the whole list, rounded up, although few rows exist as widgets. This
    // gives the scroll bar its full range from the start.
    setFixedHeight(int(std::ceil(layout.extent())));
    for (const QString& id : page_->state_.selection) selected_.insert(id);
    selecting_ = page_->selectMode_ || !page_->state_.selection.isEmpty();
  }

  // Builds the rows within the view and the cache region around it and
  // drops the others, but the row holding the keyboard position.
  void sync() {
    // The window is worked out in wall coordinates, by taking the wall's start in the content off
    // the scroll offset. With offset 1000, start 200, a view 800 high and rows of 300, rows
    // touching 200 to 2200 are built: two rows' height more than the view on either side.
    const WallLayout& layout = *page_->layout_;
    const double extent = layout.metrics().rowExtent();
    const double offset = page_->scroll_->verticalScrollBar()->value();
    const double start = page_->wallStart();
    const double top = offset - start - 2 * extent;
    const double bottom = offset + page_->scroll_->viewport()->height() - start + 2 * extent;
    // Dropping this row would delete the card that has the focus, and the arrow keys would stop
    // working after a long scroll. Without a row for the index the optional is empty and equals no
    // row number.
    const std::optional<int> keep = layout.rowOfIndex(page_->focused_);
    std::set<int> visible;
    const auto& offsets = layout.offsets();
    for (int row = 0; row < int(layout.rows().size()); ++row) {
      const double rowTop = offsets[size_t(row)];
      const double rowBottom = rowTop + layout.extentOf(row);
      if ((rowBottom >= top && rowTop <= bottom) || keep == row) visible.insert(row);
    }
    for (auto it = rows_.begin(); it != rows_.end();) {
      if (visible.contains(it->first)) {
        ++it;
        continue;
      }
      for (QWidget* w : it->second) discard(w);
      it = rows_.erase(it);
    }
    for (int row : visible) {
      // A row that stays in the window keeps its widgets, and so its focus. This also holds for a
      // row of skeletons: its real cards come with the next wall, once the loaded entries have
      // changed the state.
      if (!rows_.contains(row)) rows_[row] = build(row);
    }
  }

 private:
  // Makes the widgets of one row at their final place; the wall has no layout of its own. A spacer
  // row gives an empty list, which sync() still records, so the row counts as built.
  std::vector<QWidget*> build(int row) {
    const WallLayout& layout = *page_->layout_;
    const WallMetrics& m = layout.metrics();
    const double y = layout.offsets()[size_t(row)];
    const double left = page_->gutter_;
    std::vector<QWidget*> made;
    const WallRow& r = layout.rows()[size_t(row)];
    if (const auto* header = std::get_if<WallHeaderRow>(&r)) {
      auto* w = new WallHeader(header->section, this);
      w->setGeometry(int(left), int(y), int(m.width), int(std::ceil(header->extent())));
      w->show();
      made.push_back(w);
      return made;
    }
    const auto* cards = std::get_if<WallCardsRow>(&r);
    if (!cards) return made;
    bool waiting = false;
    for (int pos = 0; pos < cards->count; ++pos) {
      const int index = cards->start + pos;
      // Columns are one tile and one gap apart. With a left edge of 40, tiles of 160 and a gap of
      // 24, the third card (pos 2) starts at 40 + 2 * 184 = 408.
      const double x = left + pos * (m.tileWidth + m.gap);
      const LibraryEntry* entry = page_->state_.entryAt(index);
      QWidget* w = nullptr;
      // An entry that is not loaded gives null; a skeleton then holds its place, so the cards
      // beside it keep their columns.
      if (!entry) {
        w = makeLibraryCardSkeleton(m.tileWidth, this);
        waiting = true;
      } else {
        CardInputs in;
        in.entry = *entry;
        in.index = index;
        in.size = m.tileWidth;
        in.selected = selected_.contains(entry->book.id);
        in.selecting = selecting_;
        // One card at a time is in the tab order. updateTabStops() moves the stop later without
        // building cards again.
        in.tabStop = index == page_->focused_;
        in.unreachable = page_->unreachable(*entry).has_value();
        // Filled only while rebuild() replaces the wall, so a card can carry on from the one it
        // replaces. Rows built later by scrolling find the map empty.
        if (const auto it = page_->circlesBefore_.find(entry->book.id); it != page_->circlesBefore_.end()) {
          in.circleWasShown = it->second;
        }
        w = new LibraryCoverCard(page_->registry_, in, page_->cardCallbacks(), this);
      }
      // The widget starts kCardBleed to the left of and above the tile's corner, so that the tile
      // itself lands on x and y.
      w->move(int(x - kCardBleed), int(y - kCardBleed));
      w->show();
      made.push_back(w);
    }
    // One request covers the row, named by its first index, however many skeletons it has.
    if (waiting) page_->want(cards->start);
    return made;
  }

  LibraryPage* page_;
  std::set<QString> selected_;
  bool selecting_ = false;
  // The widgets by row number. A row listed here is not built again until sync() has dropped it.
  std::map<int, std::vector<QWidget*>> rows_;
};

// ---- the page

LibraryPage::LibraryPage(services::Registry& registry, QWidget* parent)
    : QWidget(parent), registry_(registry), ctl_(registry.notifier(libraryControllerProvider)) {
  setObjectName(QStringLiteral("library-page"));
  // The page itself can hold the focus, which is what brings Escape and Ctrl+A to keyPressEvent()
  // when no card has it. ClickFocus keeps it out of the tab order.
  setFocusPolicy(Qt::ClickFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("library-scroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // With the bar always there, the view keeps its width when the content grows past its height or
  // shrinks below it.
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll_->setWidgetResizable(true);
  // By default a scroll area takes the focus and handles arrow keys itself. With NoFocus, a click
  // on an empty part goes up to the page's own click focus.
  scroll_->setFocusPolicy(Qt::NoFocus);
  // The thumb is always shown and never shorter than 18.
  const auto& palette = desktoptheme::VnContext::vn(parent ? parent : this);
  scroll_->verticalScrollBar()->setStyleSheet(
      QStringLiteral("QScrollBar:vertical { width: 10px; background: transparent; margin: 0; }"
                     "QScrollBar::handle:vertical { min-height: 18px; background: %1; border-radius: 3px; margin: 2px; }"
                     "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                     "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
          .arg(palette.textMuted.name()));
  layout->addWidget(scroll_);
  content_ = new QWidget;
  content_->setObjectName(QStringLiteral("library-content"));
  auto* col = new QVBoxLayout(content_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  // The content scrolls as one column: header, pinned space, body, bottom space. The pinned space
  // is empty and only keeps room for the toolbar, which is a child of the page and is laid over
  // that room by placeOverlays().
  headerHolder_ = holder(content_, QMargins(0, 20, 0, 16));
  pinnedSpace_ = new QWidget(content_);
  bodyHolder_ = holder(content_);
  bottomSpace_ = new QWidget(content_);
  col->addWidget(headerHolder_);
  col->addWidget(pinnedSpace_);
  col->addWidget(bodyHolder_);
  col->addWidget(bottomSpace_);
  col->addStretch(1);
  scroll_->setWidget(content_);

  // The callbacks hold a bare `this`. That holds because the toolbar is a child of the page and
  // the destructor deletes it before the page's members go.
  ToolbarCallbacks callbacks;
  callbacks.onSearch = [this](const QString& text) { ctl_->setSearch(text); };
  // Picking a sort also sets that sort's default direction; a direction chosen for the sort before
  // is not carried over.
  callbacks.onSort = [this](desktoplibrary::LibrarySort sort) { ctl_->setSort(sort, desktoplibrary::defaultDescending(sort)); };
  callbacks.onFilter = [this](desktoplibrary::LibraryFilter filter) { ctl_->setFilter(filter); };
  callbacks.toggleSelectMode = [this] { toggleSelectMode(); };
  callbacks.clearSelection = [this] { clearSelection(); };
  callbacks.selectAll = [this] { runDetached(selectAllMatching()); };
  // The bulk actions get the page as a QPointer and share the controller, so they can run on when
  // the page is closed half-way.
  callbacks.markFinished = [this] { runDetached(markFinished(this, ctl_, true)); };
  callbacks.markUnfinished = [this] { runDetached(markFinished(this, ctl_, false)); };
  callbacks.transcribe = [this] { runDetached(transcribe(this, ctl_)); };
  callbacks.remove = [this] { runDetached(remove(this, ctl_)); };
  toolbar_ = new LibraryToolbar(std::move(callbacks), this);
  // The controller can still hold a search from before this page was made, and the field has to
  // show it.
  toolbar_->searchEdit()->setText(ctl_->state().searchText);
  registry_.read(state::searchFocusProvider)->attach(toolbar_->searchEdit());

  // The toolbar follows the view and its place in the page: a page that is
  // built and shown in one go gets its view's size, and its content its
  // layout, only after the page's own resize (when the view is shown).
  scrollViewport_ = scroll_->viewport();
  scrollViewport_->installEventFilter(this);
  pinnedSpace_->installEventFilter(this);
  // Each scroll step moves the toolbar and the rail and builds the rows coming into view. Without
  // the sync() call, scrolling would run into empty space.
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    placeOverlays();
    if (wall_) wall_->sync();
  });

  registry_.watch(desktoplibrary::libraryHooksProvider, this, [](const auto&) {});
  registry_.watch(libraryControllerProvider, this, [this](const LibraryListState& next) { onState(next); });
  // The missing count and the reach of folders are not part of the list state, but the notices and
  // the cards depend on them, so a change in either rebuilds the page.
  registry_.watch(desktoplibrary::libraryMissingCountProvider, this, [this](const auto&) { rebuild(); });
  registry_.watch(folderReachProvider, this, [this](const auto&) { rebuild(); });
  // Rescan shows once the remembered folders are read.
  registry_.watch(libraryRootsProvider, this, [this](const auto&) { rebuild(); });

  if (!registry_.read(libraryViewRestoredProvider)) {
    // Applied on the next turn, when the constructor is done, so that the changed query finds a
    // page that has been built once.
    QTimer::singleShot(0, this, [this] { applySavedView(registry_, *ctl_); });
  }
  // rebuild() does nothing before haveState_ is set. A watch that reports while it is being set up
  // therefore cannot build the page from an unset state.
  state_ = ctl_->state();
  haveState_ = true;
  rebuild();
}

LibraryPage::~LibraryPage() {
  // Must come first, while the toolbar and its field still exist.
  registry_.read(state::searchFocusProvider)->detach(toolbar_->searchEdit());
  // The cards report their going to the page: they go while it is whole.
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
  nodes_.clear();
}

CardCallbacks LibraryPage::cardCallbacks() {
  CardCallbacks c;
  c.onActivate = [this](int index) { activate(index); };
  c.onCircle = [this](int index) { circle(index); };
  c.onLocate = [this](const LibraryEntry& entry) { locateEntry(entry); };
  c.onMenu = [this](const LibraryEntry& entry, QPoint position) {
    // The entry carries no index, so its card is found by the object name made from the book id.
    // If no card of that name is built, the page stands in for it.
    QWidget* card = this;
    for (const auto& [index, node] : nodes_) {
      if (node && node->objectName() == QStringLiteral("library-card-") + entry.book.id) card = node;
    }
    bookscreen::showBookCardMenu(card, registry_, entry, [this, entry] { locateEntry(entry); }, position,
                                 unreachable(entry).has_value());
  };
  c.onFocusNode = [this](int index, QWidget* node, bool attached) {
    // During a rebuild the new card for an index registers before the old one is deleted. The late
    // report of the old card must not remove the new one, so an entry is erased only if it still
    // names the same widget.
    if (attached) {
      nodes_[index] = node;
    } else if (const auto it = nodes_.find(index); it != nodes_.end() && it->second == node) {
      nodes_.erase(it);
    }
  };
  c.onKey = [this](int index, QKeyEvent* event) { return onCardKey(index, event); };
  c.onFocused = [this](int index) {
    // Covers focus that arrives by a click or by Tab as well as by the arrow keys: the next arrow
    // key then starts from the card that really has it.
    if (focused_ == index) return;
    focused_ = index;
    updateTabStops();
  };
  return c;
}

QLineEdit* LibraryPage::searchField() const { return toolbar_->searchEdit(); }

double LibraryPage::wallStart() const {
  if (!wall_) return 0;
  // Measured against the content and not the view, so the result does not change with scrolling.
  // Notices above the wall push it down.
  return wall_->mapTo(content_, QPoint(0, 0)).y();
}

int LibraryPage::missingCount() const {
  // The watched count is preferred. Until it has a value, the count in the list state is used.
  const auto stream = registry_.read(desktoplibrary::libraryMissingCountProvider);
  return stream.hasValue() ? *stream.value : state_.missingCount();
}

void LibraryPage::onState(const LibraryListState& next) {
  // The old query has to be kept before state_ is overwritten, since both tests below compare
  // against it.
  const LibraryQuery prev = state_.query;
  state_ = next;
  const LibraryQuery& q = next.query;
  // The view is saved when its sort, filter or effective direction changes. A changed search text
  // alone saves nothing.
  if (prev.sort != q.sort || prev.filter != q.filter || prev.effectiveDescending() != q.effectiveDescending()) {
    runDetached(registry_.read(libraryViewPrefsProvider)->write(q));
  }
  const bool moved = prev.filter != q.filter || prev.sort != q.sort || prev.search != q.search;
  // Another filter, sort or search is a new list, so buildBody() may again ask for the missing
  // books that are not loaded.
  if (moved) missingFillRequested_ = false;
  rebuild();
  // Scrolled after the rebuild, so the rows are built from the new layout. If the bar is at 0
  // already it sends no signal, but rebuild() has then synced the wall.
  if (moved) scroll_->verticalScrollBar()->setValue(0);
}

std::optional<SelectionSummary> LibraryPage::summary() const {
  // Without a selection there is no summary at all, rather than one with zeros.
  if (state_.selection.isEmpty()) return std::nullopt;
  const auto byId = loadedById(state_);
  SelectionSummary s;
  s.selectedCount = state_.selectedCount();
  s.matchCount = state_.total;
  s.busyAction = state_.busy;
  std::chrono::milliseconds length{0};
  // Length, finished and transcribed can be told only if every selected book is loaded. With three
  // selected and two loaded, the count is still 3, but the length stays unset and both flags are
  // false.
  bool all = true, finished = true, transcribed = true;
  for (const QString& id : state_.selection) {
    const auto it = byId.find(id);
    if (it == byId.end()) {
      all = false;
      break;
    }
    length += it->second->book.duration;
    finished = finished && it->second->finishedAt.has_value();
    transcribed = transcribed && it->second->transcriptReady;
  }
  if (all) s.selectedLength = length;
  s.allFinished = all && finished;
  s.allTranscribed = all && transcribed;
  return s;
}

void LibraryPage::rebuild() {
  if (!haveState_) return;
  const LibraryListState& s = state_;
  const double width = this->width();
  // A page 879 wide is compact, one of 880 is not.
  const bool compact = width < 880;
  gutter_ = kit::ShellMetrics::of(this).gutter();
  const bool rail = railShown(s);
  // The rail needs 48 on the right, and the gutter counts towards it. A gutter of 32 leaves 16 to
  // reserve; one of 48 or more leaves nothing.
  railReserve_ = rail ? std::clamp(48 - gutter_, 0.0, 48.0) : 0;
  // A page 1000 wide with gutters of 32 and a reserve of 16 gives the wall 1000 - 64 - 16 = 920.
  // The lower bound of 0 covers a page narrower than its own margins.
  layout_ = WallLayout::of(s, WallMetrics::of(std::max(0.0, width - 2 * gutter_ - railReserve_)));
  pinned_ = pinnedToolbarHeight(compact);
  // A shorter list can leave the keyboard position past its end: position 9 among 5 matches goes
  // back to the first card. With no matches it is 0 too, so users of focused_ still have to check
  // the total.
  if (focused_ >= s.total) focused_ = 0;

  // The Missing files filter ends by itself once nothing is missing.
  const auto stream = registry_.read(desktoplibrary::libraryMissingCountProvider);
  const int missing = missingCount();
  if (s.query.filter == desktoplibrary::LibraryFilter::missingFile && missing == 0 && s.load == LibraryLoad::ready &&
      !s.refreshing && stream.hasValue() && !missingEndScheduled_) {
    // Setting the filter here would change the state in the middle of a rebuild, so it waits for
    // the next turn. The flag keeps further rebuilds from queueing it again, and the filter is
    // checked once more because the user may have changed it by then. A count that comes only from
    // the list state does not end the filter: the watched count must have a value.
    missingEndScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
      missingEndScheduled_ = false;
      if (ctl_->state().query.filter == desktoplibrary::LibraryFilter::missingFile) ctl_->setFilter(desktoplibrary::LibraryFilter::all);
    });
  }

  // Has to be read before the old body is discarded: hiding a widget takes the focus away from it.
  const bool hadCardFocus = wall_ && wall_->isAncestorOf(QApplication::focusWidget());

  discard(header_);
  header_ = new LibraryHeader(registry_, s, compact, headerHolder_);
  static_cast<QVBoxLayout*>(headerHolder_->layout())->setContentsMargins(int(gutter_), 20, int(gutter_), 16);
  place(headerHolder_, header_);

  // The toolbar goes away only when the library is known to be empty. While loading or after an
  // error a total of 0 proves nothing, so it stays.
  const bool showToolbar = !(s.load == LibraryLoad::ready && s.counts.libraryTotal == 0);
  ToolbarInputs inputs;
  inputs.state = s;
  inputs.compact = compact;
  inputs.sideInset = gutter_;
  inputs.missingCount = missing;
  inputs.selectMode = selectMode_;
  inputs.summary = summary();
  toolbar_->setInputs(inputs);
  toolbar_->setVisible(showToolbar);
  // Without the toolbar its room closes too, and the body moves up to the header.
  pinnedSpace_->setFixedHeight(showToolbar ? int(pinned_) : 0);

  // Taken from the old wall before it is discarded. The cast picks the cards out from the section
  // headers and skeletons, which are children of the wall as well.
  circlesBefore_.clear();
  if (wall_) {
    for (QObject* o : wall_->children()) {
      if (auto* card = dynamic_cast<LibraryCoverCard*>(o)) circlesBefore_[card->bookId()] = card->circleShown();
    }
  }
  discard(body_);
  // buildBody() also sets wall_: to the new wall, or to null when the body shows something else.
  // The old wall goes with the old body_.
  body_ = buildBody(compact);
  place(bodyHolder_, body_);
  bottomSpace_->setFixedHeight(int(32 + kit::ShellMetrics::of(this).dockInset));
  // Lays out the content now and not on the next turn, because placeOverlays() and sync() below
  // read where the pinned space and the wall are.
  content_->layout()->activate();

  discard(rail_);
  if (rail && layout_) {
    RailHost::Inputs in;
    in.scroll = scroll_->verticalScrollBar();
    in.pinnedHeight = pinned_;
    // Passed as a function, since the wall's start moves when the header or a notice above it
    // changes height.
    in.wallStart = [this] { return wallStart(); };
    in.layout = *layout_;
    in.railSections = s.sections.sections;
    // A letter picked on the rail scrolls and moves the tab stop, but leaves the keyboard focus
    // where it was. A letter typed on a card passes true instead.
    in.onLetter = [this](QChar letter) { jumpToLetter(letter, false); };
    rail_ = new RailHost(std::move(in), this);
    rail_->show();
  }
  placeOverlays();
  // Must run before the focus is given back, as it builds the new cards, and before circlesBefore_
  // is cleared, as those cards read it.
  if (wall_) wall_->sync();
  circlesBefore_.clear();
  if (hadCardFocus) {
    // sync() always builds the row of focused_, even outside the view. If its entry is still a
    // skeleton there is no node, and the focus is not restored.
    if (const auto it = nodes_.find(focused_); it != nodes_.end() && it->second) it->second->setFocus(Qt::OtherFocusReason);
  }
}

QWidget* LibraryPage::buildBody(bool compact) {
  const LibraryListState& s = state_;
  const WallMetrics& m = layout_->metrics();
  // Every return before the end leaves the page without a wall. The null tells the scroll handler,
  // wallStart(), ensureVisible() and the others so; the old wall may still exist until the next
  // turn.
  wall_ = nullptr;
  // The second half covers a new try after a failed load: with nothing to show, the skeleton takes
  // the place of the error notice while it runs.
  if (s.load == LibraryLoad::loading || (s.load != LibraryLoad::ready && s.refreshing && s.total == 0)) {
    auto* box = holder(bodyHolder_, QMargins(int(gutter_), 0, int(gutter_ + railReserve_), 0));
    auto* scope = new kit::SkeletonScope(makeLoadingWall(m.columns, m.tileWidth, m.gap, m.rowGap), box);
    scope->setAccessibleName(QStringLiteral("Loading your library"));
    place(box, scope);
    return box;
  }
  if (s.load == LibraryLoad::error) {
    auto* retry = new kit::VnPrimaryButton(QStringLiteral("Try again"));
    retry->setObjectName(QStringLiteral("library-retry"));
    retry->setIcon(icons::refresh);
    // Holds the controller and not the page, so the reload does not depend on this page.
    retry->setAction([ctl = ctl_] { runDetached(ctl->reload()); });
    auto* notice = new LibraryNotice(kit::icons::warning, QStringLiteral("The library didn't load"),
                                     QStringLiteral("Varnolet could not read your library just now. Try again."), {retry});
    notice->setObjectName(QStringLiteral("library-error"));
    auto* box = holder(bodyHolder_, QMargins(int(gutter_), 24, int(gutter_), 0));
    place(box, notice);
    return box;
  }
  if (s.libraryEmpty()) {
    EmptyLibraryActions actions;
    actions.onAdd = [this] { openAdd(registry_, true); };
    actions.onImportFolder = [this] {
      openAdd(registry_, false);
      runDetached(registry_.notifier(add::addControllerProvider)->pickFolderAndAdd(true));
    };
    actions.onPick = [this](const QString& key) { state::openDiscoverBook(registry_, key); };
    auto* box = holder(bodyHolder_, QMargins(int(gutter_), 8, int(gutter_), 0));
    place(box, new EmptyLibrary(registry_, compact, std::move(actions)));
    return box;
  }
  auto* box = holder(bodyHolder_);
  if (s.query.filter == desktoplibrary::LibraryFilter::missingFile && s.total > 0) {
    // This block does not return: the notice stands above the wall, or above the no-results
    // notice.
    const std::vector<LibraryEntry> entries = s.entries();
    auto* notice = new MissingNotice(
        entries, compact, locating_, [this] { runDetached(locate(this, ctl_, std::nullopt)); },
        [this] { runDetached(removeMissing(this, ctl_)); });
    auto* pad = holder(box, QMargins(int(gutter_), 16, int(gutter_ + railReserve_), 0));
    place(pad, notice);
    place(box, pad);
    // The notice is given the loaded entries only, so the rest are asked for: with 50 of 120
    // loaded, the range is 0 to 119. The flag stops the rebuilds that follow from asking again;
    // onState() clears it for a new view.
    if (int(entries.size()) < s.total && !missingFillRequested_) {
      missingFillRequested_ = true;
      QTimer::singleShot(0, this, [ctl = ctl_, total = s.total] { runDetached(ctl->ensureRange(0, total - 1)); });
    }
  }
  if (s.noResults()) {
    // If both a search and a filter are on, the button clears the search and the filter stays.
    const bool searching = s.query.hasSearch();
    auto* button = new kit::VnSecondaryButton(searching ? QStringLiteral("Clear search") : QStringLiteral("Show all books"));
    button->setObjectName(searching ? QStringLiteral("no-results-clear") : QStringLiteral("no-results-all"));
    button->setAction([this, searching] {
      if (searching) {
        toolbar_->searchEdit()->clear();
        ctl_->setSearch(QString());
      } else {
        ctl_->setFilter(desktoplibrary::LibraryFilter::all);
      }
    });
    auto* notice = new LibraryNotice(kit::icons::search, LibraryCopy::noResultsTitle(s.query),
                                     LibraryCopy::noResultsBody(s.query, s.counts.libraryTotal), {button});
    notice->setObjectName(QStringLiteral("library-no-results"));
    auto* pad = holder(box, QMargins(int(gutter_), 24, int(gutter_), 0));
    place(pad, notice);
    place(box, pad);
    return box;
  }
  // No rows are built here. rebuild() calls sync() once the body has its place in the layout.
  wall_ = new Wall(this, box);
  place(box, wall_);
  return box;
}

void LibraryPage::placeOverlays() {
  const int value = scroll_->verticalScrollBar()->value();
  // The toolbar scrolls with the page until it reaches the top and then stays there. With the
  // pinned space at 120, a scroll of 50 puts it at 70 and a scroll of 300 at 0.
  const int y = std::max(0, pinnedSpace_->y() - value);
  const QRect viewport = scroll_->viewport()->geometry();
  // The viewport leaves out the scroll bar, so the toolbar never covers the bar.
  toolbar_->setGeometry(viewport.left(), viewport.top() + y, viewport.width(), int(pinned_));
  toolbar_->raise();
  if (rail_) {
    rail_->setGeometry(viewport);
    // Raised after the toolbar, so the rail lies on top where they overlap.
    rail_->raise();
    rail_->tick();
  }
}

void LibraryPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The columns, the compact form and the rail's reserve follow from the page's width, and its
  // height decides which rows are in view.
  rebuild();
}

bool LibraryPage::eventFilter(QObject* watched, QEvent* event) {
  // Compared by the pointers kept at install time: the scroll area may be
  // part-way through its own destruction when its viewport's last events pass.
  if ((event->type() == QEvent::Resize || event->type() == QEvent::Move) &&
      (watched == scrollViewport_ || watched == pinnedSpace_))
    placeOverlays();
  // The event is only looked at and goes on to its widget.
  return QWidget::eventFilter(watched, event);
}

void LibraryPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Waits a turn so that whatever takes the focus while the page is shown can do so first. If that
  // is inside the page, such as the search field, it keeps it; otherwise the page takes the focus
  // for its keys.
  QTimer::singleShot(0, this, [this] {
    if (!isAncestorOf(QApplication::focusWidget()) && isVisible()) setFocus(Qt::OtherFocusReason);
  });
}

void LibraryPage::want(int start) {
  // Called for each waiting row while the wall is being synced. Loading at once could change the
  // state under that loop, so the rows are gathered and one timer serves them together. A row
  // already asked for is not added twice.
  if (!wanted_.insert(start).second || loadScheduled_) return;
  loadScheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    loadScheduled_ = false;
    // The set is emptied before any load starts: a load may bring a rebuild whose rows call want()
    // again, and those must go into a fresh set with a timer of their own.
    const std::set<int> rows = std::exchange(wanted_, {});
    for (int index : rows) runDetached(ctl_->ensureLoaded(index));
  });
}

void LibraryPage::updateTabStops() {
  for (const auto& [index, node] : nodes_) {
    // The other cards can still take the focus by a click, but Tab passes them by, so the wall is
    // one stop however many cards are built.
    if (node) node->setFocusPolicy(index == focused_ ? Qt::StrongFocus : Qt::ClickFocus);
  }
}

// ---- pointer selection

void LibraryPage::activate(int index) {
  // The callback brings only an index, so the keys held are read from the application.
  const Qt::KeyboardModifiers mods = QGuiApplication::keyboardModifiers();
  // Shift without an anchor falls through: with no selection and no select mode, it opens the book
  // like a plain click.
  if (mods & Qt::ShiftModifier && anchor_) {
    range(index);
  } else if (mods & Qt::ControlModifier || !state_.selection.isEmpty() || selectMode_) {
    toggle(index);
  } else {
    // Opening a book sets the anchor too, so a later Shift click selects from that book on.
    anchor_ = index;
    open(index);
  }
}

void LibraryPage::circle(int index) {
  if (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier && anchor_) {
    // A plain press on the circle always toggles, even where a press on the card would open the
    // book.
    range(index);
  } else {
    toggle(index);
  }
}

void LibraryPage::toggle(int index) {
  const LibraryEntry* entry = state_.entryAt(index);
  // A skeleton has no book to select, so the press does nothing and the anchor stays.
  if (!entry) return;
  anchor_ = index;
  ctl_->toggleSelected(entry->book.id);
}

// The anchor does not move, so a second Shift click measures from the same start. Without one, the
// range is the single index.
void LibraryPage::range(int index) { runDetached(ctl_->selectRange(anchor_.value_or(index), index)); }

void LibraryPage::open(int index) {
  const LibraryEntry* entry = state_.entryAt(index);
  if (!entry) return;
  // Copied because `entry` points into state_, which the calls below may cause to be replaced.
  const QString id = entry->book.id;
  runDetached(registry_.read(desktoplibrary::libraryNewBooksProvider)->markOpened(id));
  registry_.notifier(state::navigationProvider)->push(state::BookRoute{id, state::BookTab::chapters});
}

void LibraryPage::toggleSelectMode() {
  // The one button has two meanings: it enters select mode only when there is neither a mode nor a
  // selection to leave. Otherwise it clears both.
  if (!selectMode_ && state_.selection.isEmpty()) {
    selectMode_ = true;
    rebuild();
  } else {
    clearSelection();
  }
}

QCoro::Task<void> LibraryPage::selectAllMatching() {
  // The mode is set first, so the page is in select mode while the books are still being gathered.
  selectMode_ = true;
  rebuild();
  // After the wait nothing here touches `this`, and the local copy keeps the controller alive, so
  // the page may go in the meantime.
  std::shared_ptr<Controller> ctl = ctl_;
  QCoro::Task<void> selecting = ctl->selectAllMatching();
  co_await std::move(selecting);
}

void LibraryPage::clearSelection() {
  // The anchor and the mode go before the selection: clearing that can rebuild the page through
  // onState(), which must already see the mode off. The rebuild at the end covers a selection that
  // was empty and so brought no new state.
  anchor_.reset();
  selectMode_ = false;
  ctl_->clearSelection();
  rebuild();
}

// ---- keys

void LibraryPage::keyPressEvent(QKeyEvent* event) {
  // In a text field, Escape and Ctrl+A belong to the field.
  if (event->isAutoRepeat() || state::textFieldHasFocus()) {
    event->ignore();
    return;
  }
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    // With nothing to clear, Escape is left to the widgets above the page.
    if (!state_.selection.isEmpty() || selectMode_) {
      clearSelection();
      event->accept();
      return;
    }
  }
  if (event->key() == Qt::Key_A && event->modifiers() == Qt::ControlModifier) {
    if (!state_.libraryEmpty() && state_.total > 0) {
      runDetached(selectAllMatching());
      event->accept();
      return;
    }
  }
  event->ignore();
}

bool LibraryPage::onCardKey(int index, QKeyEvent* event) {
  if (!layout_ || state_.total == 0) return false;
  // The page's own position counts, not the index of the card that sent the key. The card's index
  // is used when the position is past the end.
  const int current = focused_ < state_.total ? focused_ : index;
  // Keys on the number pad carry a modifier of their own. It is taken off so that it cannot affect
  // the tests below.
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  if (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  const bool shift = mods & Qt::ShiftModifier;
  const int key = event->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    // Enter opens the book in select mode as well; Space is the key that selects.
    open(current);
    return true;
  }
  if (key == Qt::Key_Space) {
    // Outside select mode Space is play and pause, as everywhere else in the
    // window; a card that has the focus after a click must not take it.
    if (!selectMode_ && state_.selection.isEmpty()) return false;
    if (shift && anchor_) {
      range(current);
    } else {
      toggle(current);
    }
    return true;
  }
  const std::optional<int> target =
      navigationTarget(key, *layout_, current, state_.total, scroll_->viewport()->height());
  if (target) {
    // Shift with a moving key extends the selection, except Home and End, which only move. The
    // first such step sets the anchor on the card it leaves: from card 4 to 5 selects 4 to 5, and
    // a further step to 6 selects 4 to 6.
    if (shift && key != Qt::Key_Home && key != Qt::Key_End) {
      if (!anchor_) anchor_ = current;
      runDetached(ctl_->selectRange(*anchor_, *target));
    }
    focusIndex(*target);
    return true;
  }
  const auto sort = state_.query.sort;
  // In the other sorts a typed letter is not handled here and goes on to others.
  if (sort == desktoplibrary::LibrarySort::title || sort == desktoplibrary::LibrarySort::author) {
    if (const std::optional<QChar> letter = typedLetter(*event)) {
      jumpToLetter(*letter, true);
      return true;
    }
  }
  return false;
}

void LibraryPage::focusIndex(int index) {
  // The position is set first because sync() keeps the row that holds it. The explicit sync() is
  // needed when the card is in view already: the bar then does not move and sends no signal.
  focused_ = index;
  updateTabStops();
  ensureVisible(index);
  if (wall_) wall_->sync();
  runDetached(focusLater(this, ctl_, index));
}

QCoro::Task<void> LibraryPage::focusLater(QPointer<LibraryPage> self, std::shared_ptr<Controller> ctl, int index) {
  // An entry that is not loaded has only a skeleton, which cannot take the focus, so its page is
  // loaded first.
  if (!ctl->state().isLoaded(index)) {
    QCoro::Task<void> loading = ctl->ensureLoaded(index);
    co_await std::move(loading);
  }
  if (!self) co_return;
  // One more turn lets the page put the real card in place of the skeleton. If none is built for
  // the index by then, the focus stays where it is.
  QTimer::singleShot(0, self, [self, index] {
    if (!self) return;
    if (const auto it = self->nodes_.find(index); it != self->nodes_.end() && it->second) {
      it->second->setFocus(Qt::OtherFocusReason);
    }
  });
}

void LibraryPage::ensureVisible(int index) {
  if (!layout_ || !wall_) return;
  const std::optional<int> row = layout_->rowOfIndex(index);
  if (!row) return;
  QScrollBar* bar = scroll_->verticalScrollBar();
  const double top = wallStart() + layout_->offsets()[size_t(*row)];
  // The card without the gap below its row: a tile of 160 gives 160 + 10 + 74 = 244. rowExtent()
  // would add the gap.
  const double card = layout_->metrics().tileWidth + WallMetrics::kCaptionGap + WallMetrics::kCaptionHeight;
  // The pinned height is passed because the toolbar covers the top of the view. No result means
  // the bar is left alone.
  const auto target = revealOffset(top, card, bar->value(), scroll_->viewport()->height(), pinned_, bar->maximum());
  if (target) bar->setValue(int(std::lround(*target)));
}

void LibraryPage::jumpToLetter(QChar letter, bool focus) {
  if (!layout_ || !wall_) return;
  const std::optional<QString> key = letterTarget(state_.sections, letter);
  if (!key) return;
  const std::optional<int> row = layout_->headerRowOf(*key);
  if (!row) return;
  QScrollBar* bar = scroll_->verticalScrollBar();
  // Puts the heading just below the toolbar and not behind it: with a wall start of 200, a row
  // offset of 1500 and a toolbar of 64, the bar goes to 1636. Near the end of the list the clamp
  // stops it earlier.
  const double to = wallStart() + layout_->offsets()[size_t(*row)] - pinned_;
  bar->setValue(std::clamp(int(std::lround(to)), 0, bar->maximum()));
  // The scrolling above needs only the section headers, so it happens at once. The index of the
  // section comes from the controller and may take longer.
  runDetached(jumpLater(this, ctl_, *key, focus));
}

QCoro::Task<void> LibraryPage::jumpLater(QPointer<LibraryPage> self, std::shared_ptr<Controller> ctl, QString key, bool focus) {
  QCoro::Task<std::optional<int>> jumping = ctl->jumpToSection(std::move(key));
  const std::optional<int> index = co_await std::move(jumping);
  // Without an index the scroll position stays, and so does the keyboard position.
  if (!self || !index) co_return;
  if (focus) {
    self->focusIndex(*index);
  } else {
    self->focused_ = *index;
    self->updateTabStops();
  }
}

// ---- bulk actions

QCoro::Task<std::vector<LibraryEntry>> LibraryPage::selectedEntries(std::shared_ptr<Controller> ctl) {
  // The selection is a list of ids without positions, so one id that is not loaded means loading
  // the whole list to find it.
  auto byId = loadedById(ctl->state());
  const bool complete = std::all_of(ctl->state().selection.begin(), ctl->state().selection.end(),
                                    [&](const QString& id) { return byId.contains(id); });
  if (!complete && ctl->state().total > 0) {
    QCoro::Task<void> loading = ctl->ensureRange(0, ctl->state().total - 1);
    co_await std::move(loading);
  }
  // Looked up again because loading can replace the pages the first map points into. Ids still not
  // found are left out, so the result can be shorter than the selection. The entries are copied
  // and stay valid after later changes.
  byId = loadedById(ctl->state());
  std::vector<LibraryEntry> out;
  for (const QString& id : ctl->state().selection) {
    if (const auto it = byId.find(id); it != byId.end()) out.push_back(*it->second);
  }
  co_return out;
}

void LibraryPage::toast(const QString& title, const QString& message, bool error) {
  kit::VnToastOptions options;
  options.message = message;
  options.error = error;
  kit::showVnToast(this, title, options);
}

QCoro::Task<std::optional<BulkResult>> LibraryPage::runBulk(QPointer<LibraryPage> self, std::shared_ptr<Controller> ctl,
                                                            QCoro::Task<BulkResult> action) {
  // Stays empty if the action throws. The caller then gets nullopt, after the page, if it is still
  // there, has shown the error.
  std::optional<BulkResult> result;
  QString failure;
  try {
    result = co_await std::move(action);
  } catch (...) {
    failure = AppLog::errorText(std::current_exception());
  }
  if (!result) {
    if (self) self->toast(QStringLiteral("That didn't work"), failure, true);
    co_return std::nullopt;
  }
  if (self) {
    const BulkSummaryText text = LibraryCopy::bulkSummary(*result, self->registry_.read(platform::vnPlatformProvider));
    self->toast(text.headline, text.detail.value_or(QString()), text.error);
    // The toast has told the outcome, so the controller's report is dismissed. If the page is
    // gone, the report is kept.
    ctl->dismissBulkReport();
  }
  co_return result;
}

QCoro::Task<void> LibraryPage::markFinished(QPointer<LibraryPage> self, std::shared_ptr<Controller> ctl, bool finished) {
  QCoro::Task<BulkResult> action = finished ? ctl->markSelectedFinished() : ctl->markSelectedUnfinished();
  QCoro::Task<std::optional<BulkResult>> running = runBulk(self, ctl, std::move(action));
  co_await std::move(running);
}

QCoro::Task<void> LibraryPage::transcribe(QPointer<LibraryPage> self, std::shared_ptr<Controller> ctl) {
  QCoro::Task<std::vector<LibraryEntry>> reading = selectedEntries(ctl);
  const std::vector<LibraryEntry> entries = co_await std::move(reading);
  if (!self) co_return;
  // The count comes from the selection, since `entries` can be shorter.
  const int n = ctl->state().selectedCount();
  const int t = int(std::count_if(entries.begin(), entries.end(), [](const LibraryEntry& e) { return e.transcriptReady; }));
  bool again = false;
  // With 5 books selected and 2 already transcribed, the dialog is given 5 and 2. Yes runs the
  // whole selection again; any other answer ends the action without transcribing the other 3.
  if (t > 0) {
    auto* dialog = new transcription::RetranscribeDialog(n, t);
    QCoro::Task<std::optional<bool>> asking = showLibraryDialog(self.data(), dialog);
    const std::optional<bool> yes = co_await std::move(asking);
    if (!yes || !*yes || !self) co_return;
    again = true;
  }
  // The one start flow of the app: a model still to be downloaded is told
  // first (offline, with the model import), and a long set is told too.
  std::chrono::milliseconds total{0};
  for (const LibraryEntry& entry : entries) {
    if (again || !entry.transcriptReady) total += entry.book.duration;
  }
  const QString title = entries.size() == 1 ? entries.front().book.title : QStringLiteral("%1 books").arg(n);
  // The bulk task is made only when the flow calls this, so cancelling queues nothing. The
  // captures live in the lambda object and not in the coroutine, so that object must outlive the
  // task it returns.
  transcription::StartAction start = [self, ctl, again]() -> QCoro::Task<void> {
    QCoro::Task<BulkResult> action = again ? ctl->retranscribeSelected() : ctl->transcribeSelected();
    QCoro::Task<std::optional<BulkResult>> running = runBulk(self, ctl, std::move(action));
    const std::optional<BulkResult> result = co_await std::move(running);
    // Only the books the result lists as done are marked as queued; if the action threw there is
    // no result and none are.
    if (result && self) self->registry_.notifier(libraryQueuedIdsProvider)->add(result->doneIds());
  };
  QCoro::Task<bool> flow = transcription::confirmAndStart(self.data(), self->registry_, total, std::move(start), title);
  co_await std::move(flow);
}

QCoro::Task<void> LibraryPage::remove(QPointer<LibraryPage> self, std::shared_ptr<Controller> ctl) {
  QCoro::Task<desktoplibrary::DeletePreview> previewing = ctl->previewDeleteSelected();
  const desktoplibrary::DeletePreview preview = co_await std::move(previewing);
  QCoro::Task<std::vector<LibraryEntry>> reading = selectedEntries(ctl);
  const std::vector<LibraryEntry> entries = co_await std::move(reading);
  // With nothing to delete, no dialog is shown.
  if (!self || preview.books == 0) co_return;
  // Books on a drive that is not connected are counted for the dialog. Only the first problem of
  // each entry is looked at.
  const int offline = int(std::count_if(entries.begin(), entries.end(), [](const LibraryEntry& e) {
    return e.firstProblem && e.firstProblem->reason == MissingReason::driveNotConnected;
  }));
  std::optional<QString> single;
  if (entries.size() == 1) single = entries.front().book.title;
  auto* dialog = new DeleteConfirmDialog(preview, single, offline, self->registry_.read(platform::vnPlatformProvider));
  QCoro::Task<std::optional<DeleteChoice>> asking = showLibraryDialog(self.data(), dialog);
  const std::optional<DeleteChoice> choice = co_await std::move(asking);
  // Closing the dialog without a choice deletes nothing and keeps the selection.
  if (!choice || !self) co_return;
  QCoro::Task<BulkResult> action = ctl->deleteSelected(choice->recycle);
  QCoro::Task<std::optional<BulkResult>> running = runBulk(self, ctl, std::move(action));
  co_await std::move(running);
  // Select mode ends only if nothing is left selected. Books that are still selected afterwards
  // keep it on.
  if (self && ctl->state().selection.isEmpty() && self->selectMode_) {
    self->selectMode_ = false;
    self->rebuild();
  }
}

QCoro::Task<void> LibraryPage::removeMissing(QPointer<LibraryPage> self, std::shared_ptr<Controller> ctl) {
  // Takes everything the current view matches. The notice that starts this is shown only under the
  // Missing files filter, so these are the missing books. remove() still asks first, and a cancel
  // there leaves them selected.
  QCoro::Task<void> selecting = self->selectAllMatching();
  co_await std::move(selecting);
  if (!self) co_return;
  QCoro::Task<void> removing = remove(self, ctl);
  co_await std::move(removing);
}

// ---- files kept in place

std::optional<FolderGrant> LibraryPage::unreachable(const LibraryEntry& entry) const {
  // Three things are needed: the file is missing, a problem is recorded, and that problem has a
  // source id. Otherwise the entry does not count as unreachable, and locateEntry() searches for
  // the file instead.
  if (entry.fileState != FileState::missing || !entry.firstProblem || !entry.firstProblem->sourceId) return std::nullopt;
  return registry_.notifier(folderReachProvider)->unreachableFor(entry.firstProblem->path);
}

void LibraryPage::locateEntry(const LibraryEntry& entry) {
  // If the whole folder is out of reach, choosing it again can bring back all that lies in it.
  // Otherwise a folder is searched for this one book.
  if (const std::optional<FolderGrant> grant = unreachable(entry)) {
    runDetached(chooseAgain(this, ctl_, *grant));
  } else {
    runDetached(locate(this, ctl_, QStringList{entry.book.id}));
  }
}

QString LibraryPage::titleOf(const QString& bookId) const {
  const auto byId = loadedById(state_);
  const auto it = byId.find(bookId);
  return it == byId.end() ? QStringLiteral("A book") : it->second->book.title;
}

QCoro::Task<void> LibraryPage::locate(QPointer<LibraryPage> self, std::shared_ptr<Controller> ctl, std::optional<QStringList> ids) {
  // The page must exist when this is called. The registry is taken now because `self` may be null
  // after any wait.
  services::Registry* registry = &self->registry_;
  const FolderPicker pick = registry->read(libraryFolderPickerProvider);
  QCoro::Task<std::optional<QString>> picking = pick();
  const std::optional<QString> folder = co_await std::move(picking);
  if (!folder || !self) co_return;
  // The notice for missing files reads this flag when it is built, so it takes a rebuild to show
  // that a search is running.
  self->locating_ = true;
  self->rebuild();
  try {
    const std::shared_ptr<libraryimport::FolderGrants> grants = registry->read(libraryimport::folderGrantsProvider);
    QCoro::Task<std::optional<FolderGrant>> granting = grants->grant(*folder);
    co_await std::move(granting);
    QCoro::Task<desktoplibrary::LocateReport> looking = ctl->locateFolder(*folder, std::move(ids));
    const desktoplibrary::LocateReport report = co_await std::move(looking);
    if (!self) co_return;
    int fixed = report.booksFixed();
    // Files that match by name alone are not relinked until the user agrees in the dialog.
    // Refusing them still keeps what was fixed before.
    if (!report.nameOnly.empty()) {
      QPointer<LibraryPage> page = self;
      auto* dialog = new NameOnlyDialog(report.nameOnly, [page](const QString& id) {
        return page ? page->titleOf(id) : QStringLiteral("A book");
      });
      QCoro::Task<std::optional<bool>> asking = showLibraryDialog(self.data(), dialog);
      const std::optional<bool> use = co_await std::move(asking);
      if (use && *use && self) {
        const std::shared_ptr<desktoplibrary::FileRelinker> relinker = registry->read(desktoplibrary::fileRelinkerProvider);
        QCoro::Task<void> applying = relinker->apply(report.nameOnly);
        co_await std::move(applying);
        QCoro::Task<void> reloading = ctl->reload();
        co_await std::move(reloading);
        // The matches are files, and a book can have several. Three matches in two books add 2 to
        // the count.
        std::set<QString> books;
        for (const auto& m : report.nameOnly) books.insert(m.bookId);
        fixed += int(books.size());
      }
    }
    if (!self) co_return;
    if (fixed > 0) {
      self->toast(QStringLiteral("Found ") + LibraryCopy::books(fixed) + QStringLiteral(" in ") + *folder, QString(), false);
    } else {
      self->toast(QStringLiteral("Nothing missing was found in ") + *folder,
                  report.foundNothing()
                      ? QStringLiteral("Nothing missing was found there. Pick the folder the books were moved to.")
                      : QString(),
                  false);
    }
  } catch (...) {
    if (self) self->toast(QStringLiteral("Couldn't look in that folder"), AppLog::errorText(std::current_exception()), true);
  }
  // Reached after a success and after an error alike; otherwise the notice would go on showing a
  // search that has ended.
  if (self) {
    self->locating_ = false;
    self->rebuild();
  }
}

QCoro::Task<void> LibraryPage::chooseAgain(QPointer<LibraryPage> self, std::shared_ptr<Controller> ctl, FolderGrant grant) {
  // Held by a shared pointer, so the choice and the reload can finish without the page.
  const std::shared_ptr<FolderReach> reach = self->registry_.notifier(folderReachProvider);
  bool failed = false;
  try {
    QCoro::Task<void> choosing = reach->chooseAgain(std::move(grant));
    co_await std::move(choosing);
    QCoro::Task<void> reloading = ctl->reload();
    co_await std::move(reloading);
  } catch (...) {
    failed = true;
    AppLog::error(QStringLiteral("folder reach: choose again"), std::current_exception());
  }
  // The details went to the log; the page shows only a short message. A success needs no toast,
  // since the reload brings the change into view.
  if (failed && self) self->toast(QStringLiteral("Couldn't look in that folder"), QStringLiteral("Try again."), true);
}

}  // namespace vn::libraryscreen

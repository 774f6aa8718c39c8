// The toolbar, its sort menu, filter tabs and selection bar.
#include "desktop/features/library_page/library_toolbar.h"

#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

#include "desktop/features/library/library_copy.h"
#include "desktop/ui/kit/paint/library_icons.h"
#include "desktop/features/library_page/wall/library_wall.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/formatting/format.h"
#include "desktop/ui/kit/motion/animated_value.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/text/vn_fields.h"
#include "desktop/ui/kit/paint/vn_icon.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/overlays/vn_popups.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "desktop/ui/kit/text/vn_text.h"
#include "desktop/ui/kit/access/vn_semantics.h"

namespace vn::libraryscreen {

using desktoplibrary::filterName;
using desktoplibrary::sortLabel;
using desktoplibrary::sortName;
using desktoptheme::VnContext;
using desktoptheme::VnType;
using desktoptheme::VnTypeContext;
using theme::VnTextStyle;

namespace {

// Builds and paints the pinned toolbar: an upper row that shows either the browse bar or the
// selection bar, above a scrolling row of filter tabs. State comes in through setInputs, which
// passes it on to the sort button, the selection bar and the tabs. Presses and typing go out
// through the toolbar's callbacks, and the sort, the filter and the selection shown change only
// when new inputs arrive. What fits in the selection bar is worked out by plain functions from
// text widths, apart from the widgets. Painted controls measure their text with the same helper
// for size hint and drawing, so the two must be changed together.
constexpr kit::VnIcon kSortIcon{0x21C5};
constexpr kit::VnIcon kCheckCircle{0x2713};
constexpr kit::VnIcon kBin{0x2421};

VnTextStyle uiStyle(qreal size, int weight) {
  VnTextStyle style;
  style.families = VnType::uiFamilies();
  style.size = size;
  style.weight = weight;
  return style;
}

// The scale is applied to the font size before measuring, not to the finished width. Rounding up
// keeps a sum of widths from falling short of the text: 40.2 px counts as 41.
qreal widthOf(const QString& text, qreal size, int weight, double textScale) {
  const QFontMetricsF metrics(uiStyle(size * textScale, weight).font());
  return std::ceil(metrics.horizontalAdvance(text));
}

QString finishedLabel(const SelectionSummary& s) {
  return s.allFinished ? QStringLiteral("Mark unfinished") : QStringLiteral("Mark finished");
}
QString transcribeLabel(const SelectionSummary& s) {
  return s.allTranscribed ? QStringLiteral("Transcribe again") : QStringLiteral("Transcribe");
}

// With no action under way this is false whatever the list holds.
bool running(const std::optional<BulkAction>& busy, std::initializer_list<BulkAction> actions) {
  return busy && std::find(actions.begin(), actions.end(), *busy) != actions.end();
}

// A filter with no entry in the counts reads as 0, so a tab can be built before its count is
// known.
int countFor(const LibraryListState& state, LibraryFilter filter) {
  const auto it = state.counts.byFilter.find(filter);
  return it == state.counts.byFilter.end() ? 0 : it->second;
}

// One item of the sort menu: a check slot, 10 px, the label.
class SortItem final : public kit::VnPressable {
 public:
  // The selected flag is fixed for the item's life; the menu builds new items on every opening, so
  // the check follows the sort in force then.
  SortItem(LibrarySort sort, bool selected, std::function<void()> onPressed, QWidget* parent)
      : VnPressable(parent), label_(sortLabel(sort)), selected_(selected) {
    setObjectName(QStringLiteral("sort-") + sortName(sort));
    setSemanticLabel(label_);
    setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    kit::setSemanticRole(this, QAccessible::MenuItem);
    kit::setSemanticSelected(this, selected);
    setFocusRingOutside(false);
    setOnPressed(std::move(onPressed));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  bool selected() const { return selected_; }

 protected:
  QSizeF contentSizeHint() const override { return {200, 40}; }
  void paintContent(QPainter& p, const QRectF& r, const desktoptheme::VnStates& states) override {
    const auto& palette = VnContext::vn(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pressed fill wins over the hover fill, and an item at rest paints no box, leaving the
    // menu's own surface.
    if (states.hovered || states.pressed) kit::drawBox(p, r, 8, states.pressed ? palette.pressedFill : palette.hoverFill);
    const QRectF slot(r.left() + 12, r.top(), 20, r.height());
    if (selected_) kit::paintIcon(p, kit::icons::check, slot, 16, palette.accent);
    // The check slot is kept even when empty, so all labels line up. In a row 240 px wide from 0
    // the slot ends at 32, and the text runs from 42 to 228, which is 186 px.
    const QRectF text(slot.right() + 10, r.top(), r.right() - 12 - slot.right() - 10, r.height());
    kit::drawText(p, text, Qt::AlignLeft | Qt::AlignVCenter, label_,
                  VnTypeContext::type(this).body().withColor(palette.textPrimary), true);
  }

 private:
  QString label_;
  bool selected_;
};

// A filter tab: label, 8 px, count; Missing files leads with a warning sign.
class FilterTab final : public kit::VnPressable {
 public:
  // Label, count and selection are taken once. A change in any of them reaches the screen by
  // refreshTabs building a new row of tabs.
  FilterTab(LibraryFilter filter, int count, bool selected, std::function<void()> onPressed, QWidget* parent)
      : VnPressable(parent),
        filter_(filter),
        label_(LibraryCopy::filterLabel(filter)),
        count_(LibraryCopy::count(count)),
        selected_(selected) {
    setObjectName(QStringLiteral("filter-") + filterName(filter));
    // The count is part of the spoken label, since the painted text is not a child label that
    // could be read by itself.
    setSemanticLabel(label_ + QStringLiteral(", ") + count_);
    setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    kit::setSemanticSelected(this, selected);
    setOnPressed(std::move(onPressed));
    // The ring's extent is added above and below the 36 px of content, so the focus ring has room
    // inside the widget.
    setFixedHeight(int(contentSizeHint().height() + 2 * kRingExtent));
  }
  bool selected() const { return selected_; }
  qreal fill() const { return fill_.value(); }

 protected:
  // A tab reached from the keyboard scrolls into the row's view.
  void focusInEvent(QFocusEvent* e) override {
    VnPressable::focusInEvent(e);
    // Only the nearest scroll area moves; the break leaves any outer one where it is.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
      if (auto* area = qobject_cast<QScrollArea*>(w)) {
        area->ensureWidgetVisible(this, 0, 0);
        break;
      }
    }
  }
  QSizeF contentSizeHint() const override {
    // The warning sign and its gap take 22 px on the Missing files tab alone, and paintContent
    // steps over the same 22.
    const qreal warning = filter_ == LibraryFilter::missingFile ? 14 + 8 : 0;
    // The sum follows the painting from left to right. A label of 60 and a count of 20 give 14 +
    // 60 + 8 + 20 + 14 = 116, or 138 with the warning sign.
    return {14 + warning + widthOf(label_, 14, 500, 1) + 8 + widthOf(count_, 13, 400, 1) + 14, 36};
  }
  void paintContent(QPainter& p, const QRectF& r, const desktoptheme::VnStates&) override {
    const auto& palette = VnContext::vn(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = selected_ ? palette.pressedFill : palette.hoverFill;
    // A selected tab is filled at once and ignores the hover animation; other tabs follow the
    // animated value from 0 to 1.
    const qreal shown = selected_ ? 1.0 : fill_.value();
    if (shown > 0) kit::drawBox(p, r, 8, kit::mix(Qt::transparent, fill, shown));
    qreal x = r.left() + 14;
    if (filter_ == LibraryFilter::missingFile) {
      kit::paintIcon(p, kit::icons::warning, QRectF(x, r.top(), 14, r.height()), 14, palette.danger);
      x += 14 + 8;
    }
    const qreal labelWidth = widthOf(label_, 14, 500, 1);
    // One spare pixel beyond the measured width keeps rounding from cutting the label.
    kit::drawText(p, QRectF(x, r.top(), labelWidth + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter, label_,
                  uiStyle(14, 500).withColor(selected_ ? palette.textPrimary : palette.textSecondary));
    x += labelWidth + 8;
    kit::drawText(p, QRectF(x, r.top(), r.right() - x, r.height()), Qt::AlignLeft | Qt::AlignVCenter, count_,
                  uiStyle(13, 400).withColor(selected_ ? palette.textSecondary : palette.textMuted));
  }
  void statesChanged() override {
    const auto s = states();
    // Pressed counts like hovered, so the fill stays while a press is held, and the duration comes
    // from the theme's motion setting.
    fill_.animateTo(s.hovered || s.pressed ? 1 : 0, desktoptheme::VnMotion::of(this, std::chrono::milliseconds(150)));
  }

 private:
  LibraryFilter filter_;
  QString label_;
  QString count_;
  bool selected_;
  kit::AnimatedValue fill_{this, 0, QEasingCurve::OutCubic};
};

// The search box: magnifier, the text, and the key cap unless compact.
class SearchBox final : public QWidget {
 public:
  explicit SearchBox(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("library-search"));
    setFixedHeight(40);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 8, 0);
    row->setSpacing(8);
    auto* icon = new kit::PaintLayer(
        QStringLiteral("library-search-icon"),
        [this](QPainter& p, const QRectF& r) { kit::paintIcon(p, kit::icons::search, r, 18, VnContext::vn(this).textMuted); },
        this);
    icon->setFixedSize(18, 18);
    row->addWidget(icon);
    edit = new QLineEdit(this);
    edit->setFrame(false);
    edit->setAccessibleName(QStringLiteral("Search library"));
    edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The field's colours come from the theme where it stands, set again on
    // every change of theme: a style sheet's palette kept the placeholder in
    // the colours of the theme it was built under.
    styleField();
    kit::installTextFieldKeys(edit);
    kit::installVnTextContextMenu(edit);
    // The box paints the frame around the field, so it watches the field's focus events to know
    // when the frame has to change.
    edit->installEventFilter(this);
    row->addWidget(edit, 1);
    cap = new QLabel(searchKeyCap(), this);
    cap->setObjectName(QStringLiteral("library-search-keycap"));
    QFont capFont = uiStyle(12, 400).font();
    cap->setFont(capFont);
    cap->setContentsMargins(6, 1, 6, 1);
    row->addWidget(cap);
    styleField();
  }
  void setCompact(bool compact) {
    // Compact shortens the placeholder and hides the key cap together, since the field then has to
    // share a narrow row with the sort and select buttons.
    edit->setPlaceholderText(compact ? QStringLiteral("Search") : QStringLiteral("Search titles, authors and readers"));
    cap->setVisible(!compact);
  }
  QLineEdit* edit = nullptr;
  QLabel* cap = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The event is only observed: it goes on to the base class, so the field still handles its own
    // focus.
    if (watched == edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
    return QWidget::eventFilter(watched, event);
  }
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    // Styling the field can itself raise a palette change. The flag stops that from calling
    // styleField again from within itself.
    if (event->type() == QEvent::PaletteChange && !styling_) styleField();
  }
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    // The theme is read again on showing, because what the constructor read may date from before
    // the box stood in its final place.
    styleField();
  }

 private:
  void styleField() {
    styling_ = true;
    const auto& palette = VnContext::vn(this);
    kit::applyVnFieldStyle(edit, palette);
    edit->setFont(VnTypeContext::type(parentWidget() ? parentWidget() : this).body().font());
    // The cap is null during the constructor's first call.
    if (cap) {
      cap->setStyleSheet(QStringLiteral("QLabel { color: %1; border: 1px solid %2; border-radius: 8px; }")
                             .arg(palette.textMuted.name(QColor::HexArgb), palette.border.name(QColor::HexArgb)));
    }
    styling_ = false;
  }
  bool styling_ = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto decoration = kit::vnInputDecoration(VnContext::vn(this));
    desktoptheme::VnStates states;
    states.focused = edit->hasFocus();
    const qreal bw = decoration.borderWidth(states);
    // The frame is drawn half a border inside the widget, so the stroke is not clipped at the
    // edge. A 2 px border moves each side in by 1, and a focus change that alters the width alters
    // the inset with it.
    kit::drawBox(p, QRectF(rect()).adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), decoration.radius, decoration.fill,
                 decoration.border(states), bw);
  }
};

}  // namespace

// This list is both the order and the content of the menu: a sort left out of it cannot be picked
// there, though the button can still show its label.
std::vector<LibrarySort> sortMenuOrder() {
  return {LibrarySort::recentActivity, LibrarySort::dateAdded, LibrarySort::title,
          LibrarySort::author,         LibrarySort::length,    LibrarySort::progress};
}

std::vector<LibraryFilter> filterTabs(LibraryFilter current, int missingCount) {
  std::vector<LibraryFilter> tabs{LibraryFilter::all, LibraryFilter::inProgress, LibraryFilter::finished,
                                  LibraryFilter::notStarted, LibraryFilter::transcribed};
  // The tab stays while it is the current filter even at a count of 0, so finding the last missing
  // file does not take away the tab the user is standing on.
  if (missingCount > 0 || current == LibraryFilter::missingFile) tabs.push_back(LibraryFilter::missingFile);
  return tabs;
}

QString searchKeyCap() { return QStringLiteral("Ctrl F"); }

qreal pinnedToolbarHeight(bool compact) {
  const qreal pad = compact ? 10 : 12;
  // The two rows, three pads and the divider line add up to 113 px, or 107 when compact. A change
  // to the row heights or pads in setInputs has to be carried over here.
  return 40 + 36 + 3 * pad + 1;
}

// Works from the texts alone, so the answer does not depend on which buttons are visible now. The
// labels measured must be the ones setSummary puts on the buttons, hence the shared label helpers.
SelectionBarMeasure measureSelectionBar(const SelectionSummary& summary, bool compact, double textScale) {
  SelectionBarMeasure m;
  for (const QString& label : {finishedLabel(summary), transcribeLabel(summary), QStringLiteral("Delete")}) {
    // With label widths of 100, 80 and 45 the three actions take 166 + 146 + 111 = 423. The fixed
    // 24 makes 447, and a Done of 36 with its 48 brings the total to 531.
    m.actions += widthOf(label, 14, 500, textScale) + 66;
  }
  m.actions += 24;
  m.actions += widthOf(QStringLiteral("Done"), 14, 500, textScale) + 40 + 8;  // the bar's own Done
  m.countBlock = widthOf(LibraryCopy::selected(summary.selectedCount), 16, 500, textScale) + 44;
  // Select all is offered only while some matching books are still unselected; at 12 of 12 it goes
  // away.
  m.hasSelectAll = summary.selectedCount < summary.matchCount;
  if (m.hasSelectAll) m.countBlock += widthOf(LibraryCopy::selectAll(summary.matchCount), 14, 500, textScale) + 28;
  // The length is measured only when it is known and the layout is not compact; otherwise
  // fitSelectionBar finds no length block to show.
  if (summary.selectedLength && !compact) {
    m.lengthBlock = widthOf(formatting::formatLength(*summary.selectedLength), 14, 400, textScale) + 8;
  }
  return m;
}

// As the bar narrows the length goes first, then the labelled buttons give way to icons, then
// Select all goes. Take a count block of 200, a length of 60 and actions of 531. At 800 px
// everything fits, since 791 is enough. At 760 the length is dropped, since 731 still fits. At 700
// the icons take over and Select all stays, since 200 + 144 fits.
SelectionBarFit fitSelectionBar(const SelectionBarMeasure& m, qreal width) {
  SelectionBarFit fit;
  fit.wide = m.countBlock + m.actions <= width;
  fit.showLength = fit.wide && m.lengthBlock > 0 && m.countBlock + m.lengthBlock + m.actions <= width;
  fit.showSelectAll = m.hasSelectAll && (fit.wide || m.countBlock + 144 <= width);
  return fit;
}

// ---- the sort button

class LibraryToolbar::SortButton final : public kit::VnPressable {
 public:
  SortButton(std::function<void(LibrarySort)> onSort, QWidget* parent) : VnPressable(parent), onSort_(std::move(onSort)) {
    setObjectName(QStringLiteral("library-sort"));
    setOnPressed([this] { open(); });
    // Gives the button a label, tooltip and size before the first inputs arrive.
    setSort(LibrarySort::recentActivity);
  }
  void setSort(LibrarySort sort) {
    sort_ = sort;
    const QString label = QStringLiteral("Sort: ") + sortLabel(sort);
    setToolTip(label);
    setSemanticLabel(label);
    // The width depends on the label, so the layout has to ask for the size again; a repaint alone
    // would leave the old width.
    updateGeometry();
    update();
  }
  // Null until the menu has been opened, and null again once the flyout is destroyed.
  QWidget* menu() const { return menu_; }

 protected:
  // These are the steps paintContent takes from left to right: a label of 90 px gives 12 + 16 + 8
  // + 90 + 8 + 14 + 12 = 160.
  QSizeF contentSizeHint() const override { return {12 + 16 + 8 + widthOf(sortLabel(sort_), 14, 500, 1) + 8 + 14 + 12, 40}; }
  void paintContent(QPainter& p, const QRectF& r, const desktoptheme::VnStates& states) override {
    const auto& palette = VnContext::vn(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor lit = kit::mix(palette.surface, palette.hoverFill, hover_.value());
    // A press shows its fill at once, while hover blends in from the surface colour.
    const QColor fill = states.pressed ? palette.pressedFill : lit;
    kit::drawBox(p, r.adjusted(0.5, 0.5, -0.5, -0.5), 8, fill, palette.border);
    qreal x = r.left() + 12;
    kit::paintIcon(p, kSortIcon, QRectF(x, r.top(), 16, r.height()), 16, palette.textSecondary);
    x += 16 + 8;
    const qreal w = widthOf(sortLabel(sort_), 14, 500, 1);
    kit::drawText(p, QRectF(x, r.top(), w + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter, sortLabel(sort_),
                  uiStyle(14, 500).withColor(palette.textPrimary));
    x += w + 8;
    kit::paintIcon(p, kit::icons::chevronDown, QRectF(x, r.top(), 14, r.height()), 14, palette.textSecondary);
  }

 private:
  void open() {
    // The sort is copied for the builder, so the check marks the sort in force when the menu was
    // opened.
    const LibrarySort current = sort_;
    menu_ = kit::openVnFlyout(
        this,
        [this, current](QWidget* parent) {
          auto* list = new QWidget(parent);
          list->setObjectName(QStringLiteral("library-sort-menu"));
          auto* col = new QVBoxLayout(list);
          col->setContentsMargins(0, 0, 0, 0);
          col->setSpacing(0);
          for (LibrarySort sort : sortMenuOrder()) {
            col->addWidget(new SortItem(sort, sort == current, [this, sort] { choose(sort); }, list));
          }
          return list;
        },
        kit::FlyoutPlacement::belowRight, 240);
  }
  void choose(LibrarySort sort) {
    // The flyout may have gone by itself, which leaves the guarded pointer null. The button's own
    // sort is not touched here: it changes when the owner answers the callback with new inputs.
    if (menu_) menu_->close();
    if (onSort_) onSort_(sort);
  }
  void statesChanged() override {
    hover_.animateTo(states().hovered ? 1 : 0, desktoptheme::VnMotion::of(this, std::chrono::milliseconds(150)));
  }
  std::function<void(LibrarySort)> onSort_;
  LibrarySort sort_ = LibrarySort::recentActivity;
  QPointer<QWidget> menu_;
  kit::AnimatedValue hover_{this, 0};
};

// ---- the selection bar

class LibraryToolbar::SelectionBar final : public QWidget {
 public:
  // Both forms of the three bulk actions, labelled and icon, are built once and live side by side
  // in the row; refit decides which form shows. The callbacks are copied, so the bar does not
  // depend on the caller's object.
  SelectionBar(const ToolbarCallbacks& callbacks, QWidget* parent) : QWidget(parent), callbacks_(callbacks) {
    setObjectName(QStringLiteral("selection-bar"));
    setAccessibleName(QStringLiteral("Selection"));
    // The bar fits itself to the width it is given, never the other way round.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    const auto type = VnTypeContext::type(parent);
    const auto& palette = VnContext::vn(parent);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* clear = new kit::VnIconButton(kit::icons::close, QStringLiteral("Clear selection"), this);
    clear->setObjectName(QStringLiteral("selection-clear"));
    clear->setButtonSize(36);
    clear->setIconSize(20);
    clear->setOnPressed([this] { call(callbacks_.clearSelection); });
    row->addWidget(clear);
    row->addSpacing(8);
    count_ = new kit::VnEllipsisText(QString(), uiStyle(16, 500).withColor(palette.textPrimary), this);
    count_->setObjectName(QStringLiteral("selection-count"));
    count_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    row->addWidget(count_, 0);
    // The gap is a widget and not layout spacing, so that it can be hidden along with the length;
    // the gap before Select all works the same way.
    lengthGap_ = new QWidget(this);
    lengthGap_->setFixedWidth(8);
    row->addWidget(lengthGap_);
    length_ = kit::makeStyledLabel(QString(), type.body().withColor(palette.textMuted), this);
    length_->setObjectName(QStringLiteral("selection-length"));
    row->addWidget(length_);
    allGap_ = new QWidget(this);
    allGap_->setFixedWidth(8);
    row->addWidget(allGap_);
    all_ = new kit::VnTextButton(QString(), this);
    all_->setObjectName(QStringLiteral("selection-all"));
    row->addWidget(all_);
    row->addStretch(1);
    // The labelled and the icon form of an action share one object name, so a search by name finds
    // two widgets and has to check which one is visible.
    const auto wide = [&](const QString& key, kit::VnIcon icon) {
      auto* b = new kit::VnSecondaryButton(QString(), this);
      b->setObjectName(key);
      b->setIcon(icon);
      row->addSpacing(8);
      row->addWidget(b);
      return b;
    };
    const auto narrow = [&](const QString& key, kit::VnIcon icon) {
      auto* b = new kit::VnIconButton(icon, QString(), this);
      b->setObjectName(key);
      b->setButtonSize(40);
      b->setIconSize(18);
      row->addWidget(b);
      return b;
    };
    wideFinished_ = wide(QStringLiteral("bulk-finished"), kCheckCircle);
    wideTranscribe_ = wide(QStringLiteral("bulk-transcribe"), icons::quote);
    wideDelete_ = wide(QStringLiteral("bulk-delete"), kBin);
    // Only Delete is marked as dangerous; its icon form gets the danger colour instead.
    wideDelete_->setDanger(true);
    row->addSpacing(8);
    iconFinished_ = narrow(QStringLiteral("bulk-finished"), kCheckCircle);
    row->addSpacing(8);
    iconTranscribe_ = narrow(QStringLiteral("bulk-transcribe"), icons::quote);
    row->addSpacing(8);
    iconDelete_ = narrow(QStringLiteral("bulk-delete"), kBin);
    iconDelete_->setIconColor(palette.danger);
    // "Done" keeps the place of the browse bar's Select and Done, so a press
    // there after an action never lands on Delete.
    row->addSpacing(8);
    done_ = new kit::VnSecondaryButton(QStringLiteral("Done"), this);
    done_->setObjectName(QStringLiteral("selection-done"));
    done_->setAction([this] { call(callbacks_.clearSelection); });
    row->addWidget(done_);
  }

  void setSummary(const SelectionSummary& summary, bool compact) {
    summary_ = summary;
    compact_ = compact;
    count_->setText(LibraryCopy::selected(summary.selectedCount));
    length_->setText(summary.selectedLength ? formatting::formatLength(*summary.selectedLength) : QString());
    all_->setLabel(LibraryCopy::selectAll(summary.matchCount));
    const bool busy = summary.busyAction.has_value();
    // During a bulk action Select all is left without a handler, so the selection cannot grow
    // under the running action.
    all_->setOnPressed(busy ? std::function<void()>() : [this] { call(callbacks_.selectAll); });
    // One button stands for both directions, so either of the two actions counts as its run;
    // Transcribe and Transcribe again are paired likewise.
    const bool finishedRuns = running(summary.busyAction, {BulkAction::markFinished, BulkAction::markUnfinished});
    const bool transcribeRuns = running(summary.busyAction, {BulkAction::transcribe, BulkAction::retranscribe});
    const bool deleteRuns = running(summary.busyAction, {BulkAction::delete_});
    // The handler follows the same flag as the label: only when every selected book is finished
    // does the button mark them unfinished.
    const auto finish = summary.allFinished ? callbacks_.markUnfinished : callbacks_.markFinished;
    // The callback is captured by value, since the handler outlives this call. While anything is
    // busy the result is empty, which leaves the button with nothing to run.
    const auto action = [this, busy](const std::function<void()>& fn) -> std::function<void()> {
      if (busy) return {};
      return [this, fn] { call(fn); };
    };
    const auto setWide = [&](kit::VnSecondaryButton* b, const QString& label, bool runs, std::function<void()> fn) {
      b->setLabel(label);
      b->setToolTip(label);
      b->setSemanticLabel(label);
      b->setAction(std::move(fn));
      b->setRunning(runs);
      // Another action's run disables this one.
      if (busy && !runs) b->setAction({});
    };
    // The icon buttons get no running mark; during a run all three simply hold an empty handler.
    const auto setIcon = [&](kit::VnIconButton* b, const QString& label, std::function<void()> fn) {
      b->setLabel(label);
      b->setToolTip(label);
      b->setOnPressed(std::move(fn));
    };
    setWide(wideFinished_, finishedLabel(summary), finishedRuns, action(finish));
    setWide(wideTranscribe_, transcribeLabel(summary), transcribeRuns, action(callbacks_.transcribe));
    setWide(wideDelete_, QStringLiteral("Delete"), deleteRuns, action(callbacks_.remove));
    setIcon(iconFinished_, finishedLabel(summary), action(finish));
    setIcon(iconTranscribe_, transcribeLabel(summary), action(callbacks_.transcribe));
    setIcon(iconDelete_, QStringLiteral("Delete"), action(callbacks_.remove));
    // New counts and labels change the measured widths even when the bar's own width stays the
    // same, so fitting on resize alone would not be enough.
    refit();
  }
  const SelectionBarFit& fit() const { return fit_; }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    refit();
  }

 private:
  // Callbacks are optional; an empty one makes the press do nothing.
  void call(const std::function<void()>& fn) {
    if (fn) fn();
  }
  void refit() {
    const SelectionBarMeasure measure = measureSelectionBar(summary_, compact_);
    // The fit depends on the summary and the bar's width only. As the bar's size policy ignores
    // its contents, showing or hiding children does not feed back into that width.
    fit_ = fitSelectionBar(measure, width());
    length_->setVisible(fit_.showLength);
    lengthGap_->setVisible(fit_.showLength);
    all_->setVisible(fit_.showSelectAll);
    allGap_->setVisible(fit_.showSelectAll);
    for (QWidget* w : {static_cast<QWidget*>(wideFinished_), static_cast<QWidget*>(wideTranscribe_),
                       static_cast<QWidget*>(wideDelete_)}) {
      w->setVisible(fit_.wide);
    }
    for (QWidget* w : {static_cast<QWidget*>(iconFinished_), static_cast<QWidget*>(iconTranscribe_),
                       static_cast<QWidget*>(iconDelete_)}) {
      // Exactly one form of the actions is visible at a time, as both loops read the same flag
      // with opposite sense.
      w->setVisible(!fit_.wide);
    }
  }

  ToolbarCallbacks callbacks_;
  SelectionSummary summary_;
  bool compact_ = false;
  SelectionBarFit fit_;
  kit::VnEllipsisText* count_ = nullptr;
  QWidget* lengthGap_ = nullptr;
  QLabel* length_ = nullptr;
  QWidget* allGap_ = nullptr;
  kit::VnTextButton* all_ = nullptr;
  kit::VnSecondaryButton* wideFinished_ = nullptr;
  kit::VnSecondaryButton* wideTranscribe_ = nullptr;
  kit::VnSecondaryButton* wideDelete_ = nullptr;
  kit::VnIconButton* iconFinished_ = nullptr;
  kit::VnIconButton* iconTranscribe_ = nullptr;
  kit::VnIconButton* iconDelete_ = nullptr;
  kit::VnSecondaryButton* done_ = nullptr;
};

// ---- the toolbar

LibraryToolbar::LibraryToolbar(ToolbarCallbacks callbacks, QWidget* parent) : QWidget(parent), callbacks_(std::move(callbacks)) {
  setObjectName(QStringLiteral("library-toolbar"));
  setAutoFillBackground(false);
  auto* col = new QVBoxLayout(this);
  col->setSpacing(0);
  auto* upper = new QWidget(this);
  // The fixed height keeps the tabs below in place when the browse bar and the selection bar
  // change over.
  upper->setFixedHeight(40);
  auto* stack = new QStackedLayout(upper);
  stack->setContentsMargins(0, 0, 0, 0);

  browse_ = new QWidget(upper);
  browse_->setObjectName(QStringLiteral("browse-bar"));
  auto* row = new QHBoxLayout(browse_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* box = new SearchBox(browse_);
  searchBox_ = box;
  search_ = box->edit;
  keyCap_ = box->cap;
  // textEdited fires for the user's typing only, so setting the field's text from code does not
  // start a search.
  QObject::connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (callbacks_.onSearch) callbacks_.onSearch(text);
  });
  row->addWidget(box, 1);
  browseStretch_ = new QWidget(browse_);
  browseStretch_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  row->addWidget(browseStretch_, 1);
  row->addSpacing(8);
  sort_ = new SortButton(callbacks_.onSort, browse_);
  row->addWidget(sort_);
  row->addSpacing(8);
  auto* select = new kit::VnSecondaryButton(QStringLiteral("Select"), browse_);
  select->setObjectName(QStringLiteral("library-select"));
  select->setAction([this] {
    if (callbacks_.toggleSelectMode) callbacks_.toggleSelectMode();
  });
  // Kept under its base type; setInputs casts it back to a secondary button to change the label,
  // so the widget made here must stay of that class.
  select_ = select;
  row->addWidget(select);
  stack->addWidget(browse_);

  selection_ = new SelectionBar(callbacks_, upper);
  stack->addWidget(selection_);
  col->addWidget(upper);
  // This spacer is item 1 of the column, and setInputs finds it by that index to resize it.
  // Anything inserted before it would break that lookup.
  col->addSpacing(12);

  auto* scroller = new QScrollArea(this);
  scroller->setObjectName(QStringLiteral("library-filter-scroll"));
  scroller->setFocusPolicy(Qt::NoFocus);  // the tabs are the stops
  scroller->setFrameShape(QFrame::NoFrame);
  scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroller->setWidgetResizable(true);
  // The extra height leaves room for the focus ring above and below the tabs, which the scroll
  // area would otherwise clip.
  scroller->setFixedHeight(36 + 2 * int(kit::VnPressable::kRingExtent));
  scroller->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  scroller->viewport()->setAutoFillBackground(false);
  tabsHolder_ = scroller;
  col->addWidget(scroller);
  col->addStretch(1);
  // Runs the full update once with the default inputs. The first-run flag forces the compact
  // branch, so the search box gets its width and placeholder even though nothing differs from the
  // stored inputs.
  setInputs(inputs_);
}

QWidget* LibraryToolbar::sortMenu() const { return sort_->menu(); }

void LibraryToolbar::setInputs(const ToolbarInputs& inputs) {
  // This has to be compared before the stored inputs are overwritten on the next line, or a change
  // of layout would never be seen.
  const bool compactChanged = first_ || inputs.compact != inputs_.compact;
  inputs_ = inputs;
  first_ = false;
  const qreal pad = inputs.compact ? 10 : 12;
  auto* col = static_cast<QVBoxLayout*>(layout());
  // The extra pixel at the bottom keeps the contents off the divider that paintEvent draws there.
  col->setContentsMargins(int(inputs.sideInset), int(pad), int(inputs.sideInset), int(pad) + 1);
  // The tab row already carries the ring's extent above its tabs, so the gap is shortened by that
  // much to leave one pad between what is seen.
  if (auto* gap = col->itemAt(1)->spacerItem()) gap->changeSize(0, int(pad) - int(kit::VnPressable::kRingExtent));
  if (compactChanged) {
    static_cast<SearchBox*>(searchBox_)->setCompact(inputs.compact);
    auto* row = static_cast<QHBoxLayout*>(browse_->layout());
    // Compact: the field takes the free width; otherwise 380 and a flexible space.
    if (inputs.compact) {
      searchBox_->setMinimumWidth(0);
      // The wide layout's fixed width sets both minimum and maximum, so both have to be lifted
      // before the field can stretch.
      searchBox_->setMaximumWidth(QWIDGETSIZE_MAX);
      browseStretch_->hide();
      row->setStretchFactor(searchBox_, 1);
    } else {
      searchBox_->setFixedWidth(380);
      browseStretch_->show();
    }
  }
  sort_->setSort(inputs.state.query.sort);
  static_cast<kit::VnSecondaryButton*>(select_)->setLabel(inputs.selectMode ? QStringLiteral("Done") : QStringLiteral("Select"));
  auto* stack = static_cast<QStackedLayout*>(browse_->parentWidget()->layout());
  // Select mode with nothing selected keeps the browse bar, whose button then reads Done; the
  // selection bar comes only with the first selected book.
  const bool selecting = inputs.summary && inputs.summary->selectedCount >= 1;
  // Filled before it is brought to the front, so it does not appear with the texts of an earlier
  // selection.
  if (selecting) selection_->setSummary(*inputs.summary, inputs.compact);
  QWidget* upper = selecting ? static_cast<QWidget*>(selection_) : browse_;
  // Inputs arrive for many reasons, and only a real change of bar starts the fade.
  if (stack->currentWidget() != upper) {
    stack->setCurrentWidget(upper);
    fadeIn(upper);
  }
  refreshTabs();
  // A spacer's new size takes effect only once its layout is invalidated.
  col->invalidate();
}

void LibraryToolbar::fadeIn(QWidget* bar) {
  const auto duration = desktoptheme::VnMotion::of(this, std::chrono::milliseconds(150));
  // With motion turned off, or before the toolbar is on screen, the bar simply appears; this
  // covers the call from the constructor.
  if (duration.count() <= 0 || !isVisible()) return;
  auto* effect = new QGraphicsOpacityEffect(bar);
  // The widget owns its effect and deletes the previous one, so a fade started during another
  // replaces it, together with the animation that belongs to it.
  bar->setGraphicsEffect(effect);
  auto* fade = new QPropertyAnimation(effect, "opacity", effect);
  fade->setStartValue(0.0);
  fade->setEndValue(1.0);
  fade->setDuration(int(duration.count()));
  // The effect owns the animation: it goes after the animation's signal.
  QObject::connect(fade, &QAbstractAnimation::finished, bar, [bar] { bar->setGraphicsEffect(nullptr); }, Qt::QueuedConnection);
  fade->start();
}

void LibraryToolbar::refreshTabs() {
  const auto tabs = filterTabs(inputs_.state.query.filter, inputs_.missingCount);
  // The key holds everything the tabs show: the current filter, then each tab with its count. With
  // filter 0 current and counts of 12 and 3 for filters 0 and 1 it begins 0;0=12;1=3.
  QString key = QString::number(int(inputs_.state.query.filter));
  for (LibraryFilter f : tabs) key += u';' + QString::number(int(f)) + u'=' + QString::number(countFor(inputs_.state, f));
  // Equal keys keep the existing widgets, so keyboard focus, hover and scroll position survive
  // updates that do not concern the tabs.
  if (key == tabsKey_ && tabs_) return;
  tabsKey_ = key;
  auto* scroller = static_cast<QScrollArea*>(tabsHolder_);
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("library-filters"));
  row->setAccessibleName(QStringLiteral("Filter"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  // Neighbouring tabs each carry a ring's extent at their sides, so the layout spacing is reduced
  // by two of them to leave 8 px between the visible boxes.
  layout->setSpacing(8 - 2 * int(kit::VnPressable::kRingExtent));
  for (LibraryFilter filter : tabs) {
    layout->addWidget(new FilterTab(filter, countFor(inputs_.state, filter), filter == inputs_.state.query.filter,
                                    [this, filter] {
                                      if (callbacks_.onFilter) callbacks_.onFilter(filter);
                                    },
                                    row));
  }
  layout->addStretch(1);
  installRowKeys(row);
  // The old row may be inside its own press: it goes after this turn.
  if (tabs_) {
    // setWidget deletes the widget it replaces at once. Taking the old row out first leaves its
    // deletion to deleteLater, after the press that led here has returned.
    scroller->takeWidget();
    tabs_->hide();
    tabs_->deleteLater();
  }
  // The scroll area takes ownership of the new row, which was made without a parent.
  scroller->setWidget(row);
  // The scroll area fills its widget with the toolkit's window colour; the
  // tabs lie on the toolbar's own canvas instead.
  row->setAutoFillBackground(false);
  tabs_ = row;
}

void LibraryToolbar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const auto& palette = VnContext::vn(this);
  p.fillRect(rect(), palette.canvas);
  // The divider takes the last pixel row, over the canvas fill, so it has to be painted second.
  p.fillRect(QRectF(0, height() - 1, width(), 1), palette.divider);
}

}  // namespace vn::libraryscreen

// The row pieces of the Discover front page.
#include "desktop/features/discover/discover_rows.h"

#include "desktop/features/discover/discover_card.h"
#include "desktop/ui/kit/paint/library_icons.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/theme/vn_type.h"
#include "desktop/ui/kit/motion/glide_offset.h"
#include "desktop/ui/kit/controls/vn_buttons.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "desktop/ui/kit/text/vn_text.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vn::discover {

using namespace std::chrono_literals;
using desktoptheme::VnContext;
using desktoptheme::VnMotion;
using desktoptheme::VnTypeContext;

namespace {

// Builds the horizontal cover strips, their headers and the arrow-key movement between controls.
// The strip's horizontal scroll bar is hidden but holds the shared state: key focus, the header's
// arrows and the paging glide move it, and its signals bring the edge fade and the arrows up to
// date. A strip has to exist before its header, which connects to that scroll bar when it is
// built.
constexpr int kSidePad = 8;
constexpr int kTopPad = 6;
constexpr int kPlaceholders = 6;
constexpr auto kPaging = 500ms;

// Text fields need the arrow keys for their own cursor or value, so key movement neither leaves
// one nor lands on one.
bool isTextField(const QWidget* w) {
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
         qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w);
}

// The nearest control of `group` from `from` in the direction (dx, dy): the
// closest among those overlapping it across the direction, else the closest
// of all that lie that way.
QWidget* nearestControl(QWidget* group, QWidget* from, int dx, int dy) {
  // All rectangles are mapped into the group's coordinates, since the controls may sit under
  // different parents.
  const QRect origin(from->mapTo(group, QPoint(0, 0)), from->size());
  const QPointF centre = QRectF(origin).center();
  QWidget* best = nullptr;
  bool bestOverlaps = false;
  qreal bestScore = std::numeric_limits<qreal>::max();
  for (QWidget* w : group->findChildren<QWidget*>()) {
    if (w == from || !w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus) || isTextField(w)) continue;
    // A container and the controls inside it cover the same spot, so neither counts as a neighbour
    // of the other.
    if (w->isAncestorOf(from) || from->isAncestorOf(w)) continue;
    const QRect r(w->mapTo(group, QPoint(0, 0)), w->size());
    const QPointF c = QRectF(r).center();
    // Multiplying by the direction makes the distance positive for controls that lie that way, for
    // left and up as well. Those level with or behind the start are dropped.
    const qreal along = dx != 0 ? (c.x() - centre.x()) * dx : (c.y() - centre.y()) * dy;
    if (along <= 0.5) continue;
    const bool overlaps = dx != 0 ? r.top() < origin.bottom() && r.bottom() > origin.top()
                                  : r.left() < origin.right() && r.right() > origin.left();
    const qreal across = dx != 0 ? std::abs(c.y() - centre.y()) : std::abs(c.x() - centre.x());
    const qreal score = overlaps ? along : std::hypot(along, across);
    // Overlap outranks distance. Going right, a control in the same row 300 away beats one that is
    // 30 across and 40 down, though that one scores only 50.
    if ((overlaps && !bestOverlaps) || (overlaps == bestOverlaps && score < bestScore)) {
      best = w;
      bestOverlaps = overlaps;
      bestScore = score;
    }
  }
  return best;
}

// Scrolls every scroll area around `w` (inside `group`'s window) so it is seen.
void revealInAreas(QWidget* w) {
  // Goes on past the first scroll area, because a strip that scrolls sideways can itself lie in a
  // page that scrolls down.
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    if (auto* area = qobject_cast<QScrollArea*>(p); area && area->widget() && area->widget()->isAncestorOf(w)) {
      area->ensureWidgetVisible(w, 0, 0);
    }
  }
}

class DiscoverKeysFilter final : public QObject {
 public:
  // The group is also the parent, so the filter is deleted with it and the bare group pointer
  // stays valid for the filter's whole life.
  DiscoverKeysFilter(QWidget* group, bool vertical) : QObject(group), group_(group), vertical_(vertical) {}

 protected:
  // Sees the key presses that reach the group, including those a focused child ignored and Qt
  // passed up to its parents. Returning true ends that journey; returning false lets outer widgets
  // have the key.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // The keypad flag is let through because some platforms set it on the ordinary arrow keys.
    // With Shift, Ctrl or Alt held the key is left to others.
    if (key->modifiers() & ~Qt::KeypadModifier) return false;
    int dx = 0;
    int dy = 0;
    switch (key->key()) {
      case Qt::Key_Left: dx = -1; break;
      case Qt::Key_Right: dx = 1; break;
      // In a horizontal group up and down leave both steps at 0, so the key passes on and can move
      // between strips in an outer group.
      case Qt::Key_Up: dy = vertical_ ? -1 : 0; break;
      case Qt::Key_Down: dy = vertical_ ? 1 : 0; break;
      default: break;
    }
    if (dx == 0 && dy == 0) return false;
    QWidget* from = QApplication::focusWidget();
    if (!from || !group_->isAncestorOf(from) || isTextField(from)) return false;
    // At the last control the key stays here, so the strip does not scroll
    // away from the focus.
    if (QWidget* to = nearestControl(group_, from, dx, dy)) {
      to->setFocus(Qt::TabFocusReason);
      revealInAreas(to);
    }
    return true;
  }

 private:
  QWidget* group_;
  bool vertical_;
};

}  // namespace

// The switch is exact: a width of 1000 gets the first pair, 999 the second.
RowSizes rowSizesFor(int width) { return width >= 1000 ? RowSizes{156, 24} : RowSizes{136, 16}; }

// Keeps 120 px of the old view on screen for orientation: a viewport of 1000 moves by 880. Below
// 280 the floor of 160 takes over, so a narrow strip still moves.
int rowPageStep(int viewport) { return std::max(viewport - 120, 160); }

void installDiscoverKeys(QWidget* group, bool vertical) {
  group->installEventFilter(new DiscoverKeysFilter(group, vertical));
}

// ---- edge fade

ScrollEdgeFade::ScrollEdgeFade(QAbstractScrollArea* area) : QObject(area), area_(area) {
  effect_ = new kit::EdgeFadeEffect({32, 64, 0}, area);
  // The area takes ownership of the effect. A widget holds one graphics effect at a time, so
  // setting another on this area would delete the fade.
  area->setGraphicsEffect(effect_);
  connect(area->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { sync(); });
  connect(area->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { sync(); });
  // The signals report only later changes, so the starting state is read here.
  sync();
}

void ScrollEdgeFade::sync() {
  if (!area_ || !effect_) return;
  const QScrollBar* bar = area_->horizontalScrollBar();
  effect_->set(kit::scrollEdgesOf(bar->value(), bar->maximum()));
}

// ---- cover strip

CoverRow::CoverRow(int count, CardBuilder builder, RowSizes sizes, const QString& label, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("cover-row"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  list_ = new QScrollArea(this);
  list_->setObjectName(QStringLiteral("cover-row-list"));
  list_->setAccessibleName(label);
  list_->setFrameShape(QFrame::NoFrame);
  // A hidden scroll bar still keeps its range and value, which offset, page, the fade and the
  // header arrows all rely on.
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The content keeps its own width instead of being fitted to the viewport; the part that sticks
  // out is what gives the strip something to scroll.
  list_->setWidgetResizable(false);
  list_->setFocusPolicy(Qt::NoFocus);
  list_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  column->addWidget(list_);

  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(kSidePad, kTopPad, kSidePad, kTopPad);
  row->setSpacing(sizes.gap);
  for (int i = 0; i < count; ++i) {
    // Every card is built here, in order, with the content as its parent. The builder is not kept,
    // so it may refer to things that live only as long as this call.
    QWidget* card = builder(content, i, sizes.card);
    card->setFixedWidth(sizes.card);
    row->addWidget(card, 0, Qt::AlignTop);
  }
  // Needed after the last card is added: the scroll area does not size the content, so it must
  // already have its full extent.
  content->adjustSize();
  installDiscoverKeys(content, false);
  kit::setSeeThroughContent(*list_, content);
  fade_ = new ScrollEdgeFade(list_);
  // A square cover, the caption below it, and 12 for kTopPad above and below.
  setFixedHeight(sizes.card + discoverCaption().height + 12);
}

// Builds an ordinary strip with skeleton cards, so the placeholder has the same height and spacing
// as the real strip and nothing shifts when that replaces it.
CoverRow* CoverRow::loading(RowSizes sizes, const QString& label, QWidget* parent) {
  auto* strip = new CoverRow(
      kPlaceholders, [](QWidget* p, int, qreal w) { return makeDiscoverCardSkeleton(w, p); }, sizes, label, parent);
  // One shimmer for the whole strip: the scope takes the cards' row.
  QWidget* cards = strip->list_->takeWidget();
  auto* scope = new kit::SkeletonScope(cards);
  scope->adjustSize();
  kit::setSeeThroughContent(*strip->list_, scope);
  return strip;
}

int CoverRow::offset() const { return list_->horizontalScrollBar()->value(); }
int CoverRow::maxOffset() const { return list_->horizontalScrollBar()->maximum(); }
// The scroll bar clamps the value to its range, and its valueChanged signal then updates the fade
// and the header.
void CoverRow::setOffset(int offset) { list_->horizontalScrollBar()->setValue(offset); }
kit::ScrollEdges CoverRow::edges() const { return kit::scrollEdgesOf(offset(), maxOffset()); }

void CoverRow::page(int direction) {
  // With a viewport of 1000 and a maximum of 1500, the first page forward goes to 880 and the
  // second stops at 1500 instead of 1760.
  const int target = std::clamp(offset() + direction * rowPageStep(list_->viewport()->width()), 0, maxOffset());
  // A glide still running would keep writing its own offsets against the new one. The new glide
  // starts from wherever the strip is now.
  if (paging_) paging_->stop();
  paging_ = kit::glideOffset(this, offset(), target, VnMotion::of(this, kPaging), [this](int v) { setOffset(v); });
}

// ---- row header

RowHeader::RowHeader(const QString& id, const QString& title, const std::optional<QString>& count,
                     std::function<void()> seeAll, CoverRow* strip, QWidget* parent)
    : QWidget(parent), strip_(strip) {
  setObjectName(QStringLiteral("row-header-") + id);
  const auto type = VnTypeContext::type(this);
  const auto& palette = VnContext::vn(this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto* name = new kit::VnEllipsisText(title, type.h1(), this);
  name->setObjectName(QStringLiteral("row-title"));
  row->addWidget(name, 0, Qt::AlignBottom);
  if (count) {
    row->addSpacing(10);
    auto* figure = kit::makeStyledLabel(*count, type.tabular().withColor(palette.textMuted), this);
    figure->setObjectName(QStringLiteral("row-count"));
    // Set a little lower than the title, as a count beside a heading reads.
    figure->setContentsMargins(0, 6, 0, 0);
    row->addWidget(figure, 0, Qt::AlignBottom);
  }
  row->addStretch(1);
  // An empty function means the row has nothing more to show, so no button is made.
  if (seeAll) {
    row->addSpacing(12);
    auto* all = new kit::VnTextButton(QStringLiteral("See all"), this);
    all->setObjectName(QStringLiteral("row-see-all-") + id);
    all->setOnPressed(std::move(seeAll));
    row->addWidget(all, 0, Qt::AlignVCenter);
  }
  if (strip) {
    const auto arrow = [this, id](kit::VnIcon icon, const QString& label, const QString& key) {
      auto* button = new kit::VnIconButton(icon, label, this);
      button->setObjectName(key + id);
      button->setButtonSize(36);
      button->setIconSize(16);
      button->setRound(true);
      button->setBordered(true);
      // Enabled by the first sync once the strip knows its extent.
      button->setEnabled(false);
      return button;
    };
    back_ = arrow(libraryscreen::icons::chevronLeft, QStringLiteral("Scroll left"), QStringLiteral("row-scroll-left-"));
    forward_ = arrow(libraryscreen::icons::chevronRight, QStringLiteral("Scroll right"), QStringLiteral("row-scroll-right-"));
    row->addSpacing(8);
    row->addWidget(back_, 0, Qt::AlignVCenter);
    row->addSpacing(8);
    row->addWidget(forward_, 0, Qt::AlignVCenter);
    // The range changes when the strip is laid out or resized, which can turn an arrow on or off
    // without any scrolling.
    QScrollBar* bar = strip->list()->horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] { sync(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this] { sync(); });
  }
  sync();
}

void RowHeader::sync() {
  // A header made without a strip has no arrows, yet the constructor still calls this.
  if (!back_ || !forward_) return;
  const kit::ScrollEdges edges = strip_ ? strip_->edges() : kit::ScrollEdges{};
  // The kit draws a control without an action as disabled.
  const auto apply = [this](kit::VnIconButton* arrow, bool can, int direction) {
    // Scrolling calls this for every step, so the action is replaced only when an arrow changes
    // state. Both arrows start disabled and without an action, which matches the first comparison.
    if (arrow->isEnabled() == can) return;
    arrow->setEnabled(can);
    arrow->setOnPressed(can ? std::function<void()>([this, direction] {
      if (strip_) strip_->page(direction);
    })
                            : std::function<void()>());
  };
  apply(back_, edges.back, -1);
  apply(forward_, edges.forward, 1);
  // A disabled arrow says nothing when hovered.
  back_->setToolTip(edges.back ? back_->accessibleName() : QString());
  forward_->setToolTip(edges.forward ? forward_->accessibleName() : QString());
}

}  // namespace vn::discover

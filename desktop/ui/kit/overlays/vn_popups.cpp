// The flyout panel and the combo box look.
#include "desktop/ui/kit/overlays/vn_popups.h"

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QVBoxLayout>

#include <algorithm>

#include <qcoro/qcorosignal.h>

#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/paint/vn_paint.h"

namespace vn::kit {

using desktoptheme::VnContext;

namespace {
// Places and paints a popup panel beside a target widget, and gives a combo box the theme's
// colours. Panel placement runs in two steps: placeFor computes the wished position, then
// placeWithin flips or shifts it to suit the area from screenArea. openVnFlyout builds and shows a
// panel, and showVnFlyout additionally waits for its closed signal. The combo box derives its
// palette from the theme again whenever it paints or opens its list.
constexpr int kPadding = 6;
constexpr qreal kRadius = 12;

// Where a panel may go: the target's window within the free part of its
// screen, so a menu of a control at the window's edge opens inside the
// window, not past it over whatever lies beside it; empty when unknown.
QRect screenArea(QWidget* target, const QRect& targetRect) {
  QScreen* screen = QGuiApplication::screenAt(targetRect.center());
  // screenAt gives null when the target's centre lies on no screen, for example in a window
  // dragged partly off it.
  if (!screen) screen = target->screen();
  const QRect free = screen ? screen->availableGeometry() : QRect();
  const QWidget* window = target->window();
  // A target that is itself the window gets the whole free screen, as its own rectangle would
  // leave no room beside it.
  if (!window || window == target) return free;
  const QRect inWindow(window->mapToGlobal(QPoint(0, 0)), window->size());
  if (free.isEmpty()) return inWindow;
  const QRect both = free.intersected(inWindow);
  return both.isEmpty() ? free : both;
}
}  // namespace

// `target` must not be null: it is the parent and its geometry sets the position. Closing the
// panel also deletes it, so hold it through a QPointer.
VnFlyout::VnFlyout(QWidget* target, QWidget* content, FlyoutPlacement placement, int maxWidth,
                   std::optional<QPoint> position)
    : QWidget(target, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_DeleteOnClose);
  setMaximumWidth(maxWidth);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  if (content) {
    content->setParent(this);
    l->addWidget(content);
  }
  // The size must be settled before placing, since right-aligned, centred and upward placements
  // subtract it.
  adjustSize();
  const QRect targetRect(target->mapToGlobal(QPoint(0, 0)), target->size());
  move(placeWithin(targetRect, size(), placement, position, screenArea(target, targetRect)));
}

QPoint VnFlyout::placeFor(const QRect& target, const QSize& size, FlyoutPlacement placement,
                          std::optional<QPoint> position) {
  // An explicit position wins over the placement: the panel's left edge starts at that point's x,
  // kOffset below it.
  if (position) return *position + QPoint(0, kOffset);
  switch (placement) {
    case FlyoutPlacement::belowLeft:
      // QRect::bottom() is the last row inside, hence the + 1: a target at top 100 with height 30
      // has bottom 129, and the panel starts at 130 + kOffset.
      return {target.left(), target.bottom() + 1 + kOffset};
    case FlyoutPlacement::belowRight:
      return {target.right() + 1 - size.width(), target.bottom() + 1 + kOffset};
    case FlyoutPlacement::aboveCenter:
      return {target.left() + target.width() / 2 - size.width() / 2, target.top() - kOffset - size.height()};
    case FlyoutPlacement::aboveRight:
      return {target.right() + 1 - size.width(), target.top() - kOffset - size.height()};
  }
  return target.bottomLeft();
}

QPoint VnFlyout::placeWithin(const QRect& target, const QSize& size, FlyoutPlacement placement,
                             std::optional<QPoint> position, const QRect& area) {
  QPoint at = placeFor(target, size, placement, position);
  if (area.isEmpty()) return at;
  // With an explicit position the panel flips around that single point, not around the whole
  // target.
  const QRect anchor = position ? QRect(*position, QSize(1, 1)) : target;
  if (at.y() + size.height() - 1 > area.bottom()) {
    const int above = anchor.top() - kOffset - size.height();
    // Flips only when the other side has room. With an area of rows 0 to 799, a panel 200 high at
    // y 700 would end at 899, so it goes above if anchor.top() - kOffset - 200 is at least 0;
    // otherwise the clamp below shifts it, possibly over the target.
    if (above >= area.top()) at.setY(above);
  } else if (at.y() < area.top()) {
    const int below = anchor.bottom() + 1 + kOffset;
    if (below + size.height() - 1 <= area.bottom()) at.setY(below);
  }
  // The inner max keeps the upper bound from dropping under the lower one, which std::clamp
  // requires. A panel 400 wide in an area of columns 0 to 299 would get -100 as its upper bound;
  // with the max it sits at 0 and runs over the right edge.
  at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - size.width())));
  at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - size.height())));
  return at;
}

void VnFlyout::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const auto& palette = VnContext::vn(parentWidget());
  drawBox(p, rect(), kRadius, palette.popover, palette.border);
}

void VnFlyout::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  // Emitted on hiding, whatever caused it, so showVnFlyout resumes however the panel was
  // dismissed.
  emit closed();
}

VnFlyout* openVnFlyout(QWidget* target, const std::function<QWidget*(QWidget*)>& builder, FlyoutPlacement placement,
                       int maxWidth, std::optional<QPoint> position) {
  // The panel is created empty so the builder can receive it as parent. Its first position was
  // computed for that empty size, so it is sized and placed again once the content is in. A
  // missing builder or a null result still shows an empty panel.
  auto* flyout = new VnFlyout(target, nullptr, placement, maxWidth, position);
  if (QWidget* content = builder ? builder(flyout) : nullptr) {
    flyout->layout()->addWidget(content);
    flyout->adjustSize();
    const QRect targetRect(target->mapToGlobal(QPoint(0, 0)), target->size());
    flyout->move(VnFlyout::placeWithin(targetRect, flyout->size(), placement, position,
                                       screenArea(target, targetRect)));
  }
  flyout->show();
  return flyout;
}

QCoro::Task<> showVnFlyout(QWidget* target, std::function<QWidget*(QWidget*)> builder, FlyoutPlacement placement,
                           int maxWidth, std::optional<QPoint> position) {
  QPointer<VnFlyout> flyout = openVnFlyout(target, builder, placement, maxWidth, position);
  // A panel already hidden has already emitted closed, so it is not waited for.
  if (flyout && flyout->isVisible()) co_await qCoro(flyout.data(), &VnFlyout::closed);
}

VnComboBoxView::VnComboBoxView(QWidget* parent) : QComboBox(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFocusPolicy(Qt::StrongFocus);
  applyTheme();
}

QPalette VnComboBoxView::themedPalette() const {
  const auto& p = VnContext::vn(this);
  QPalette pal = palette();
  // Active and inactive get the same colours, so the box looks the same when its window loses
  // focus. Roles not listed keep their values from the current palette.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    pal.setColor(group, QPalette::Text, p.textPrimary);
    pal.setColor(group, QPalette::ButtonText, p.textPrimary);
    pal.setColor(group, QPalette::WindowText, p.textPrimary);
    pal.setColor(group, QPalette::PlaceholderText, p.textTertiary);
    pal.setColor(group, QPalette::Base, p.popover);
    pal.setColor(group, QPalette::Window, p.popover);
    pal.setColor(group, QPalette::Button, p.popover);
    pal.setColor(group, QPalette::Highlight, p.accentTint);
    pal.setColor(group, QPalette::HighlightedText, p.textPrimary);
  }
  pal.setColor(QPalette::Disabled, QPalette::Button, p.popover);
  pal.setColor(QPalette::Disabled, QPalette::Base, p.popover);
  pal.setColor(QPalette::Disabled, QPalette::Window, p.popover);
  for (auto role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
    pal.setColor(QPalette::Disabled, role, p.textDisabled);
  return pal;
}

void VnComboBoxView::applyTheme() {
  const auto& p = VnContext::vn(this);
  auto style = desktoptheme::VnTypeContext::type(this).body().withColor(p.textPrimary);
  style.weight = 400;
  setFont(style.font());
  const QPalette pal = themedPalette();
  setPalette(pal);
  // The list is a widget of its own and gets the palette explicitly.
  view()->setPalette(pal);
}

void VnComboBoxView::showPopup() {
  // Looked up again at each opening, so the list follows the theme in force now, not the one of
  // the last applyTheme.
  view()->setPalette(themedPalette());
  QComboBox::showPopup();
}

void VnComboBoxView::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  option.palette = themedPalette();
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  // Done after the frame is drawn, so the placeholder colour reaches only the label. An index
  // below 0 means nothing is selected.
  if (currentIndex() < 0 && !placeholderText().isEmpty()) {
    option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
    option.currentText = placeholderText();
  }
  painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

}  // namespace vn::kit

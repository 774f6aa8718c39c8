// The title bar, its caption buttons and the resize edges.
#include "desktop/shell/title_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "desktop/shell/shell_icons.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/controls/vn_pressable.h"

namespace vn::shell {

using desktoptheme::VnContext;

namespace {

// Draws the window title and, except on macOS, adds the minimize, maximize and close buttons.
// Dragging the bar or a window edge is handed to the platform through the QWindow, so no geometry
// is calculated while the pointer moves. Two event filters keep things in step: the bar watches
// its top-level window to switch the maximize button between its two forms, and WindowEdges
// watches its host to lay out the grips again or hide them.
constexpr qreal kCaptionIcon = 16;

// Shared by the maximize button and the double click. It does not touch the button's icon; that
// follows from the window's state change, so changes made by the system are shown as well.
void toggleMaximized(QWidget* window) {
  if (window->isMaximized()) {
    window->showNormal();
  } else {
    window->showMaximized();
  }
}

// One caption button: hover and press fills, red for close.
class CaptionButton final : public kit::VnPressable {
 public:
  CaptionButton(ShellIcon icon, bool danger, const QString& label, const QString& key, QWidget* parent)
      : VnPressable(parent), icon_(icon), danger_(danger) {
    setObjectName(key);
    setFocusRingOutside(false);
    setBorderRadius(0);
    setSemanticLabel(label);
    setToolTip(label);
    // The window's buttons take no keyboard focus, as the system's do not.
    setFocusPolicy(Qt::NoFocus);
  }
  void setIcon(ShellIcon icon) {
    icon_ = icon;
    update();
  }

 protected:
  QSizeF contentSizeHint() const override { return {VnTitleBar::kButtonWidth, VnTitleBar::kHeight}; }
  // Applies the policy again on every state change, so a different one set in the meantime does
  // not last.
  void statesChanged() override { setFocusPolicy(Qt::NoFocus); }
  void paintContent(QPainter& p, const QRectF& content, const desktoptheme::VnStates& s) override {
    const auto& palette = VnContext::vn(this);
    QColor fill = Qt::transparent;
    QColor ink = palette.textSecondary;
    if (s.hovered || s.pressed) {
      // The close button uses the same red for hover and press, while the other two have a
      // separate fill for each.
      fill = danger_ ? palette.danger : (s.pressed ? palette.pressedFill : palette.hoverFill);
      if (danger_) ink = palette.onAccent;
    }
    p.fillRect(content, fill);
    paintShellIcon(p, icon_, content, kCaptionIcon, ink);
  }

 private:
  ShellIcon icon_;
  bool danger_;
};

}  // namespace

VnTitleBar::VnTitleBar(platform::VnPlatform platform, QWidget* parent) : QWidget(parent), platform_(platform) {
  setObjectName(QStringLiteral("title-bar"));
  setFixedHeight(kHeight);
  setAccessibleName(title());
  // On macOS the bar stops here, with neither buttons nor a layout; showWindowState then finds no
  // maximize button and does nothing.
  if (platform_ == platform::VnPlatform::macos) return;
  buttons_ = new QWidget(this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  // Pushes the buttons to the right edge and leaves the rest of the bar free for dragging.
  row->addStretch(1);
  row->addWidget(buttons_);
  auto* buttons = new QHBoxLayout(buttons_);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(0);
  auto* minimize = new CaptionButton(ShellIcon::minimize, false, QStringLiteral("Minimize"),
                                     QStringLiteral("title-minimize"), buttons_);
  // window() is looked up at the time of the press, so the buttons act on whichever window holds
  // the bar then, even if it was built under another parent.
  minimize->setOnPressed([this] { window()->showMinimized(); });
  auto* maximize = new CaptionButton(ShellIcon::maximize, false, QStringLiteral("Maximize"),
                                     QStringLiteral("title-maximize"), buttons_);
  maximize->setOnPressed([this] { toggleMaximized(window()); });
  auto* close = new CaptionButton(ShellIcon::close, true, QStringLiteral("Close"), QStringLiteral("title-close"),
                                  buttons_);
  // Goes through the window's normal close event, which can still refuse.
  close->setOnPressed([this] { window()->close(); });
  for (auto* b : {minimize, maximize, close}) buttons->addWidget(b);
}

qreal VnTitleBar::titleLeft() const { return platform_ == platform::VnPlatform::macos ? kTitleLeftMac : kTitleLeft; }

void VnTitleBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const auto& palette = VnContext::vn(this);
  p.fillRect(rect(), palette.canvas);
  auto style = desktoptheme::VnTypeContext::type(this).meta().withColor(palette.textTertiary);
  style.size = kTitleSize;
  style.weight = 400;
  // The title's area reaches to the right edge of the bar; the buttons are child widgets and are
  // painted over it.
  kit::drawText(p, QRectF(titleLeft(), 0, width() - titleLeft(), height()), Qt::AlignLeft | Qt::AlignVCenter, title(),
               style);
}

// The top-level window may not be settled at construction, so it is looked up when the bar is
// shown. If the bar has moved to another window, the filter is taken off the old one first;
// showing it again in the same window changes nothing.
void VnTitleBar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (window() == window_) return;
  if (window_) window_->removeEventFilter(this);
  window_ = window();
  window_->installEventFilter(this);
  showWindowState();
}

// Only observes: the event is passed on to the base class, so the window still handles its own
// state change.
bool VnTitleBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::WindowStateChange) showWindowState();
  return QWidget::eventFilter(watched, event);
}

// Icon, spoken label and tooltip change together, so that the button describes what its next press
// will do.
void VnTitleBar::showWindowState() {
  if (auto* maximize = findChild<CaptionButton*>(QStringLiteral("title-maximize"))) {
    const bool maximized = window()->isMaximized();
    maximize->setIcon(maximized ? ShellIcon::restore : ShellIcon::maximize);
    maximize->setSemanticLabel(maximized ? QStringLiteral("Restore") : QStringLiteral("Maximize"));
    maximize->setToolTip(maximized ? QStringLiteral("Restore") : QStringLiteral("Maximize"));
  }
}

void VnTitleBar::mousePressEvent(QMouseEvent* event) {
  // The base class ignores the event, which lets other buttons reach the parent widget.
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  // The system moves the window (and snaps it) as the caption bar would.
  if (QWindow* handle = window()->windowHandle()) handle->startSystemMove();
  event->accept();
}

void VnTitleBar::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
  toggleMaximized(window());
  event->accept();
}

// ---- resize edges

namespace {

class Grip final : public QWidget {
 public:
  Grip(Qt::Edges edges, QWidget* parent) : QWidget(parent), edges_(edges) {
    setObjectName(QStringLiteral("window-edge"));
    const bool horizontal = edges.testFlag(Qt::LeftEdge) || edges.testFlag(Qt::RightEdge);
    const bool vertical = edges.testFlag(Qt::TopEdge) || edges.testFlag(Qt::BottomEdge);
    if (horizontal && vertical) {
      // The corners on the line from top left to bottom right take the cursor for that diagonal,
      // the other two its mirror image.
      const bool main = edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge);
      setCursor(main ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
    } else {
      setCursor(horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    }
  }
  Qt::Edges edges() const { return edges_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    // Returns without ignoring the event, so other buttons pressed on a grip do not travel on to
    // the host.
    if (event->button() != Qt::LeftButton) return;
    if (QWindow* handle = window()->windowHandle()) handle->startSystemResize(edges_);
    event->accept();
  }

 private:
  Qt::Edges edges_;
};

}  // namespace

// The host owns both this object and the grips, so they go when it does. The filter keeps the
// grips fitted to later sizes, and the direct call to place fits them now.
WindowEdges::WindowEdges(QWidget* host) : QObject(host), host_(host) {
  const std::vector<Qt::Edges> edges = {Qt::LeftEdge,
                                        Qt::RightEdge,
                                        Qt::TopEdge,
                                        Qt::BottomEdge,
                                        Qt::TopEdge | Qt::LeftEdge,
                                        Qt::TopEdge | Qt::RightEdge,
                                        Qt::BottomEdge | Qt::LeftEdge,
                                        Qt::BottomEdge | Qt::RightEdge};
  for (Qt::Edges e : edges) grips_.push_back(new Grip(e, host_));
  host_->installEventFilter(this);
  place();
}

bool WindowEdges::eventFilter(QObject* watched, QEvent* event) {
  if (watched == host_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show ||
                           event->type() == QEvent::WindowStateChange)) {
    place();
  }
  return QObject::eventFilter(watched, event);
}

void WindowEdges::place() {
  QWidget* window = host_->window();
  // A maximized or full-screen window is not resized by its edges, so the grips are hidden and do
  // not cover content there.
  const bool free = !window->isMaximized() && !window->isFullScreen();
  const QRect r = host_->rect();
  const int g = kGrip;
  for (QWidget* widget : grips_) {
    auto* grip = static_cast<Grip*>(widget);
    const Qt::Edges e = grip->edges();
    // Edges stop one grip short of each corner, so the eight areas never overlap in a host larger
    // than two grips. If g were 6 in a 1000 by 700 host, the right edge would be at (994, 6) and
    // measure 6 by 688, and the top right corner would be at (994, 0) and measure 6 by 6.
    const int x = e.testFlag(Qt::LeftEdge) ? 0 : e.testFlag(Qt::RightEdge) ? r.width() - g : g;
    const int y = e.testFlag(Qt::TopEdge) ? 0 : e.testFlag(Qt::BottomEdge) ? r.height() - g : g;
    const int w = (e.testFlag(Qt::LeftEdge) || e.testFlag(Qt::RightEdge)) ? g : r.width() - 2 * g;
    const int h = (e.testFlag(Qt::TopEdge) || e.testFlag(Qt::BottomEdge)) ? g : r.height() - 2 * g;
    grip->setGeometry(x, y, w, h);
    grip->setVisible(free);
    // Brings the grips back above any sibling added since the last layout, which would otherwise
    // take the presses at the edge.
    grip->raise();
  }
}

}  // namespace vn::shell

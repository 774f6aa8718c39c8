// Window management over QWidget, QWindow and QScreen.
#include "desktop/platform/window_manager.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <stdexcept>

namespace vn::desktopplatform {

namespace {

// Drives one top-level widget and reports what happens to it. Commands and queries go to the
// widget through a QPointer, and once it is gone they do nothing or return a default; destroy
// calls the function set by the owner instead. An event filter installed in the constructor turns
// the widget's move, resize and state events into signals, and turns a close into a request while
// preventClose is on.
ScreenInfo infoOf(QScreen* screen, QScreen* primary) {
  ScreenInfo info;
  // A screen named DP-1 with serial 42 gets the id DP-1#42; without a serial it is DP-1.
  info.id = screen->serialNumber().isEmpty() ? screen->name() : screen->name() + u'#' + screen->serialNumber();
  info.geometry = screen->geometry();
  info.visibleArea = screen->availableGeometry();
  info.scale = screen->devicePixelRatio() > 0 ? screen->devicePixelRatio() : 1.0;
  info.primary = screen == primary;
  return info;
}

}  // namespace

// No parent is set here, yet of() searches only the window's direct children, so the caller must
// parent the manager to the window for it to be found.
WindowManager::WindowManager(QWidget* window) : window_(window) {
  if (window_) window_->installEventFilter(this);
}

std::vector<ScreenInfo> WindowManager::screens() {
  std::vector<ScreenInfo> out;
  QScreen* primary = QGuiApplication::primaryScreen();
  for (QScreen* screen : QGuiApplication::screens()) out.push_back(infoOf(screen, primary));
  return out;
}

std::optional<ScreenInfo> WindowManager::primaryScreen() {
  QScreen* primary = QGuiApplication::primaryScreen();
  if (!primary) return std::nullopt;
  return infoOf(primary, primary);
}

void WindowManager::prepare(const WindowOptions& options) {
  if (!window_) return;
  window_->setWindowTitle(options.title);
  // Changing window flags hides a widget that is already visible, so prepare belongs before show.
  if (options.titleBarHidden) window_->setWindowFlag(Qt::FramelessWindowHint, true);
  window_->setMinimumSize(options.minimumSize.toSize());
  window_->resize(options.size.toSize());
  if (options.centre) {
    if (auto primary = primaryScreen()) {
      const QRectF area = primary->visibleArea;
      // A 1280 by 720 window on a 1920 by 1040 work area starting at 0,0 lands at 320,160. Adding
      // left and top keeps the result right when a panel shifts the area's origin.
      window_->move(static_cast<int>(area.left() + (area.width() - options.size.width()) / 2),
                    static_cast<int>(area.top() + (area.height() - options.size.height()) / 2));
    }
  }
}

void WindowManager::show() {
  if (window_) window_->show();
}

void WindowManager::hide() {
  if (window_) window_->hide();
}

void WindowManager::destroy() {
  if (!destroyer_) throw std::logic_error("the window has no owner to destroy it");
  destroyer_();
}

void WindowManager::focus() {
  if (!window_) return;
  window_->raise();
  window_->activateWindow();
}

void WindowManager::maximize() {
  if (window_) window_->showMaximized();
}

void WindowManager::setFullScreen(bool fullScreen) {
  // Without the equality test, asking a maximised window to leave full screen would reach
  // showNormal and undo the maximising.
  if (!window_ || window_->isFullScreen() == fullScreen) return;
  if (fullScreen) {
    window_->showFullScreen();
  } else {
    window_->showNormal();
  }
}

WindowManager* WindowManager::of(const QWidget* widget) {
  if (!widget) return nullptr;
  QWidget* window = widget->window();
  for (WindowManager* m : window->findChildren<WindowManager*>(QString(), Qt::FindDirectChildrenOnly))
    if (m->window_ == window) return m;
  return nullptr;
}

void WindowManager::setBounds(const QRectF& logical) {
  if (window_) window_->setGeometry(logical.toRect());
}

QRectF WindowManager::bounds() const { return window_ ? QRectF(window_->geometry()) : QRectF(); }

double WindowManager::devicePixelRatio() const {
  if (!window_) return 1.0;
  const double ratio = window_->devicePixelRatioF();
  return ratio > 0 ? ratio : 1.0;
}

bool WindowManager::isMaximized() const { return window_ && window_->isMaximized(); }
bool WindowManager::isMinimized() const { return window_ && window_->isMinimized(); }
bool WindowManager::isFullScreen() const { return window_ && window_->isFullScreen(); }

bool WindowManager::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_) return false;
  switch (event->type()) {
    case QEvent::Close:
      if (!preventClose_) break;
      // Seen before the window's own handling, so the window stays open.
      event->ignore();
      emit closeRequested();
      // Returning true ends delivery here, so the widget's own closeEvent does not run.
      return true;
    case QEvent::Move: emit changed(WindowChange::moved); break;
    case QEvent::Resize: emit changed(WindowChange::resized); break;
    case QEvent::WindowStateChange: {
      // The event carries only the old state, while the widget already holds the new one;
      // comparing the two shows which flags changed. Going from maximised to full screen with the
      // maximised flag kept emits enteredFullScreen alone.
      const Qt::WindowStates before = static_cast<QWindowStateChangeEvent*>(event)->oldState();
      const Qt::WindowStates now = window_->windowState();
      auto gained = [&](Qt::WindowState s) { return !(before & s) && (now & s); };
      auto lost = [&](Qt::WindowState s) { return (before & s) && !(now & s); };
      if (gained(Qt::WindowFullScreen)) emit changed(WindowChange::enteredFullScreen);
      if (lost(Qt::WindowFullScreen)) emit changed(WindowChange::leftFullScreen);
      if (gained(Qt::WindowMinimized)) emit changed(WindowChange::minimized);
      if (gained(Qt::WindowMaximized)) emit changed(WindowChange::maximized);
      if (lost(Qt::WindowMaximized)) emit changed(WindowChange::unmaximized);
      // Restored means leaving the minimised state; leaving the maximised one is unmaximized. One
      // event can emit several signals, since the checks are independent.
      if (lost(Qt::WindowMinimized)) emit changed(WindowChange::restored);
      break;
    }
    default: break;
  }
  return false;
}

}  // namespace vn::desktopplatform

// The tray service and the one-time tray hint.
#include "desktop/app/tray/tray_service.h"

#include "desktop/platform/window_manager.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/prefs/prefs_keys.h"

namespace vn::tray {

namespace {

// Runs an action whose failure must not reach the caller.
QCoro::Task<void> quietly(std::function<QCoro::Task<void>()> action) {
  // An empty function counts as nothing to do, which lets beforeHide and afterHide stay unset. The
  // action is held by value, so its captures outlive the awaited task.
  if (!action) co_return;
  try {
    co_await action();
  } catch (...) {
    diagnostics::ignoreFailure("tray.action");
  }
}

}  // namespace

WindowManagerTrayWindow::WindowManagerTrayWindow(desktopplatform::WindowManager* window) : window_(window) {}

void WindowManagerTrayWindow::show() {
  if (!window_) return;
  window_->show();
  window_->focus();
}

void WindowManagerTrayWindow::hide() {
  if (window_) window_->hide();
}

TrayService::TrayService(std::shared_ptr<TrayPlatform> platform, std::shared_ptr<TrayWindow> window,
                         TrayActions actions)
    : platform_(std::move(platform)), window_(std::move(window)), actions_(std::move(actions)) {}

QCoro::Task<void> TrayService::start() {
  if (disposed_ || shown_) co_return;
  // The service can be destroyed while show is awaited, so its state is touched afterwards only
  // through this pointer. The local platform copy keeps the platform alive for the same stretch.
  QPointer<TrayService> self(this);
  auto platform = platform_;
  try {
    // A start after a failed show gets here again; a second connection would deliver each event
    // twice.
    if (!subscribed_) {
      subscribed_ = true;
      subscription_ = connect(platform.get(), &TrayPlatform::event, this, &TrayService::onEvent);
    }
    const QString tooltip = actions_.readStatus().tooltip();
    lastTooltip_ = tooltip;
    const bool shown = co_await platform->show(tooltip);
    if (self) self->shown_ = shown;
  } catch (...) {
    if (self) self->shown_ = false;
  }
}

void TrayService::statusChanged(const RunStatus& status) {
  if (!shown_ || disposed_) return;
  const QString tooltip = status.tooltip();
  if (lastTooltip_ == tooltip) return;
  // Stored before the call, so a tooltip that fails to set is not tried again until the text
  // changes.
  lastTooltip_ = tooltip;
  try {
    platform_->setToolTip(tooltip);
  } catch (...) {
    diagnostics::ignoreFailure("tray.tooltip");
  }
}

void TrayService::showWindow() { window_->show(); }

// False leaves the close to the caller: without a shown icon, a hidden window could not be brought
// back from the tray.
QCoro::Task<bool> TrayService::handleCloseRequest() {
  if (!shown_ || disposed_) co_return false;
  co_await hideToTray();
  co_return true;
}

QCoro::Task<void> TrayService::hideToTray() {
  // Both are copied before the first suspension, so nothing after it reads a member of the
  // service.
  auto window = window_;
  auto afterHide = actions_.afterHide;
  co_await quietly(actions_.beforeHide);
  window->hide();
  // Runs detached: the caller gets its answer without waiting for afterHide.
  diagnostics::runDetached(quietly(afterHide));
}

void TrayService::remove() {
  // Cleared first, so that even if the platform throws, later close requests are no longer turned
  // into hiding.
  shown_ = false;
  try {
    platform_->remove();
  } catch (...) {
    diagnostics::ignoreFailure("tray.remove");
  }
}

// Stops events, tooltip updates, new starts and hiding on close, but leaves the icon in place;
// taking it away is the job of remove.
void TrayService::dispose() {
  disposed_ = true;
  disconnect(subscription_);
}

void TrayService::onEvent(const TrayEvent& event) {
  switch (event.kind) {
    case TrayEvent::Kind::clicked: showWindow(); return;
    case TrayEvent::Kind::rightClicked:
      try {
        // The status is read at each right click, so the menu matches the moment it opens.
        platform_->popUpMenu(trayMenuFor(actions_.readStatus()));
      } catch (...) {
        // No menu this time; the icon stays.
        diagnostics::ignoreFailure("tray.menu");
      }
      return;
    case TrayEvent::Kind::menuChosen: break;
  }
  const QString& key = event.key;
  if (key == QLatin1String("show")) {
    showWindow();
  } else if (key == QLatin1String("play-pause")) {
    actions_.playPause();
  } else if (key == QLatin1String("skip-back")) {
    actions_.skipBack();
  } else if (key == QLatin1String("skip-forward")) {
    actions_.skipForward();
  } else if (key == QLatin1String("quit")) {
    showWindow();
    actions_.quit();
  }
}

QCoro::Task<void> showTrayHintOnce(platform::VnPlatform platform, std::shared_ptr<prefs::PreferenceStore> prefs,
                                   std::shared_ptr<notifications::DesktopNotifier> notifier) {
  if (platform == platform::VnPlatform::macos) co_return;
  const QString key = QString::fromLatin1(prefs::keys::kDesktopTrayHintShown);
  if (prefs->getBool(key).value_or(false)) co_return;
  const QString title = QString::fromLatin1(kTrayHintTitle);
  const QString body = QString::fromLatin1(kTrayHintBody);
  const bool shown = co_await notifier->show(title, body);
  // A hint that was not shown leaves the preference unset, so a later call tries again.
  if (shown) co_await prefs->setBool(key, true);
}

}  // namespace vn::tray

// First geometry, the real launch window and the one-shot launcher.
#include "desktop/app/runtime/window_launch.h"

#include "host/embedding/engine_api.h"
#include "shared/core/diagnostics/app_log.h"
#include "host/embedding/method_channel.h"

#include <algorithm>

namespace vn::runtime {

namespace {
// Works out how large the main window opens and runs its first appearance. placementForWorkArea
// does the arithmetic on a screen's work area, and RealWindowPlatform converts the window
// manager's logical pixels to the native ones that saved positions use. WindowLaunch then keeps a
// fixed order in open: place, build the overrides, show, run. Errors in placing and showing are
// logged and do not stop the sequence, while a failure of the builder is held back until show has
// run.
constexpr double kMargin = 48;
// Placement's default members in the header repeat these numbers and are what an empty return
// gives, so the two must change together.
const QSizeF kNormalSize{1440, 900};
const QSizeF kMinimumSize{1024, 680};
}  // namespace

Placement placementForWorkArea(const std::optional<QRectF>& workArea) {
  if (!workArea || workArea->width() <= 0 || workArea->height() <= 0) return {};
  const double w = workArea->width();
  const double h = workArea->height();
  // Both sides must hold the minimum plus the margin, 1072 x 728. A 1366 x 728 area gives 1318 x
  // 680, and 1920 x 1040 gives the normal 1440 x 900. At 1280 x 700 the height falls short, so the
  // window takes the whole area and bounds is set.
  if (w >= kMinimumSize.width() + kMargin && h >= kMinimumSize.height() + kMargin) {
    return {{std::min(kNormalSize.width(), w - kMargin), std::min(kNormalSize.height(), h - kMargin)},
            kMinimumSize,
            std::nullopt};
  }
  return {{w, h},
          {std::min(kMinimumSize.width(), w), std::min(kMinimumSize.height(), h)},
          QRectF(workArea->topLeft(), QSizeF(w, h))};
}

Placement initialWindow() {
  try {
    const auto primary = desktopplatform::WindowManager::primaryScreen();
    if (!primary) return {};
    const QRectF area = primary->visibleArea.isEmpty() ? primary->geometry : primary->visibleArea;
    return placementForWorkArea(area);
  } catch (...) {
    return {};
  }
}

Placement capturePlacement() { return {kMinimumSize, kMinimumSize, std::nullopt}; }

desktopplatform::WindowOptions windowOptionsFor(const QSizeF& size, bool centre, const QSizeF& minimumSize) {
  return {size, centre, minimumSize, QStringLiteral("Varnolet"), true};
}

RealLaunchWindow::RealLaunchWindow(desktopplatform::WindowManager& window, embedding::MethodChannel& windowChannel)
    : window_(window), channel_(windowChannel) {}

QCoro::Task<void> RealLaunchWindow::show() {
  window_.show();
  co_return;
}
QCoro::Task<void> RealLaunchWindow::focus() {
  window_.focus();
  co_return;
}
QCoro::Task<void> RealLaunchWindow::maximize() {
  window_.maximize();
  co_return;
}
QCoro::Task<void> RealLaunchWindow::setBounds(QRectF logical) {
  window_.setBounds(logical);
  co_return;
}
QCoro::Task<void> RealLaunchWindow::placed() {
  co_await channel_.call(QStringLiteral("placed"));
}

RealWindowPlatform::RealWindowPlatform(desktopplatform::WindowManager& window) : window_(window) {
  connect(&window_, &desktopplatform::WindowManager::changed, this, [this](desktopplatform::WindowChange change) {
    // A plain cast by value: desktopplatform::WindowChange and WindowEvent must keep the same
    // numbers for the same events.
    emit windowEvent(static_cast<WindowEvent>(change));
  });
}

std::vector<DisplayArea> RealWindowPlatform::displays() const {
  std::vector<DisplayArea> out;
  for (const desktopplatform::ScreenInfo& s : desktopplatform::WindowManager::screens()) {
    const QRectF visible = s.visibleArea.isEmpty() ? s.geometry : s.visibleArea;
    if (visible.width() <= 0 || visible.height() <= 0) continue;
    out.push_back({s.id,
                   QRectF(visible.left() * s.scale, visible.top() * s.scale, visible.width() * s.scale,
                          visible.height() * s.scale),
                   s.scale, s.primary});
  }
  return out;
}

WindowBounds RealWindowPlatform::bounds() const {
  const double scale = window_.devicePixelRatio();
  const QRectF logical = window_.bounds();
  return {QRectF(roundHalfAway(logical.left() * scale), roundHalfAway(logical.top() * scale),
                 roundHalfAway(logical.width() * scale), roundHalfAway(logical.height() * scale)),
          scale};
}

WindowLaunch::WindowLaunch(std::shared_ptr<LaunchWindow> window, std::shared_ptr<WindowStateController> controller,
                           std::optional<RestorePlan> plan, std::optional<QRectF> initialBounds, Log log)
    : window_(std::move(window)),
      controller_(std::move(controller)),
      plan_(std::move(plan)),
      initialBounds_(std::move(initialBounds)),
      log_(std::move(log)) {}

QCoro::Task<void> WindowLaunch::place() {
  try {
    // A restore plan takes precedence: initialBounds_ is used only without one, and with neither
    // the window stays where it was created.
    if (!plan_) {
      if (initialBounds_) co_await window_->setBounds(*initialBounds_);
    } else if (controller_) {
      co_await controller_->apply(*plan_);
    }
  } catch (...) {
    log_(QStringLiteral("window: place failed (") + diagnostics::AppLog::errorTypeName(std::current_exception()) + u')');
  }
}

QCoro::Task<void> WindowLaunch::show() {
  if (shown_) co_return;
  // Set before the first co_await, so a second call made while this one is suspended returns at
  // once.
  shown_ = true;
  try {
    co_await window_->show();
    co_await window_->focus();
    if (plan_ && plan_->maximized) co_await window_->maximize();
  } catch (...) {
    log_(QStringLiteral("window: show failed (") + diagnostics::AppLog::errorTypeName(std::current_exception()) + u')');
  }
  try {
    // Has its own try so that the host is still told when showing failed.
    co_await window_->placed();
  } catch (...) {
    log_(QStringLiteral("window: placed failed (") + diagnostics::AppLog::errorTypeName(std::current_exception()) + u')');
  }
  // Started last, so the moves of the launch itself do not reach the controller as window events
  // to save.
  if (controller_) controller_->start();
}

QCoro::Task<void> WindowLaunch::open(OverrideBuilder builder, Runner runner) {
  co_await place();
  std::optional<OverrideList> overrides;
  std::exception_ptr failure;
  try {
    overrides = co_await builder();
  } catch (...) {
    // C++ allows no co_await inside a catch block, so the exception is stored, the window shown,
    // and the exception rethrown after that. The runner is then skipped, and overrides is
    // dereferenced only when the builder succeeded.
    failure = std::current_exception();
  }
  co_await show();
  if (failure) std::rethrow_exception(failure);
  runner(std::move(*overrides));
}

}  // namespace vn::runtime

// The first show of the main window: its first geometry, the window the
// start-up drives, and the one-shot launcher that places it, builds the
// service set, shows it, tells the host it is placed and starts the root view.
#pragma once

#include "desktop/app/runtime/desktop_runtime.h"
#include "desktop/app/runtime/window_state.h"
#include "desktop/platform/window_manager.h"

#include <QCoro/QCoroTask>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>

namespace vn::embedding {
class MethodChannel;
}

namespace vn::runtime {

// The first-window geometry, logical pixels.
struct Placement {
  QSizeF initialSize{1440, 900};
  QSizeF minimumSize{1024, 680};
  std::optional<QRectF> bounds;  // only on a screen too small for the normal size
  bool operator==(const Placement&) const = default;
};

// From the primary work area (origin and size); a missing area gives the
// fallback 1440 x 900, minimum 1024 x 680.
Placement placementForWorkArea(const std::optional<QRectF>& workArea);
// The same for the current primary screen; never fails.
Placement initialWindow();
// The window of capture mode: 1024 x 680, same minimum, centred.
Placement capturePlacement();

desktopplatform::WindowOptions windowOptionsFor(const QSizeF& size, bool centre, const QSizeF& minimumSize);

// The first-show steps of the window.
class LaunchWindow {
 public:
  virtual ~LaunchWindow() = default;
  virtual QCoro::Task<void> show() = 0;
  virtual QCoro::Task<void> focus() = 0;
  virtual QCoro::Task<void> maximize() = 0;
  virtual QCoro::Task<void> setBounds(QRectF logical) = 0;
  // Tells the host the window is placed ("placed" on the window channel).
  virtual QCoro::Task<void> placed() = 0;
};

class RealLaunchWindow : public LaunchWindow {
 public:
  RealLaunchWindow(desktopplatform::WindowManager& window, embedding::MethodChannel& windowChannel);
  QCoro::Task<void> show() override;
  QCoro::Task<void> focus() override;
  QCoro::Task<void> maximize() override;
  QCoro::Task<void> setBounds(QRectF logical) override;
  QCoro::Task<void> placed() override;

 private:
  desktopplatform::WindowManager& window_;
  embedding::MethodChannel& channel_;
};

// The window state controller's view of the real window.
class RealWindowPlatform : public WindowPlatform {
 public:
  explicit RealWindowPlatform(desktopplatform::WindowManager& window);
  std::vector<DisplayArea> displays() const override;
  WindowBounds bounds() const override;
  bool isFullScreen() const override { return window_.isFullScreen(); }
  bool isMaximized() const override { return window_.isMaximized(); }
  bool isMinimized() const override { return window_.isMinimized(); }
  void setLogicalBounds(const QRectF& logical) override { window_.setBounds(logical); }

 private:
  desktopplatform::WindowManager& window_;
};

class WindowLaunch {
 public:
  using OverrideBuilder = std::function<QCoro::Task<OverrideList>()>;
  using Runner = std::function<void(OverrideList)>;
  using Log = std::function<void(const QString&)>;

  WindowLaunch(std::shared_ptr<LaunchWindow> window, std::shared_ptr<WindowStateController> controller,
               std::optional<RestorePlan> plan, std::optional<QRectF> initialBounds, Log log);

  // place, the builder, show, the runner. When the builder fails the window is
  // still shown and "placed" sent, then the failure propagates.
  QCoro::Task<void> open(OverrideBuilder builder, Runner runner);
  QCoro::Task<void> place();
  // Effective only the first time.
  QCoro::Task<void> show();

 private:
  std::shared_ptr<LaunchWindow> window_;
  std::shared_ptr<WindowStateController> controller_;
  std::optional<RestorePlan> plan_;
  std::optional<QRectF> initialBounds_;
  Log log_;
  bool shown_ = false;
};

}  // namespace vn::runtime

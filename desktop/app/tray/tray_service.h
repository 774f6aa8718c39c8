// The tray service: shows the icon with the run status as its tooltip,
// answers clicks and menu choices, and hides the window to the tray when the
// close button is pressed while the icon is shown.
#pragma once

#include "desktop/app/tray/run_status.h"
#include "desktop/app/tray/tray_platform.h"
#include "desktop/platform/notifications/desktop_notifier.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/prefs/preference_store.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace vn::desktopplatform {
class WindowManager;
}

namespace vn::tray {

// The window as the tray moves it.
class TrayWindow {
 public:
  virtual ~TrayWindow() = default;
  // Shows the window, then gives it the focus.
  virtual void show() = 0;
  virtual void hide() = 0;
};

// Over the window-management layer; does nothing without a window.
class WindowManagerTrayWindow final : public TrayWindow {
 public:
  explicit WindowManagerTrayWindow(desktopplatform::WindowManager* window);
  void show() override;
  void hide() override;

 private:
  QPointer<desktopplatform::WindowManager> window_;
};

// What the service's provider wires in.
struct TrayActions {
  std::function<RunStatus()> readStatus = [] { return RunStatus{}; };
  std::function<void()> playPause = [] {};
  std::function<void()> skipBack = [] {};
  std::function<void()> skipForward = [] {};
  std::function<void()> quit = [] {};
  std::function<QCoro::Task<void>()> beforeHide;
  std::function<QCoro::Task<void>()> afterHide;
};

class TrayService final : public QObject {
  Q_OBJECT
 public:
  TrayService(std::shared_ptr<TrayPlatform> platform, std::shared_ptr<TrayWindow> window, TrayActions actions);

  // Once, unless disposed: listens to the platform's events and shows the
  // icon with the current status's tooltip. Never throws.
  QCoro::Task<void> start();
  void statusChanged(const RunStatus& status);
  void showWindow();
  // True when the window went to the tray instead of closing. A failure to
  // hide the window propagates.
  QCoro::Task<bool> handleCloseRequest();
  QCoro::Task<void> hideToTray();
  void remove();
  void dispose();

  bool shown() const { return shown_; }
  bool disposed() const { return disposed_; }
  const std::optional<QString>& lastTooltip() const { return lastTooltip_; }
  TrayPlatform* platform() const { return platform_.get(); }

 private:
  void onEvent(const TrayEvent& event);

  std::shared_ptr<TrayPlatform> platform_;
  std::shared_ptr<TrayWindow> window_;
  TrayActions actions_;
  QMetaObject::Connection subscription_;
  bool subscribed_ = false;
  bool shown_ = false;
  bool disposed_ = false;
  std::optional<QString> lastTooltip_;
};

inline constexpr char kTrayHintTitle[] = "Varnolet is still running";
inline constexpr char kTrayHintBody[] = "Find it in the tray to quit.";

// Nothing on macOS. Otherwise, until "desktop_tray_hint_shown" is true, shows
// the hint and sets the preference once the notifier says it was shown.
QCoro::Task<void> showTrayHintOnce(platform::VnPlatform platform, std::shared_ptr<prefs::PreferenceStore> prefs,
                                   std::shared_ptr<notifications::DesktopNotifier> notifier);

}  // namespace vn::tray

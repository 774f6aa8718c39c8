// The reader's full screen: takes the main window into full screen and puts
// it back, keeping its earlier bounds under "desktop_reader_fullscreen_restore"
// so they come back even when the program ended while in full screen.
#pragma once

#include "shared/core/prefs/preference_store.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QRectF>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace vn::desktopplatform {
class WindowManager;
}

namespace vn::reader {

inline constexpr char kFullscreenRestoreKey[] = "desktop_reader_fullscreen_restore";

// What the reader asks of the window management, in logical pixels.
class WindowManagerOps {
 public:
  virtual ~WindowManagerOps() = default;
  virtual QCoro::Task<bool> isMaximized() = 0;
  virtual QCoro::Task<bool> isFullScreen() = 0;
  virtual QCoro::Task<void> maximize() = 0;
  virtual QCoro::Task<void> setBounds(QRectF bounds) = 0;
  virtual QCoro::Task<void> setFullScreen(bool fullScreen) = 0;
  virtual QCoro::Task<QRectF> getBounds() = 0;
};

// `bounds` kept inside the first of `areas` it overlaps (or the first area
// when it overlaps none): moved in, and shrunk when larger than the area.
QRectF fitToAreas(const QRectF& bounds, const std::vector<QRectF>& areas);

// The ops over the main window's own manager; bounds are kept on the screens
// present now, so a record from another monitor setup cannot hide the window.
std::shared_ptr<WindowManagerOps> windowOpsFor(const QWidget* widget);

class ReaderFullscreen final : public QObject {
  Q_OBJECT
 public:
  // Smallest saved window that is applied again.
  static constexpr double kSmallestWidth = 200;
  static constexpr double kSmallestHeight = 150;

  ReaderFullscreen(std::shared_ptr<WindowManagerOps> ops, std::shared_ptr<prefs::PreferenceStore> prefs,
                   std::function<void()> onSuspend = {}, std::function<void()> onResume = {},
                   QObject* parent = nullptr);

  bool active() const { return active_; }
  bool userExited() const { return userExited_; }
  void clearUserExited() { userExited_ = false; }

  // A failing window call reaches the caller; an enter already running or done does nothing.
  QCoro::Task<void> enter();
  // Leaves full screen and restores the saved window; the window-state saving
  // resumes even when the restore fails.
  QCoro::Task<void> exit(bool byUser = false);
  // Leaves full screen and applies the restore record, if any, then removes it.
  // A damaged record is reported on the debug output and removed.
  static QCoro::Task<void> restore(std::shared_ptr<WindowManagerOps> ops, std::shared_ptr<prefs::PreferenceStore> prefs);

 signals:
  void changed();

 private:
  std::shared_ptr<WindowManagerOps> ops_;
  std::shared_ptr<prefs::PreferenceStore> prefs_;
  std::function<void()> onSuspend_;
  std::function<void()> onResume_;
  bool active_ = false;
  bool entering_ = false;
  bool suspended_ = false;
  bool userExited_ = false;
};

}  // namespace vn::reader

// Our window-management layer over a Qt top-level widget: window options,
// bounds, displays with work areas and scale factors, the window's move,
// resize and state notifications, close prevention with close requests, and
// destroying the window the way its owner does.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace vn::desktopplatform {

// One monitor in logical pixels, with its scale factor.
struct ScreenInfo {
  QString id;          // stable per monitor: name, plus serial number when known
  QRectF geometry;     // full area, logical
  QRectF visibleArea;  // work area (without panels), logical
  double scale = 1.0;
  bool primary = false;
};

struct WindowOptions {
  QSizeF size;
  bool centre = false;
  QSizeF minimumSize;
  QString title;
  bool titleBarHidden = true;
};

enum class WindowChange { moved, resized, maximized, unmaximized, restored, minimized, enteredFullScreen, leftFullScreen };

class WindowManager : public QObject {
  Q_OBJECT
 public:
  explicit WindowManager(QWidget* window);

  // The manager of the top-level window of `widget`, which the start-up made
  // a child of that window; none before then or outside the main window.
  static WindowManager* of(const QWidget* widget);

  static std::vector<ScreenInfo> screens();
  static std::optional<ScreenInfo> primaryScreen();

  // Applies size, minimum size, title and the hidden system title bar; centres
  // on the primary screen's work area when asked.
  void prepare(const WindowOptions& options);
  void show();
  void hide();
  void focus();
  void maximize();
  // Enters full screen, or leaves it back to the normal window state.
  void setFullScreen(bool fullScreen);
  void setBounds(const QRectF& logical);
  QRectF bounds() const;  // logical
  double devicePixelRatio() const;
  bool isMaximized() const;
  bool isMinimized() const;
  bool isFullScreen() const;
  QWidget* window() const { return window_; }

  // While on, a close of the window (its close button, the system) does not
  // close it: closeRequested() is emitted instead.
  void setPreventClose(bool prevent) { preventClose_ = prevent; }
  bool preventClose() const { return preventClose_; }

  // How the window's owner destroys it (the host ends its run then).
  void setDestroyer(std::function<void()> destroyer) { destroyer_ = std::move(destroyer); }
  // Destroys the window through the destroyer; throws when there is none.
  void destroy();

 signals:
  void changed(vn::desktopplatform::WindowChange change);
  void closeRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> window_;
  bool preventClose_ = false;
  std::function<void()> destroyer_;
};

}  // namespace vn::desktopplatform

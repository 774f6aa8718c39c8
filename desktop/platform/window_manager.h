// Our window-management layer over a Qt top-level widget: window options,
// bounds, displays with work areas and scale factors, and the window's move,
// resize and state notifications.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <vector>

namespace vn::platform {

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

  static std::vector<ScreenInfo> screens();
  static std::optional<ScreenInfo> primaryScreen();

  // Applies size, minimum size, title and the hidden system title bar; centres
  // on the primary screen's work area when asked.
  void prepare(const WindowOptions& options);
  void show();
  void focus();
  void maximize();
  void setBounds(const QRectF& logical);
  QRectF bounds() const;  // logical
  double devicePixelRatio() const;
  bool isMaximized() const;
  bool isMinimized() const;
  bool isFullScreen() const;
  QWidget* window() const { return window_; }

 signals:
  void changed(vn::platform::WindowChange change);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QWidget> window_;
};

}  // namespace vn::platform

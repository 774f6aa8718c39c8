// The window's own title bar on the frameless main window: the product name,
// a drag area that moves the window, and minimise, maximise and close; and
// the thin edges that resize the window.
#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

#include "shared/core/platform/platform_caps.h"

namespace vn::shell {

class VnTitleBar final : public QWidget {
 public:
  static constexpr int kHeight = 40;
  static constexpr qreal kTitleSize = 12;
  // Windows draws the title near the left edge; macOS clears its window buttons.
  static constexpr qreal kTitleLeft = 16;
  static constexpr qreal kTitleLeftMac = 72;
  static constexpr int kButtonWidth = 46;

  explicit VnTitleBar(platform::VnPlatform platform, QWidget* parent = nullptr);
  QString title() const { return QStringLiteral("Varnolet"); }
  qreal titleLeft() const;
  // Whether the own window buttons are shown (Windows); macOS has the system's.
  bool hasButtons() const { return buttons_ != nullptr; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showWindowState();
  platform::VnPlatform platform_;
  QWidget* buttons_ = nullptr;
  QPointer<QWidget> window_;
};

// Lays thin grips along the edges of `window`'s content that resize the
// frameless window (none while it is maximised or full screen).
class WindowEdges final : public QObject {
 public:
  static constexpr int kGrip = 5;
  explicit WindowEdges(QWidget* host);
  // Puts the grips where they belong and above everything else in the host.
  void place();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* host_;
  std::vector<QWidget*> grips_;
};

}  // namespace vn::shell

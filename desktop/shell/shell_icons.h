// The shell's own icon drawings: each navigation entry in an outline and a
// filled form, and the few glyphs of the title bar, sidebar and drop overlay.
#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

namespace vn::shell {

enum class ShellIcon {
  home,
  library,
  discover,
  insights,
  settings,
  sidebar,
  plus,
  chevronsUpDown,
  upload,
  minimize,
  maximize,
  restore,
  close,
};

// Draws `icon` centred in `box` at `size` logical pixels.
void paintShellIcon(QPainter& p, ShellIcon icon, const QRectF& box, qreal size, const QColor& color,
                    bool filled = false);

}  // namespace vn::shell

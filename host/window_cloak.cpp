// The cloak as Qt's "do not show on screen" state: the widget counts as
// visible and keeps painting into its backing store while its native window
// stays unmapped, so nothing half-built reaches the screen.
#include "host/window_cloak.h"

#include <QWidget>
#include <QWindow>

namespace vn::host {

void cloakWindow(QWidget& window) { window.setAttribute(Qt::WA_DontShowOnScreen, true); }

void uncloakWindow(QWidget& window) {
  if (!isCloaked(window)) return;
  window.setAttribute(Qt::WA_DontShowOnScreen, false);
  // The widget already counts as shown; map its native window without the
  // hide and show the module's widgets would otherwise see.
  if (window.isVisible() && window.windowHandle()) window.windowHandle()->setVisible(true);
}

bool isCloaked(const QWidget& window) { return window.testAttribute(Qt::WA_DontShowOnScreen); }

}  // namespace vn::host

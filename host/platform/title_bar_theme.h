// Tells the window manager whether to draw a window's title bar dark or light.
#pragma once

#include "shared/core/portal/system_color_scheme.h"

class QWidget;

namespace vn::host {

// On X11 sets the window's _GTK_THEME_VARIANT, which window managers that
// draw title bars follow; elsewhere the desktop applies its own scheme and
// this does nothing. The window must have a native window (it is created).
void applyTitleBarScheme(QWidget& window, portal::ColorScheme scheme);

}  // namespace vn::host

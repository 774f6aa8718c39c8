// Keeps a top-level window present but off the screen: it lays out, takes
// geometry and state changes and paints its contents, but is not mapped.
#pragma once

class QWidget;

namespace vn::host {

// Before the window is first shown.
void cloakWindow(QWidget& window);
// Puts the window on the screen when it is visible; a window that is not
// visible stays hidden (and now shows normally when shown).
void uncloakWindow(QWidget& window);
bool isCloaked(const QWidget& window);

}  // namespace vn::host

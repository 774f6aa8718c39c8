// Emptying a layout that is about to be filled again.
#pragma once

class QLayout;
class QWidget;

namespace vn::kit {

// What becomes of the widgets a cleared layout held.
enum class LayoutWidgets {
  // They stay alive where they are: the caller adds them again, or the
  // layout itself is going.
  keep,
  // Deleted at once.
  deleteNow,
  // Hidden and nameless at once, so neither the focus chain nor a lookup by
  // name meets them, and deleted on the next turn of the event loop: the
  // one handling the event that rebuilt them may still be running.
  retire,
};

// Takes every item out of `layout` and deletes it, emptying nested layouts
// the same way before they go; `spare` is neither hidden nor deleted.
void clearLayout(QLayout* layout, LayoutWidgets widgets, QWidget* spare = nullptr);

}  // namespace vn::kit

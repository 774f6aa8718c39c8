// Tab follows what a reader sees: the controls of a window part in reading
// order (rows from top to bottom, each from left to right, a part's own
// controls before those of the part beside it), not in the order the
// widgets happened to be made.
#pragma once

#include <vector>

class QWidget;

namespace vn::kit {

// The shown descendants of `root` that Tab can reach, in reading order.
std::vector<QWidget*> readingOrder(const QWidget* root);
// The control after (or before) the focused one in `order`, round from the
// last to the first; none when the focus is not among them.
QWidget* nextInOrder(const std::vector<QWidget*>& order, bool forward);

}  // namespace vn::kit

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
// Links the Tab chain of `root`'s descendants in reading order. Pages that
// rebuild their rows call it (through their window part) before each Tab.
void followReadingOrder(const QWidget* root);

}  // namespace vn::kit

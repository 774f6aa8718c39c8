// How light a colour reads: its WCAG 2 relative luminance.
#pragma once

#include <QColor>

namespace vn::theme {

// In [0, 1]: 0 for black, 1 for white.
double relativeLuminance(const QColor& colour);

}  // namespace vn::theme

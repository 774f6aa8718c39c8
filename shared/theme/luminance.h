// How light a colour reads: its WCAG 2 relative luminance.
#pragma once

#include <QColor>

namespace vn::theme {

// In [0, 1]: 0 for black, 1 for white.
double relativeLuminance(const QColor& colour);
// The WCAG 2 contrast ratio of two opaque colours, from 1 to 21.
double contrastRatio(const QColor& a, const QColor& b);

}  // namespace vn::theme

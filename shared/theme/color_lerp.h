// Linear interpolation of colours, channel by channel.
#pragma once

#include <QColor>

namespace vn::theme {

// a at t = 0, b at t = 1; t outside 0..1 extrapolates and is clamped per channel.
// A t that is not a number gives b.
QColor lerpColor(const QColor& a, const QColor& b, double t);

}  // namespace vn::theme

// Channel-wise colour interpolation shared by the colour sets.
#include "shared/theme/color_lerp.h"

#include <algorithm>
#include <cmath>

namespace vn::theme {
namespace {
// Blends two colours as 8-bit red, green, blue and alpha, rounding each channel: 0 to 255 at t =
// 0.5 is 127.5, so 128.
int mix(int a, int b, double t) {
  return std::clamp(static_cast<int>(std::lround(a + (b - a) * t)), 0, 255);
}
}  // namespace

QColor lerpColor(const QColor& a, const QColor& b, double t) {
  // Must precede the mixing, since rounding a NaN to an integer has no defined result.
  if (std::isnan(t)) return b;
  const QRgb x = a.rgba();
  const QRgb y = b.rgba();
  return QColor(mix(qRed(x), qRed(y), t), mix(qGreen(x), qGreen(y), t), mix(qBlue(x), qBlue(y), t),
                mix(qAlpha(x), qAlpha(y), t));
}

}  // namespace vn::theme

// Screen-size adaptation.
#include "shared/features/trends/screen_scale.h"

#include <algorithm>

namespace vn::trends {

// Derives both factors, guarding the divisions against zero sides: a 400 x 800 design on a 600 x
// 800 screen gives 1.5 and 1, so r(10) stays 10.
ScreenScale ScreenScale::between(QSizeF design, QSizeF screen) {
  if (design.isEmpty() || screen.isEmpty()) return {};
  return {screen.width() / design.width(), screen.height() / design.height()};
}

double ScreenScale::r(double v) const { return v * std::min(widthFactor, heightFactor); }
double ScreenScale::sp(double v) const { return v * std::min(widthFactor, heightFactor); }

}  // namespace vn::trends

// The screen-size adaptation of the shared phone views: lengths are given in
// the units of a design size and scaled to the screen they are shown on,
// widths by the width's share, heights by the height's, radii and font sizes
// by the smaller of the two.
#pragma once

#include <QSizeF>

namespace vn::trends {

struct ScreenScale {
  double widthFactor = 1;
  double heightFactor = 1;
  // The design size on a screen of `screen`; a design or screen without area is shown 1 : 1.
  static ScreenScale between(QSizeF design, QSizeF screen);
  double w(double v) const { return v * widthFactor; }
  double h(double v) const { return v * heightFactor; }
  double r(double v) const;
  double sp(double v) const;
};

}  // namespace vn::trends

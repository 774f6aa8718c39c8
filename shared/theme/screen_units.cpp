// Design units to logical pixels.
#include "shared/theme/screen_units.h"

#include <algorithm>

#include "shared/core/services/ambient.h"

namespace vn::theme {

namespace {
// Scales design units by the ratio of screen to design size, one axis at a time, or leaves them as
// they are when the matching switch is off. A design side of zero or less counts as ratio 1, which
// avoids dividing by zero.
qreal ratio(qreal actual, qreal design) { return design > 0 ? actual / design : 1.0; }
}  // namespace

qreal ScreenUnits::w(qreal units) const {
  return scaleLengths ? units * ratio(screen.width(), design.width()) : units;
}

qreal ScreenUnits::h(qreal units) const {
  return scaleLengths ? units * ratio(screen.height(), design.height()) : units;
}

qreal ScreenUnits::r(qreal units) const {
  if (!scaleLengths) return units;
  // The smaller ratio keeps a radius within both axes: on a 780 x 844 screen 10 units stay 10,
  // while `w` gives 20.
  return units * std::min(ratio(screen.width(), design.width()), ratio(screen.height(), design.height()));
}

qreal ScreenUnits::sp(qreal units) const {
  return scaleText ? units * ratio(screen.width(), design.width()) : units;
}

const ScreenUnits& ScreenUnits::of(const QObject* context) {
  // Static because a reference to it is returned.
  static const ScreenUnits kPixels;
  const ScreenUnits* found = services::lookupAmbient<ScreenUnits>(context);
  return found ? *found : kPixels;
}

void provideScreenUnits(QObject* scope, ScreenUnits units) { services::provideAmbient(scope, units); }

}  // namespace vn::theme

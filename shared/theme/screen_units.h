// The screen-unit scaler of the views shared with the phone app: their lengths
// and font sizes are written in units of a 390 x 844 design screen and turned
// into logical pixels here. The desktop installs it with both scalings off, so
// there a unit is one logical pixel; a phone scales by its screen.
#pragma once

#include <QSizeF>

class QObject;

namespace vn::theme {

struct ScreenUnits {
  QSizeF design{390, 844};
  QSizeF screen{390, 844};
  bool scaleLengths = false;
  bool scaleText = false;

  bool operator==(const ScreenUnits&) const = default;

  // A width, a height, a radius and a font size in logical pixels.
  qreal w(qreal units) const;
  qreal h(qreal units) const;
  qreal r(qreal units) const;
  // Font sizes follow the width.
  qreal sp(qreal units) const;

  // The scaler above `context`; without one, units are logical pixels.
  static const ScreenUnits& of(const QObject* context);
};

void provideScreenUnits(QObject* scope, ScreenUnits units);

}  // namespace vn::theme

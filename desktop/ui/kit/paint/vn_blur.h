// A separable Gaussian blur on images, for the soft shadows and ink bleed
// QPainter has no mask filter for.
#pragma once

#include <QImage>
#include <QPainterPath>
#include <QRectF>

namespace vn::kit {

// `image` blurred with a normal distribution of `sigma` pixels (3 sigma each
// side), in premultiplied ARGB; a sigma of 0 or less returns it unchanged.
QImage gaussianBlur(const QImage& image, double sigma);

// `shape` filled with `colour` and blurred by `sigma`, at `devicePixelRatio`;
// the picture covers the shape's bounds grown by 3 sigma and `origin` says
// where its top-left corner belongs in logical pixels.
struct BlurredShape {
  QImage image;
  QPointF origin;
};
BlurredShape blurredShape(const QPainterPath& shape, const QColor& colour, double sigma, qreal devicePixelRatio = 1);

}  // namespace vn::kit

// Placement of pictures in boxes.
#include "shared/core/assets/box_fit.h"

#include <algorithm>

namespace vn::assets {

// Scales a picture for the chosen fit and places it in the box, centred on each axis unless an
// edge flag overrides that.
QRectF fittedRect(const QSizeF& picture, const QRectF& box, BoxFit fit, Qt::Alignment alignment) {
  // An empty picture would make the scales below divide by zero.
  if (fit == BoxFit::fill || picture.isEmpty()) return box;
  qreal scale = 1;
  // A 200 by 100 picture in a 100 by 100 box becomes 100 by 50 here and stays 200 by 100 under
  // cover.
  if (fit == BoxFit::contain) scale = std::min(box.width() / picture.width(), box.height() / picture.height());
  if (fit == BoxFit::cover) scale = std::max(box.width() / picture.width(), box.height() / picture.height());
  const QSizeF size = picture * scale;
  qreal x = box.left() + (box.width() - size.width()) / 2;
  qreal y = box.top() + (box.height() - size.height()) / 2;
  if (alignment & Qt::AlignLeft) x = box.left();
  if (alignment & Qt::AlignRight) x = box.right() - size.width();
  if (alignment & Qt::AlignTop) y = box.top();
  if (alignment & Qt::AlignBottom) y = box.bottom() - size.height();
  return {QPointF(x, y), size};
}

}  // namespace vn::assets

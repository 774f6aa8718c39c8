// How a picture of one size is placed into a box of another.
#pragma once

#include <QRectF>
#include <QSizeF>

namespace vn::assets {

enum class BoxFit { contain, cover, fill, none };

// The rectangle the picture is drawn into: `contain` fits inside the box,
// `cover` fills it (cropping evenly by alignment), `fill` stretches.
QRectF fittedRect(const QSizeF& picture, const QRectF& box, BoxFit fit, Qt::Alignment alignment = Qt::AlignCenter);

}  // namespace vn::assets

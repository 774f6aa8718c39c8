// Icons that no font here has, drawn by the kit itself through `paintIcon`:
// the bell and the rosette, and the solid and outline variants the modal
// sections pair with them; and the star outline they are drawn with.
#pragma once

#include "desktop/ui/kit/paint/vn_icon.h"

#include <QPainterPath>
#include <QRectF>

namespace vn::kit {

namespace icons {
inline constexpr VnIcon bell{0x1F514};
inline constexpr VnIcon rosette{0x1F3F5};
// Variants at private code points: no font has a glyph there.
inline constexpr VnIcon bellFilled{0xF0A02};
inline constexpr VnIcon personCircle{0xF0A03};
inline constexpr VnIcon personCircleFilled{0xF0A04};
}  // namespace icons

// A star of `points` points in the circle of `box`'s width, its first point
// straight up, its inner corners at `inner` times the radius.
QPainterPath starPath(const QRectF& box, int points, qreal inner);

}  // namespace vn::kit

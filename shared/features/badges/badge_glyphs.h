// The shapes badges are drawn with: the hexagon outline of `hex` badges, the
// category icons of the art's placeholder and of the generated artwork, and
// the padlock of the locked form. Plain paths, so the app and the build tool
// that renders the artwork draw the same shapes.
#pragma once

#include "shared/features/badges/badge_catalog.h"

#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

namespace vn::badges {

// Points at top and bottom, vertical sides: (w/2,0) (w,h/4) (w,3h/4) (w/2,h) (0,3h/4) (0,h/4).
QPainterPath hexagonPath(const QSizeF& box);
// Flame, book, quote, headphones, scope (target rings) or star, filled, inside `box`.
QPainterPath categoryGlyph(BadgeCategory category, const QRectF& box);
// A solid padlock inside `box`.
QPainterPath padlockGlyph(const QRectF& box);

}  // namespace vn::badges

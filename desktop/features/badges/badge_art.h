// One badge's art wherever a badge is shown: the earned artwork, or the
// locked form (a flat silhouette under a padlock), clipped to a hexagon for
// `hex` badges; a drawn placeholder with the category's icon when the
// artwork cannot be loaded. Decoration only: screen readers never see it,
// the control around it carries the spoken label.
#pragma once

#include "shared/features/badges/badge_catalog.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

namespace vn {
namespace desktoptheme {
struct VnPalette;
}
}  // namespace vn

namespace vn::badges {

// "assets/badges/3d/<code>_front.webp" when earned, "_locked.webp" otherwise.
QString badgeArtAsset(const BadgeDef& def, bool earned);
// round(2 × size × r), with r raised to 1 when below 1 or not reported.
int badgeDecodeWidth(qreal size, std::optional<qreal> devicePixelRatio);

// The art at `size` (logical) as an image of `devicePixelRatio`: `artwork`
// or, when none, the placeholder; recoloured and padlocked when locked;
// clipped to the hexagon unless a `star` badge.
QImage renderBadgeArt(const BadgeDef& def, bool earned, qreal size, qreal devicePixelRatio, const QImage* artwork,
                      const desktoptheme::VnPalette& palette);

class BadgeArt final : public QWidget {
 public:
  // Sizes used: 64 on the unlock card, 40 in lists, 72 in the grid, 144 in the detail.
  BadgeArt(const BadgeDef& def, bool earned, qreal size, QWidget* parent = nullptr);

  const BadgeDef& def() const { return *def_; }
  bool earned() const { return earned_; }
  // Whether the artwork loaded (else the placeholder shows).
  bool hasArtwork();
  QSize sizeHint() const override;

  // Scale and opacity of the art, for the unlock card's entrance.
  void setEntrance(qreal scale, qreal opacity);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  const QImage* artwork();

  const BadgeDef* def_;
  bool earned_;
  qreal size_;
  qreal scale_ = 1;
  qreal opacity_ = 1;
  std::optional<QImage> image_;
  int decodedWidth_ = 0;
};

}  // namespace vn::badges

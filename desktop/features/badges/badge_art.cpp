// Drawing badge art: decoding at twice the shown width, the locked recolour,
// the hexagon clip and the placeholder.
#include "desktop/features/badges/badge_art.h"

#include "desktop/theme/vn_context.h"
#include "shared/core/assets/app_assets.h"
#include "shared/features/badges/badge_glyphs.h"

#include <QAccessibleWidget>
#include <QImageReader>
#include <QPainter>

#include <cmath>

namespace vn::badges {

namespace {

// All three are shares of the badge's size: at size 100 the art is 115 high, the padlock 28 and
// the placeholder icon 36.
constexpr qreal kAspect = 1.15;
constexpr qreal kPadlockShare = 0.28;
constexpr qreal kPlaceholderIconShare = 0.36;

// The art is left out of the accessibility tree.
class HiddenArt final : public QAccessibleWidget {
 public:
  explicit HiddenArt(QWidget* w) : QAccessibleWidget(w, QAccessible::NoRole) {}
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.invisible = true;
    return s;
  }
  QString text(QAccessible::Text) const override { return {}; }
};

QAccessibleInterface* hiddenArtFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("vn::badges::BadgeArt") && object && object->isWidgetType()) {
    return new HiddenArt(static_cast<QWidget*>(object));
  }
  return nullptr;
}

// Scales while reading and keeps the proportions: a 288 by 331 picture at width 80 becomes 80 by
// 92. If the reader cannot tell the size beforehand, the picture keeps its own.
std::optional<QImage> decode(const QString& assetPath, int width) {
  QImageReader reader(assets::AppAssets::resolve(assetPath));
  const QSize full = reader.size();
  if (full.isValid() && full.width() > 0) {
    reader.setScaledSize(QSize(width, static_cast<int>(std::lround(width * full.height() / double(full.width())))));
  }
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  return image;
}

}  // namespace

QString badgeArtAsset(const BadgeDef& def, bool earned) {
  return QStringLiteral("assets/badges/3d/%1_%2.webp").arg(def.codeText(), earned ? "front" : "locked");
}

// Size 40 gives 120 at a ratio of 1.5, and 80 at a ratio of 0.75 because that counts as 1.
int badgeDecodeWidth(qreal size, std::optional<qreal> devicePixelRatio) {
  const qreal r = devicePixelRatio && *devicePixelRatio >= 1 ? *devicePixelRatio : 1.0;
  return static_cast<int>(std::lround(2 * size * r));
}

BadgeArt::BadgeArt(const BadgeDef& def, bool earned, qreal size, QWidget* parent)
    : QWidget(parent), def_(&def), earned_(earned), size_(size) {
  // A function-local static, so the factory is installed once however many badges are made.
  static const bool installed = [] {
    QAccessible::installFactory(hiddenArtFactory);
    return true;
  }();
  (void)installed;
  setObjectName(QStringLiteral("badge-art-") + def.codeText());
  setFixedSize(sizeHint());
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
}

// Rounded up so that the art is not cut off: size 72 needs a height of 82.8 and gets 83.
QSize BadgeArt::sizeHint() const {
  return QSize(static_cast<int>(std::ceil(size_)), static_cast<int>(std::ceil(size_ * kAspect)));
}

// Only asks for a repaint; the decoded picture is kept, so an animation can call this for every
// frame.
void BadgeArt::setEntrance(qreal scale, qreal opacity) {
  scale_ = scale;
  opacity_ = opacity;
  update();
}

// Decodes again only when the width changes, for example on a screen with another pixel ratio. The
// width is noted before decoding, so a failure is remembered too and not retried at every paint.
// The pointer refers to the cached image and holds until the next decode.
const QImage* BadgeArt::artwork() {
  const int width = badgeDecodeWidth(size_, devicePixelRatioF());
  if (width != decodedWidth_) {
    decodedWidth_ = width;
    image_ = decode(badgeArtAsset(*def_, earned_), width);
  }
  return image_ ? &*image_ : nullptr;
}

// May decode the picture itself if nothing has been painted yet.
bool BadgeArt::hasArtwork() { return artwork() != nullptr; }

QImage renderBadgeArt(const BadgeDef& def, bool earned, qreal size, qreal devicePixelRatio, const QImage* artwork,
                      const desktoptheme::VnPalette& palette) {
  const QSizeF box(size, size * kAspect);
  const int w = badgeDecodeWidth(size, devicePixelRatio);
  // Layer pixels per logical unit: size 40 at ratio 1 gives a width of 80 and a scale of 2, so
  // everything below can be drawn in logical units.
  const qreal scaleToDevice = w / size;
  // Drawn at decode resolution in a layer of its own, so the locked recolour
  // only touches the picture's own pixels.
  QImage layer(QSize(w, static_cast<int>(std::ceil(box.height() * scaleToDevice))), QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  {
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.scale(scaleToDevice, scaleToDevice);
    const QRectF area(QPointF(0, 0), box);
    const bool star = def.shape == BadgeShape::star;
    if (!star) p.setClipPath(hexagonPath(box));
    if (artwork) {
      // A star is fitted whole into the box, while hexagon art fills it and loses its overhang to
      // the clip. The offsets centre it and turn negative where it is larger than the box.
      const QSizeF shown =
          QSizeF(artwork->size()).scaled(box, star ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
      p.drawImage(QRectF(QPointF((box.width() - shown.width()) / 2, (box.height() - shown.height()) / 2), shown),
                  *artwork);
    } else {
      p.fillRect(area, earned ? palette.hoverFill : palette.pressedFill);
      const qreal icon = kPlaceholderIconShare * size;
      p.fillPath(categoryGlyph(def.category, QRectF(area.center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon))),
                 earned ? palette.accent : palette.textMuted);
    }
    if (!earned) {
      p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
      p.fillRect(area, palette.pressedFill);
      // Back to normal drawing, so the padlock shows even where the layer is still transparent.
      p.setCompositionMode(QPainter::CompositionMode_SourceOver);
      const qreal lock = kPadlockShare * size;
      p.fillPath(padlockGlyph(QRectF(area.center() - QPointF(lock / 2, lock / 2), QSizeF(lock, lock))),
                 palette.textMuted);
    }
  }
  // Set only after the painter is gone, because a painter on an image with a pixel ratio would
  // apply that scale on top of its own. The image then measures its logical size when drawn.
  layer.setDevicePixelRatio(scaleToDevice);
  return layer;
}

void BadgeArt::paintEvent(QPaintEvent*) {
  const QImage layer =
      renderBadgeArt(*def_, earned_, size_, devicePixelRatioF(), artwork(), desktoptheme::VnContext::vn(this));
  const QSizeF box(size_, size_ * kAspect);
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setOpacity(opacity_);
  // Moving the centre to the origin and back makes the entrance scale grow from the middle, not
  // from the top left corner.
  p.translate(box.width() / 2, box.height() / 2);
  p.scale(scale_, scale_);
  p.translate(-box.width() / 2, -box.height() / 2);
  p.drawImage(QPointF(0, 0), layer);
}

}  // namespace vn::badges

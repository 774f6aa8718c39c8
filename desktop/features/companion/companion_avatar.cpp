// The companion's layered picture: art loaded through the paper mapper,
// stacked, outlined in the dark theme and set on its disc.
#include "desktop/features/companion/companion_avatar.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QtMath>

#include <cmath>
#include <map>
#include <memory>
#include <numbers>

#include "desktop/theme/vn_motion.h"
#include "shared/core/assets/app_assets.h"
#include "shared/core/assets/box_fit.h"

namespace vn::desktopcompanion {

using companion::CompanionSpec;

// A picture that failed to load is remembered as missing.
class CompanionArt {
 public:
  // The theme is part of the key because CompanionPaperMapper replaces the paper colour while the
  // art loads, so one path gives two different renderers. A null result is stored as well, so
  // later calls return it without another load.
  std::shared_ptr<QSvgRenderer> picture(const QString& path, bool dark) {
    const QString key = path + (dark ? QStringLiteral("#dark") : QStringLiteral("#light"));
    const auto it = pictures_.find(key);
    if (it != pictures_.end()) return it->second;
    auto loaded = assets::AppAssets::loadSvg(path, CompanionPaperMapper(dark));
    pictures_.emplace(key, loaded);
    return loaded;
  }

 private:
  std::map<QString, std::shared_ptr<QSvgRenderer>> pictures_;
};

const services::Provider<std::shared_ptr<CompanionArt>> companionArtProvider{
    "companionArtProvider", [](services::Ref&) { return std::make_shared<CompanionArt>(); }};

namespace {

// The outline width as a share of the avatar size, before the pixel ratio. A glyph of size 24 gets
// 24 * 0.035 = 0.84 px, a figure of size 48 gets 48 * 0.012 = 0.576 px.
constexpr qreal kOutlineGlyph = 0.035;
constexpr qreal kOutlineFigure = 0.012;
// The full swing from one end to the other, about 2 degrees, so the disc leans about 1 degree to
// either side.
constexpr qreal kSwayRadians = 0.035;
constexpr qreal kSwayLift = 0.015;
// Directions the outline is dilated in.
constexpr int kOutlineSteps = 16;

// Works in device pixels: size 48 at a ratio of 1.5 gives an image of 72 by 72. The minimum of 1
// keeps a zero size from giving a null image that cannot be painted on. The layers are painted in
// list order, so a later one covers an earlier one.
QImage stackLayers(CompanionArt& art, const QStringList& layers, qreal size, bool dark, qreal dpr) {
  const int side = std::max(1, static_cast<int>(std::ceil(size * dpr)));
  QImage figure(side, side, QImage::Format_ARGB32_Premultiplied);
  figure.fill(Qt::transparent);
  QPainter p(&figure);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF square(0, 0, side, side);
  for (const QString& layer : layers) {
    const auto picture = art.picture(layer, dark);
    if (!picture) continue;  // a missing layer draws nothing; the others still do
    picture->render(&p, assets::fittedRect(picture->defaultSize(), square, assets::BoxFit::contain, Qt::AlignCenter));
  }
  return figure;
}

// The figure over its silhouette in the outline colour, spread by `spread` pixels.
QImage outlined(const QImage& figure, qreal spread) {
  QImage silhouette = figure;
  {
    // SourceIn keeps the alpha of the figure and replaces its colour, which gives a flat
    // silhouette with the same soft edges. The inner scope ends this painter before the silhouette
    // is itself drawn from.
    QPainter p(&silhouette);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(silhouette.rect(), QColor::fromRgba(CompanionAvatar::kOutline));
  }
  QImage out(figure.size(), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // The copies lie on a circle of radius `spread`, 22.5 degrees apart, and together form the rim.
  // The figure goes on last so that only the rim beyond its edge stays visible.
  for (int i = 0; i < kOutlineSteps; ++i) {
    const qreal angle = 2 * std::numbers::pi * i / kOutlineSteps;
    p.drawImage(QPointF(spread * std::cos(angle), spread * std::sin(angle)), silhouette);
  }
  p.drawImage(QPointF(0, 0), figure);
  return out;
}

}  // namespace

// The glyph replaces the whole stack, so pose, effects and blanket don't show in it. Closed eyes
// win over the pose: a `look` figure in mid-blink gets eyes_closed and keeps mouth_rest. The
// effects are added in the fixed order below, star and z from the companion's own art, the other
// three from files shared by the companions.
QStringList companionLayerAssets(const CompanionSpec& spec, bool blanket, bool eyesClosed, const CompanionFxSet& fx,
                                 bool glyph, CompanionPose pose) {
  const auto part = [&spec](const char* name) { return companion::companionPartAsset(spec.id, QLatin1String(name)); };
  if (glyph) return {part("glyph")};
  QStringList layers{part("base")};
  if (eyesClosed || pose == CompanionPose::asleep) {
    layers << part("eyes_closed");
  } else if (pose == CompanionPose::look) {
    layers << part("eyes_look");
  } else if (pose == CompanionPose::pleased) {
    layers << part("eyes_pleased");
  } else {
    layers << part("eyes_open");
  }
  layers << part(pose == CompanionPose::pleased ? "mouth_pleased" : "mouth_rest");
  layers << part("prop");
  if (blanket) layers << part("blanket");
  if (fx.contains(CompanionFx::star)) layers << part("fx_star");
  if (fx.contains(CompanionFx::z)) layers << part("fx_z");
  if (fx.contains(CompanionFx::bookmark)) layers << QStringLiteral("assets/companions/fx/bookmark.svg");
  if (fx.contains(CompanionFx::card)) layers << QStringLiteral("assets/companions/fx/card.svg");
  if (fx.contains(CompanionFx::strip)) layers << QStringLiteral("assets/companions/fx/strip.svg");
  return layers;
}

QColor CompanionPaperMapper::operator()(const QColor& color) const {
  // The mask drops the alpha byte, so a half transparent placeholder matches too and comes out
  // opaque.
  if ((color.rgb() & 0xFFFFFF) != kPlaceholder) return color;
  return QColor::fromRgba(dark_ ? kDarkPaper : kLightPaper);
}

CompanionAvatar::CompanionAvatar(CompanionSpec spec, qreal size, CompanionAvatarOptions options, QWidget* parent)
    : QWidget(parent), spec_(std::move(spec)), size_(size), options_(std::move(options)) {
  setObjectName(QStringLiteral("companion-avatar"));
  // figure() dereferences the art without a check, so there has to be a store even when the caller
  // shares none.
  if (!options_.art) options_.art = std::make_shared<CompanionArt>();
  // A picture only: the pointer and the screen reader pass through it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(sizeHint());
  blinkTimer_.setSingleShot(true);
  blinkTimer_.setInterval(kBlinkMs);
  connect(&blinkTimer_, &QTimer::timeout, this, [this] {
    blinking_ = false;
    update();
  });
  // The ticks and the sway belong to the caller. They are kept in QPointers as well, so onTick()
  // and paintEvent() see null once either is destroyed; use those members and not the raw pointers
  // in options_.
  if (options_.blinkTicks) {
    blinkTicks_ = options_.blinkTicks;
    connect(options_.blinkTicks, &services::NotifierBase::changed, this, [this] { onTick(); });
  }
  if (options_.sway) {
    sway_ = options_.sway;
    connect(options_.sway, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
  }
}

bool CompanionAvatar::reduceMotion() const { return desktoptheme::VnMotion::reduced(this); }

bool CompanionAvatar::glyphOnly() const { return options_.glyph.value_or(size_ < kGlyphBelow); }

bool CompanionAvatar::eyesClosed() const { return blinking_ && !reduceMotion(); }

QStringList CompanionAvatar::layers() const {
  return companionLayerAssets(spec_, options_.blanket, eyesClosed(), options_.fx, glyphOnly(), options_.pose);
}

// A repeated notice of the same tick is ignored. Ticks 9, 18 and 27 start a blink, and only in the
// poses rest and look, whose eyes are open. blinkTimer_ ends it.
void CompanionAvatar::onTick() {
  if (!blinkTicks_) return;
  const int tick = static_cast<services::Notifier<int>*>(blinkTicks_.data())->state();
  if (tick == lastTick_) return;
  lastTick_ = tick;
  if (options_.pose != CompanionPose::rest && options_.pose != CompanionPose::look) return;
  if (tick % kBlinkEvery != 0 || reduceMotion()) return;
  blinking_ = true;
  blinkTimer_.start();
  update();
}

QSize CompanionAvatar::sizeHint() const {
  const int side = static_cast<int>(std::ceil(size_));
  return {side, side};
}

// Only the last image is kept. The key holds what the picture depends on: layers, size, pixel
// ratio and theme. A blink changes the layer list, so the figure is stacked again when the eyes
// close and again when they open.
QImage CompanionAvatar::figure(qreal dpr) const {
  const QStringList stack = layers();
  const QString key = stack.join(u'|') + QStringLiteral("@%1x%2%3").arg(size_).arg(dpr).arg(options_.dark);
  if (key == cachedKey_) return cachedFigure_;
  QImage image = stackLayers(*options_.art, stack, size_, options_.dark, dpr);
  if (options_.dark) image = outlined(image, size_ * (glyphOnly() ? kOutlineGlyph : kOutlineFigure) * dpr);
  // Set after the outline, because stackLayers() and outlined() count in raw pixels and outlined()
  // returns a new image.
  image.setDevicePixelRatio(dpr);
  cachedKey_ = key;
  cachedFigure_ = image;
  return image;
}

void CompanionAvatar::setContentScale(qreal scale) {
  if (scale == scale_) return;
  scale_ = scale;
  update();
}

void CompanionAvatar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF square(0, 0, size_, size_);
  if (scale_ != 1) {
    p.translate(square.center());
    p.scale(scale_, scale_);
    p.translate(-square.center());
  }
  // At t = 0 the disc leans about 1 degree one way, at t = 0.5 it is upright, and at t = 1 it
  // leans the other way and is lifted by 1.5% of its size, 0.72 px at 48.
  if (sway_ && !reduceMotion()) {
    const qreal t = QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(sway_->currentValue().toReal());
    p.translate(square.center() - QPointF(0, size_ * kSwayLift * t));
    p.rotate(qRadiansToDegrees((t - 0.5) * kSwayRadians));
    p.translate(-square.center());
  }
  QPainterPath disc;
  disc.addEllipse(square);
  // The clip is set after the scale and the sway, so the round edge moves together with the
  // picture inside it.
  p.setClipPath(disc);
  const companion::CompanionTint tint = spec_.tint;
  p.fillRect(square, QColor::fromRgba(options_.dark ? companion::companionTintDarkDisc(tint)
                                                     : companion::companionTintLight(tint)));
  p.drawImage(square, figure(devicePixelRatioF()));
}

}  // namespace vn::desktopcompanion

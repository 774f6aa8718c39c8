// Skeletons, shimmer, fade-rise and fade-slide.
#include "desktop/ui/kit/motion/motion_effects.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_motion.h"
#include "desktop/ui/kit/paint/vn_paint.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "shared/core/services/ambient.h"
#include "shared/theme/display_settings.h"

namespace vn::kit {

using desktoptheme::VnContext;
using desktoptheme::VnMotion;

namespace {
// Draws loading placeholders, a highlight sweeping over text, and fades for entrances and scroll
// edges. A SkeletonScope runs one looping clock and publishes it to the widgets below; each
// Skeleton looks it up when shown, so bars under one scope move in step. ShimmerText and
// VnFadeRise own their animations and use them to drive a graphics effect on the child. Reduced
// motion is honoured in both places: the scope and the shimmer ask again on display changes and
// reparenting, while VnFadeRise decides at its first show.
constexpr double kSkeletonHighlight = 0.55;
constexpr double kShimmerMix = 0.95;
// The highlight crosses in the first 60 percent of a period and rests for the remainder.
constexpr double kSweepShare = 0.6;
// The gradient's width as a multiple of the text's.
constexpr double kSweepWidth = 2.8;
constexpr int kStaggerMs = 40;
constexpr int kEntranceMs = 200;
// The share of its height by which a sliding child starts lower: a child 500 high starts 10 below
// its place.
constexpr qreal kSlideShare = 0.02;

// A type of its own, so a Skeleton can ask for the clock by type. The pointer turns null if the
// clock is deleted.
struct SkeletonPhase {
  QPointer<QVariantAnimation> animation;
};

bool isDisplayEvent(QEvent* e) { return e->type() == static_cast<QEvent::Type>(theme::displaySettingsChangedEvent()); }
}  // namespace

// ---- offset + fade effect

void OffsetFadeEffect::set(qreal opacity, qreal offsetY) {
  const bool moved = offsetY != offsetY_;
  opacity_ = opacity;
  offsetY_ = offsetY;
  // Just a changed offset alters the area drawn to; a new opacity needs no more than the repaint.
  if (moved) updateBoundingRect();
  update();
}

QRectF OffsetFadeEffect::boundingRectFor(const QRectF& rect) const {
  // Grows the area on the side the picture is shifted to and keeps the original place in it. An
  // offset of 12 adds 12 below, and without that the shifted part would be cut off.
  return rect.adjusted(0, std::min<qreal>(0, offsetY_), 0, std::max<qreal>(0, offsetY_));
}

void OffsetFadeEffect::draw(QPainter* painter) {
  const QSizeF whole = sourceBoundingRect(Qt::LogicalCoordinates).size();
  if (whole.width() * whole.height() > kLargestFadedArea) {
    // Fading goes through a picture of the whole source: for a table of
    // thousands of chapter rows that is hundreds of megabytes, so such a
    // source shows at once instead.
    drawSource(painter);
    return;
  }
  QPoint offset;
  const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
  painter->save();
  // Multiplied, so an opacity already set on the painter still counts: 0.5 on 0.5 gives 0.25.
  painter->setOpacity(painter->opacity() * opacity_);
  painter->drawPixmap(offset + QPoint(0, static_cast<int>(std::lround(offsetY_))), pixmap);
  painter->restore();
}

// ---- edge fade

ScrollEdges scrollEdgesOf(int offset, int maximum) { return {offset > 1, offset < maximum - 1}; }

EdgeFadeEffect::EdgeFadeEffect(Shape shape, QObject* parent) : QGraphicsEffect(parent), shape_(shape) {
  // A disabled effect lets the widget paint directly, so nothing is spent until set() reports an
  // edge to fade.
  setEnabled(false);
}

void EdgeFadeEffect::set(ScrollEdges edges) {
  if (edges == edges_) return;
  edges_ = edges;
  setEnabled(edges.back || edges.forward);
  update();
}

void EdgeFadeEffect::draw(QPainter* painter) {
  QPoint offset;
  const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
  QImage image = source.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // In logical units, as the painter on the image uses them: 800 pixels at ratio 2 are 400 wide.
  const qreal width = image.width() / image.devicePixelRatio();
  if (width > 0) {
    QPainter mask(&image);
    // This mode scales the alpha of the image by that of the gradient and ignores the gradient's
    // colour, so the black below is never seen.
    mask.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    QLinearGradient g(0, 0, width, 0);
    const QColor full(0, 0, 0, 255);
    const QColor edge(0, 0, 0, int(std::lround(std::clamp(shape_.edgeOpacity, 0.0, 1.0) * 255)));
    g.setColorAt(0, edges_.back ? edge : full);
    // With a width of 400 and a back fade of 40, full opacity is reached at 0.1. The bounds here
    // and below keep the stops within 0 to 1 when the strip is narrower than its fade.
    g.setColorAt(edges_.back ? std::min(1.0, shape_.backWidth / width) : 0.0, full);
    g.setColorAt(edges_.forward ? std::max(0.0, 1 - shape_.forwardWidth / width) : 1.0, full);
    g.setColorAt(1, edges_.forward ? edge : full);
    mask.fillRect(QRectF(0, 0, width, image.height() / image.devicePixelRatio()), g);
  }
  painter->drawImage(offset, image);
}

// ---- skeletons

SkeletonScope::SkeletonScope(QWidget* child, QWidget* parent) : QWidget(parent), phase_(new QVariantAnimation(this)) {
  phase_->setStartValue(0.0);
  phase_->setEndValue(1.0);
  phase_->setDuration(static_cast<int>(kPeriod.count()));
  // Loops until stopped.
  phase_->setLoopCount(-1);
  phase_->setEasingCurve(QEasingCurve::Linear);
  services::provideAmbient(this, SkeletonPhase{phase_});
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  if (child) l->addWidget(child);
  syncMotion();
}

// Stopping the clock also makes the bars below paint flat, because animated() asks whether it
// runs.
void SkeletonScope::syncMotion() {
  if (VnMotion::reduced(this)) {
    phase_->stop();
  } else if (!ticking()) {
    phase_->start();
  }
}

bool SkeletonScope::event(QEvent* e) {
  // The motion policy is asked with this widget as its context, so a new parent can change the
  // answer.
  if (isDisplayEvent(e) || e->type() == QEvent::ParentChange) syncMotion();
  return QWidget::event(e);
}

Skeleton::Skeleton(std::optional<qreal> width, qreal height, qreal radius, QWidget* parent)
    : QWidget(parent), radius_(radius) {
  setFixedHeight(static_cast<int>(std::ceil(height)));
  if (width) {
    // Fractions round up: a width of 115.2 becomes 116.
    setFixedWidth(static_cast<int>(std::ceil(*width)));
  } else {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
}

QColor Skeleton::baseColor() const { return VnContext::vn(this).hoverFill; }

QColor Skeleton::highlightColor() const {
  const auto& p = VnContext::vn(this);
  return mix(p.hoverFill, p.surface, kSkeletonHighlight);
}

// Runs on each show, since the bar may have come under another scope meanwhile. An unchanged clock
// returns early and so is not connected twice, and a former clock is disconnected so that it no
// longer repaints this bar. With no scope above, phase_ is null and the bar stays flat.
void Skeleton::attach() {
  const SkeletonPhase* phase = services::lookupAmbient<SkeletonPhase>(this);
  QVariantAnimation* next = phase ? phase->animation.data() : nullptr;
  if (next == phase_) return;
  if (phase_) disconnect(phase_, nullptr, this, nullptr);
  phase_ = next;
  if (phase_) connect(phase_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

bool Skeleton::animated() const {
  return phase_ && phase_->state() == QAbstractAnimation::Running && !VnMotion::reduced(this);
}

void Skeleton::showEvent(QShowEvent* e) {
  attach();
  QWidget::showEvent(e);
}

void Skeleton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor base = baseColor();
  if (!animated()) {
    drawBox(p, rect(), radius_, base);
    return;
  }
  const double t = phase_->currentValue().toDouble();
  const double w = width();
  // Maps an alignment of -1 to the left edge and 1 to the right edge.
  const auto xAt = [w](double alignment) { return (alignment + 1) / 2 * w; };
  // The gradient is as long as the bar is wide and moves by one and a half widths per period. On a
  // bar 200 wide the highlight's centre goes from x 0 to x 300, by which time the whole highlight
  // has left on the right.
  QLinearGradient g(QPointF(xAt(3 * t - 2), 0), QPointF(xAt(3 * t), 0));
  g.setColorAt(0, base);
  g.setColorAt(0.25, base);
  g.setColorAt(0.5, highlightColor());
  g.setColorAt(0.75, base);
  g.setColorAt(1, base);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  // The radius is capped at half the height, so a radius of 999 on a bar 26 high gives round ends
  // of 13.
  p.drawRoundedRect(rect(), std::min<qreal>(radius_, height() / 2.0), std::min<qreal>(radius_, height() / 2.0));
}

// ---- shimmer

std::vector<std::pair<double, QColor>> shimmerGradient(const QColor& base, const QColor& highlight) {
  const QColor m = mix(base, highlight, kShimmerMix);
  return {{0.0, base}, {0.28, base}, {0.4, m}, {0.5, highlight}, {0.6, m}, {0.72, base}, {1.0, base}};
}

QRectF shimmerSweepRect(const QRectF& bounds, double x) {
  const double width = kSweepWidth * bounds.width();
  // For bounds 100 wide from x 0, the gradient is 280 wide and its left edge goes from -180 to 0.
  // Its brightest point, in the middle, thus passes from -40 to 140, starting and ending outside
  // the text.
  return {bounds.left() - (width - bounds.width()) * (1 - x), bounds.top(), width, bounds.height()};
}

double shimmerSweepPosition(double t, bool rightToLeft) {
  // At t 0.3 the sweep is halfway, and from 0.6 on it stays at its end. Right to left runs the
  // same course mirrored.
  const double x = std::min(t / kSweepShare, 1.0);
  return rightToLeft ? 1 - x : x;
}

QColor shimmerHighlight(const desktoptheme::VnPalette& palette) {
  return palette.brightness == theme::Brightness::dark ? QColor(0xFF, 0xE2, 0xBD) : QColor(0xC9, 0x8A, 0x3D);
}

// Repaints the child's own picture in the moving gradient. The position and colours are read from
// the owner at each draw, so an update() is enough to show a new step.
class ShimmerText::Effect final : public QGraphicsEffect {
 public:
  explicit Effect(ShimmerText* owner) : QGraphicsEffect(owner), owner_(owner) {}

 protected:
  void draw(QPainter* painter) override {
    QPoint offset;
    // Taken in device pixels, so the glyphs are not scaled when they are drawn back.
    const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
    QImage glyphs = source.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
      QPainter p(&glyphs);
      // Keeps the alpha of what the child painted and replaces its colour, so the gradient shows
      // only where there are glyphs.
      p.setCompositionMode(QPainter::CompositionMode_SourceIn);
      const QRectF bounds(QPointF(0, 0), QSizeF(glyphs.size()) / glyphs.devicePixelRatio());
      const QRectF sweep = shimmerSweepRect(bounds, owner_->sweepPosition());
      QLinearGradient g(sweep.topLeft(), sweep.topRight());
      for (const auto& [stop, color] : shimmerGradient(owner_->base_, owner_->highlight_)) g.setColorAt(stop, color);
      p.fillRect(bounds, g);
    }
    painter->save();
    // The offset is already in device coordinates; with the painter's transform left in place it
    // would be moved again.
    painter->setWorldTransform(QTransform());
    painter->drawImage(offset, glyphs);
    painter->restore();
  }

 private:
  ShimmerText* owner_;
};

ShimmerText::ShimmerText(QWidget* child, const QColor& base, const QColor& highlight, std::chrono::milliseconds period,
                         ShimmerStrength, QWidget* parent)
    : QWidget(parent), child_(child), base_(base), highlight_(highlight), controller_(new QVariantAnimation(this)) {
  auto* l = new QHBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  if (child_) l->addWidget(child_);
  controller_->setStartValue(0.0);
  controller_->setEndValue(1.0);
  controller_->setDuration(static_cast<int>(period.count()));
  controller_->setLoopCount(-1);
  effect_ = new Effect(this);
  effect_->setEnabled(false);
  if (child_) child_->setGraphicsEffect(effect_);
  connect(controller_, &QVariantAnimation::valueChanged, this, [this] {
    if (effect_) effect_->update();
  });
  syncTicker();
}

void ShimmerText::setWorking(bool working) {
  working_ = working;
  syncTicker();
}

void ShimmerText::setColors(const QColor& base, const QColor& highlight) {
  base_ = base;
  highlight_ = highlight;
  if (effect_) effect_->update();
}

bool ShimmerText::active() const { return working_ && !VnMotion::reduced(this); }

double ShimmerText::sweepPosition() const {
  return shimmerSweepPosition(controller_->currentValue().toDouble(), layoutDirection() == Qt::RightToLeft);
}

void ShimmerText::syncTicker() {
  const bool on = active();
  // The effect and the clock are switched together. With the effect off, the child shows in its
  // own colours, not in base_.
  effect_->setEnabled(on);
  if (on && !ticking()) controller_->start();
  if (!on && ticking()) controller_->stop();
}

bool ShimmerText::event(QEvent* e) {
  if (isDisplayEvent(e) || e->type() == QEvent::ParentChange) syncTicker();
  return QWidget::event(e);
}

// ---- placeholder layouts

QWidget* makeCoverCardSkeleton(qreal size, QWidget* parent) {
  // The widths follow the given size: at 160 the cover is 160 square, the bar below it is 116 wide
  // and the last one 58.
  auto* card = new QWidget(parent);
  auto* col = new QVBoxLayout(card);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  col->addWidget(new Skeleton(size, size, 12, card), 0, Qt::AlignLeft);
  col->addSpacing(16);
  col->addWidget(new Skeleton(0.72 * size, 14, 8, card), 0, Qt::AlignLeft);
  col->addSpacing(12);
  col->addWidget(new Skeleton(size, 4, 8, card), 0, Qt::AlignLeft);
  col->addSpacing(10);
  col->addWidget(new Skeleton(0.36 * size, 12, 8, card), 0, Qt::AlignLeft);
  return card;
}

QWidget* makeBookSkeleton(QWidget* parent) {
  // Made without a parent; the layout of the SkeletonScope built at the end adopts it, and that
  // scope gives all these bars their common clock.
  auto* page = new VnScrollPage(0);
  const auto section = [](QWidget* content) { return content; };
  // The book page's back row.
  page->addChild(section(new Skeleton(96, 32, 8)));
  auto* gap8 = new QWidget;
  gap8->setFixedHeight(8);
  page->addChild(gap8);

  auto* header = new QWidget;
  header->setObjectName(QStringLiteral("book-skeleton"));
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(40);
  row->addWidget(new Skeleton(232, 232, 16, header), 0, Qt::AlignBottom);
  auto* col = new QVBoxLayout;
  col->setSpacing(0);
  col->addWidget(new Skeleton(120, 26, 999, header));
  col->addSpacing(14);
  col->addWidget(new Skeleton(360, 36, 8, header));
  col->addSpacing(10);
  col->addWidget(new Skeleton(280, 18, 8, header));
  col->addSpacing(28);
  auto* stats = new QHBoxLayout;
  stats->setSpacing(32);
  for (int i = 0; i < 3; ++i) stats->addWidget(new Skeleton(72, 48, 8, header));
  stats->addStretch();
  col->addLayout(stats);
  row->addLayout(col, 1);
  // addLayout() takes no alignment, and this call finds the column only once it is in the row.
  row->setAlignment(col, Qt::AlignBottom);
  page->addChild(header);

  auto* tabs = new QWidget;
  auto* tabRow = new QHBoxLayout(tabs);
  tabRow->setContentsMargins(0, 32, 0, 0);
  tabRow->setSpacing(12);
  tabRow->addWidget(new Skeleton(120, 40, 8, tabs));
  tabRow->addWidget(new Skeleton(200, 32, 999, tabs));
  tabRow->addStretch();
  page->addChild(tabs);

  auto* content = new QWidget;
  auto* contentCol = new QVBoxLayout(content);
  contentCol->setContentsMargins(0, 24, 0, 0);
  // No width is given, so this block expands to the width of the page.
  contentCol->addWidget(new Skeleton(std::nullopt, 240, 12, content));
  page->addChild(content);
  return new SkeletonScope(page, parent);
}

// ---- staggered entrance

VnFadeRise::VnFadeRise(QWidget* child, int index, int maxAnimated, qreal rise, QWidget* parent)
    : QWidget(parent), child_(child), index_(index), maxAnimated_(maxAnimated), rise_(rise) {
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  if (child_) l->addWidget(child_);
}

std::chrono::milliseconds VnFadeRise::duration() const {
  // The wait is part of the duration: index 3 waits 120 ms and moves for 200, which makes 320.
  return std::chrono::milliseconds(kStaggerMs * index_ + kEntranceMs);
}

qreal VnFadeRise::progress() const { return progress_; }

void VnFadeRise::apply(qreal t) {
  const double total = static_cast<double>(duration().count());
  const double begin = kStaggerMs * index_ / total;
  // Rescales the time after the wait to 0 to 1. For index 3 the wait ends at t 0.375, and at t
  // 0.6875 the local progress is 0.5, which the easing turns into 0.875.
  const double local = t <= begin ? 0 : (t - begin) / (1 - begin);
  progress_ = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(std::clamp(local, 0.0, 1.0));
  // The child sits lower by the part of the rise still to go: with a rise of 16 and progress
  // 0.875, by 2.
  if (effect_) effect_->set(progress_, (1 - progress_) * rise_);
}

void VnFadeRise::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (animate_) return;  // decided once
  // Children from maxAnimated_ on appear at once, which bounds the longest wait: with a maximum of
  // 10, the last animated one is done after 560 ms.
  animate_ = !VnMotion::reduced(this) && index_ < maxAnimated_;
  if (!*animate_ || !child_) return;
  effect_ = new OffsetFadeEffect(child_);
  child_->setGraphicsEffect(effect_);
  controller_ = new QVariantAnimation(this);
  controller_->setStartValue(0.0);
  controller_->setEndValue(1.0);
  controller_->setDuration(static_cast<int>(duration().count()));
  connect(controller_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { apply(v.toReal()); });
  connect(controller_, &QVariantAnimation::finished, this, [this] {
    // Removing the effect deletes it, so effect_ is cleared with it. The child then paints without
    // the detour through a picture.
    if (child_) child_->setGraphicsEffect(nullptr);
    effect_ = nullptr;
    progress_ = 1;
  });
  // Puts the child into its faded and shifted start state before it is painted, not just at the
  // first step of the animation.
  apply(0);
  controller_->start();
}

OffsetFadeEffect* vnFadeSlide(QWidget* child, QVariantAnimation* animation) {
  auto* effect = new OffsetFadeEffect(child);
  child->setGraphicsEffect(effect);
  const auto follow = [effect, child](const QVariant& v) {
    const qreal t = v.toReal();
    // The height is read at every step, so a child laid out or resized during the slide is
    // followed.
    effect->set(t, (1 - t) * kSlideShare * child->height());
  };
  // With the effect as context, the connection ends when the effect is deleted, even if the
  // animation lives on. Starting the animation is left to the caller.
  QObject::connect(animation, &QVariantAnimation::valueChanged, effect, follow);
  // An animation that has no value yet counts as 0, so the child starts out transparent; one
  // already under way is joined where it stands.
  follow(animation->currentValue().isValid() ? animation->currentValue() : QVariant(0.0));
  return effect;
}

}  // namespace vn::kit

// Loading placeholders and motion effects: skeleton blocks under one shared
// phase, shimmering busy text, the staggered entrance and the page fade-slide.
#pragma once

#include <QColor>
#include <QGraphicsEffect>
#include <QPointer>
#include <QRectF>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

namespace vn::desktoptheme {
struct VnPalette;
}

namespace vn::kit {

// Draws its widget moved down by `offsetY` at `opacity`.
class OffsetFadeEffect final : public QGraphicsEffect {
 public:
  // A source of more pixels than this (a 2560 × 1600 window's worth) is
  // drawn without the fade.
  static constexpr double kLargestFadedArea = 2560.0 * 1600.0;
  using QGraphicsEffect::QGraphicsEffect;
  void set(qreal opacity, qreal offsetY);
  qreal opacity() const { return opacity_; }
  qreal offsetY() const { return offsetY_; }
  // Room for the moved content, so nothing of it is cut at the widget's edge.
  QRectF boundingRectFor(const QRectF& rect) const override;

 protected:
  void draw(QPainter* painter) override;

 private:
  qreal opacity_ = 1;
  qreal offsetY_ = 0;
};

// Whether a scrolled strip has more behind or ahead of it: more than one
// pixel from either end, so a strip nudged by a pixel still counts as at rest.
struct ScrollEdges {
  bool back = false;
  bool forward = false;
  bool operator==(const ScrollEdges&) const = default;
};
ScrollEdges scrollEdgesOf(int offset, int maximum);

// Masks its widget so the content fades out over `backWidth` at the left edge
// while it can scroll back and over `forwardWidth` at the right edge while it
// can scroll forward, down to `edgeOpacity` at the very edge.
class EdgeFadeEffect final : public QGraphicsEffect {
 public:
  struct Shape {
    qreal backWidth = 32;
    qreal forwardWidth = 64;
    qreal edgeOpacity = 0;
  };
  explicit EdgeFadeEffect(Shape shape, QObject* parent = nullptr);
  // Repaints only when a flag changed.
  void set(ScrollEdges edges);
  ScrollEdges edges() const { return edges_; }

 protected:
  void draw(QPainter* painter) override;

 private:
  Shape shape_;
  ScrollEdges edges_;
};

// Owns the one phase (0..1 every 1200 ms) that every Skeleton below it follows.
class SkeletonScope final : public QWidget {
 public:
  static constexpr std::chrono::milliseconds kPeriod{1200};
  explicit SkeletonScope(QWidget* child, QWidget* parent = nullptr);
  QVariantAnimation* phase() const { return phase_; }
  bool ticking() const { return phase_->state() == QAbstractAnimation::Running; }

 protected:
  bool event(QEvent* e) override;

 private:
  void syncMotion();
  QVariantAnimation* phase_;
};

class Skeleton final : public QWidget {
 public:
  Skeleton(std::optional<qreal> width, qreal height, qreal radius, QWidget* parent = nullptr);
  QColor baseColor() const;
  QColor highlightColor() const;
  // Whether the block follows a running phase (else it is a plain block).
  bool animated() const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  void attach();
  QPointer<QVariantAnimation> phase_;
  qreal radius_;
};

// Gradient stops of the text shimmer and where the gradient lies at sweep x.
std::vector<std::pair<double, QColor>> shimmerGradient(const QColor& base, const QColor& highlight);
QRectF shimmerSweepRect(const QRectF& bounds, double x);
// The sweep position for controller value t: the sweep takes 60 % of the period.
double shimmerSweepPosition(double t, bool rightToLeft);

enum class ShimmerStrength { strong };

// The warm sweep of a working status text, for the palette's brightness.
QColor shimmerHighlight(const desktoptheme::VnPalette& palette);

class ShimmerText final : public QWidget {
 public:
  ShimmerText(QWidget* child, const QColor& base, const QColor& highlight,
              std::chrono::milliseconds period = std::chrono::seconds(2), ShimmerStrength strength = ShimmerStrength::strong,
              QWidget* parent = nullptr);
  void setWorking(bool working);
  // New colours for the sweep, e.g. after a theme change.
  void setColors(const QColor& base, const QColor& highlight);
  QColor base() const { return base_; }
  QColor highlight() const { return highlight_; }
  bool active() const;
  bool ticking() const { return controller_->state() == QAbstractAnimation::Running; }
  double sweepPosition() const;

 protected:
  bool event(QEvent* e) override;

 private:
  class Effect;
  void syncTicker();
  QWidget* child_;
  QColor base_, highlight_;
  bool working_ = false;
  QVariantAnimation* controller_;
  Effect* effect_;
};

// The placeholder of a book card: cover, title line, progress bar and caption.
QWidget* makeCoverCardSkeleton(qreal size, QWidget* parent = nullptr);
// The book page while its book loads (header row keyed "book-skeleton").
QWidget* makeBookSkeleton(QWidget* parent = nullptr);

// Staggered entrance of the first list items: item i waits 40 ms × i, then fades
// and rises over 200 ms; items from `maxAnimated` on, and all under reduced motion, appear at once.
class VnFadeRise final : public QWidget {
 public:
  VnFadeRise(QWidget* child, int index, int maxAnimated = 6, qreal rise = 8, QWidget* parent = nullptr);
  bool animates() const { return animate_.value_or(false); }
  std::chrono::milliseconds duration() const;
  // Opacity and rise progress (1 when settled).
  qreal progress() const;

 protected:
  void showEvent(QShowEvent*) override;

 private:
  void apply(qreal t);
  QWidget* child_;
  int index_;
  int maxAnimated_;
  qreal rise_;
  std::optional<bool> animate_;
  QVariantAnimation* controller_ = nullptr;
  OffsetFadeEffect* effect_ = nullptr;
  qreal progress_ = 1;
};

// Fades `child` in with `animation` while it slides up from 0.02 of its height below.
OffsetFadeEffect* vnFadeSlide(QWidget* child, QVariantAnimation* animation);

}  // namespace vn::kit

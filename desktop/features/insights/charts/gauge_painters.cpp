// Ring, sparkline, meter, score and key painting.
#include "desktop/features/insights/charts/gauge_painters.h"

#include "desktop/features/insights/charts/chart_paint.h"
#include "desktop/ui/kit/paint/vn_paint.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vn::insightsscreen {

namespace {

// Draws each small gauge straight from the fields of its painter struct, within the size it is
// given. The ring and the meter turn a fraction into an arc or a bar over a track, and the
// sparkline maps its values to points, joins them and cuts the line to the current progress.
// Easing is left to the caller, so the fractions and the progress are used as they come.
constexpr double kFullTurn = 360;
// Qt counts arc angles in sixteenths of a degree, counter-clockwise.
constexpr int kQtAngleUnits = 16;
constexpr double kLeastTop = 1e-9;

}  // namespace

void RingPainter::paint(QPainter& p, QSizeF size) const {
  // The pen is centred on its line, so the box is inset by half the stroke to keep the ring
  // inside: size 40 with stroke 6 draws from 3 to 37.
  const QRectF box = QRectF(QPointF(0, 0), size).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(track, stroke, Qt::SolidLine, Qt::FlatCap));
  p.drawEllipse(box);
  // A round cap would show a dot even for an empty arc, so zero draws the track alone. A fraction
  // of 0.25 sweeps 1440 units, a quarter turn.
  if (fraction > 0) {
    p.setPen(QPen(fill, stroke, Qt::SolidLine, Qt::RoundCap));
    // Clockwise from the top: Qt's angles grow counter-clockwise from three o'clock.
    p.drawArc(box, static_cast<int>(std::round(-kStartDegrees * kQtAngleUnits)),
              -static_cast<int>(std::round(fraction * kFullTurn * kQtAngleUnits)));
  }
  p.restore();
}

double SparkPainter::topOf(const std::vector<std::optional<double>>& values) {
  std::optional<double> top;
  for (const auto& v : values) {
    if (v && std::isfinite(*v)) top = std::max(top.value_or(*v), *v);
  }
  // The floor keeps the division by max in point() valid when the values are all zero.
  return top ? std::max(*top, kLeastTop) : 1.0;
}

QPointF SparkPainter::point(double v, int i, int n, double max, QSizeF size) {
  const double w = size.width() - 2 * kInset, h = size.height() - 2 * kInset;
  // Needs n of at least 2, which paint() checks first. At height 50, half of max lands at 40 * 0.5
  // + 5 = 25.
  return {w * i / (n - 1) + kInset, h * (1 - std::clamp(v / max, 0.0, 1.0)) + kInset};
}

void SparkPainter::paint(QPainter& p, QSizeF size) const {
  const int n = values ? static_cast<int>(values->size()) : 0;
  if (n < 2) return;
  QPainterPath path;
  bool previous = false;
  std::optional<QPointF> last;
  for (int i = 0; i < n; ++i) {
    const auto& v = (*values)[static_cast<size_t>(i)];
    if (!v) {
      // A missing value breaks the line, and the next present one starts a new piece.
      previous = false;
      continue;
    }
    const QPointF at = point(*v, i, n, max, size);
    if (previous) path.lineTo(at);
    else path.moveTo(at);
    previous = true;
    last = at;
  }
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(Qt::NoBrush);
  p.setPen(ChartPaint::line(style->neutral));
  p.drawPath(ChartPaint::partial(path, progress));
  if (progress >= kDotFrom && last) ChartPaint::dot(p, *last, style->accent, style->surface);
  p.restore();
}

void MeterPainter::paint(QPainter& p, QSizeF size) const {
  const double radius = size.height() / 2;
  kit::drawBox(p, QRectF(QPointF(0, 0), size), radius, track);
  if (fraction > 0) {
    // At least as wide as it is high, so the round ends keep their shape: 1 % of a 100 by 6 meter
    // fills 6, not 1.
    const double w = std::clamp(fraction * size.width(), size.height(), size.width());
    kit::drawBox(p, QRectF(0, 0, w, size.height()), radius, fill);
  }
}

void ScorePainter::paint(QPainter& p, QSizeF) const {
  for (int i = 0; i < kSquares; ++i) kit::drawBox(p, QRectF(kPitch * i, 0, kSide, kSide), kRadius, i < score ? on : off);
}

void KeyPainter::paint(QPainter& p, QSizeF size) const { kit::drawBox(p, QRectF(QPointF(0, 0), size), kRadius, colour); }

}  // namespace vn::insightsscreen

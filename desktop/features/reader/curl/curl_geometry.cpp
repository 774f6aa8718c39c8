// Curl geometry and the timed path.
#include "desktop/features/reader/curl/curl_geometry.h"

#include <QEasingCurve>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vn::reader {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kArc = 0.09;  // of the sheet's height at mid-turn

QEasingCurve bezier(QPointF c1, QPointF c2) {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
  return curve;
}

double length(QPointF v) { return std::hypot(v.x(), v.y()); }
double dot(QPointF a, QPointF b) { return a.x() * b.x() + a.y() * b.y(); }

// `point` moved onto the circle of `reach` around `centre` when it lies beyond.
QPointF within(QPointF centre, double reach, QPointF point) {
  const QPointF v = point - centre;
  const double d = length(v);
  if (d <= reach || d <= 0) return point;
  return centre + v / d * reach;
}

}  // namespace

double easeInOutCubic(double t) {
  static const QEasingCurve curve = bezier({0.645, 0.045}, {0.355, 1.0});
  return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

double easeOutCubic(double t) {
  static const QEasingCurve curve = bezier({0.215, 0.61}, {0.355, 1.0});
  return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

QPointF CurlGeometry::clampDrag(const QRectF& sheet, QPointF corner, QPointF drag) {
  const QPointF a1(sheet.left(), corner.y());
  QPointF p = within(a1, length(corner - a1), drag);
  const QPointF a2 = corner.y() > sheet.center().y() ? sheet.topLeft() : sheet.bottomLeft();
  return within(a2, length(corner - a2), p);
}

CurlGeometry::CurlGeometry(QPointF corner, QPointF drag, QRectF sheet, double radius) : sheet_(sheet) {
  drag_ = clampDrag(sheet, corner, drag);
  const QPointF v = corner - drag_;
  const double d = length(v);
  if (d < kFlatDistance) {
    foldOrigin_ = corner;
    return;
  }
  direction_ = v / d;
  distance_ = d;
  radius_ = std::min(std::max(radius, 0.0), d / kPi);
  // The corner lies (π r + d) / 2 past the fold: wrapped over the half
  // cylinder it lands exactly on the drag point.
  foldOrigin_ = corner - direction_ * ((kPi * radius_ + d) / 2);
}

double CurlGeometry::s(QPointF point) const { return dot(point - foldOrigin_, direction_); }

CurlPoint CurlGeometry::map(QPointF point) const {
  const double d = s(point);
  if (d <= 0) return {0, point, false};
  const QPointF u = direction_;
  if (radius_ > 0 && d <= kPi * radius_) {
    const double theta = d / radius_;
    return {theta, point - u * d + u * (radius_ * std::sin(theta)), theta > kPi / 2};
  }
  if (radius_ > 0) return {kPi, point - u * (2 * d - kPi * radius_), true};
  return {kPi, point - u * (2 * d), true};
}

QPointF curlMirror(const QRectF& sheet, QPointF corner) { return {2 * sheet.left() - corner.x(), corner.y()}; }

QPointF curlPathPoint(const QRectF& sheet, QPointF corner, double t) {
  const double e = easeInOutCubic(t);
  const QPointF mirror = curlMirror(sheet, corner);
  const QPointF along = corner + (mirror - corner) * e;
  const double rise = kArc * sheet.height() * std::sin(kPi * e);
  // A corner in the lower half rises; at the middle or above it dips.
  return along + QPointF(0, corner.y() > sheet.center().y() ? -rise : rise);
}

}  // namespace vn::reader

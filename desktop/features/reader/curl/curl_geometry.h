// The geometry of a turning page: the sheet bent around a cylinder so its
// lifted corner lands on a drag point, the clamp that keeps the paper from
// stretching, where each point of the flat sheet lands, and the path of a
// timed turn. Logical pixels of the book view, y growing downward.
#pragma once

#include <QPointF>
#include <QRectF>

namespace vn::reader {

// The timing curves of the turn (0.645, 0.045, 0.355, 1.0) and of the settle
// (0.215, 0.61, 0.355, 1.0), as cubic Béziers from (0, 0) to (1, 1).
double easeInOutCubic(double t);
double easeOutCubic(double t);

struct CurlPoint {
  double angle = 0;  // 0 flat, π fully over
  QPointF position;
  bool back = false;  // the sheet shows its back here
};

class CurlGeometry {
 public:
  // Below this distance the sheet is drawn flat.
  static constexpr double kFlatDistance = 0.5;

  CurlGeometry() = default;
  // The drag point is clamped first; the radius is at most distance / π.
  CurlGeometry(QPointF corner, QPointF drag, QRectF sheet, double radius);

  // The drag point moved onto the circles of reach around the spine point at
  // the corner's height and the spine corner diagonally away from the corner.
  static QPointF clampDrag(const QRectF& sheet, QPointF corner, QPointF drag);

  const QRectF& sheet() const { return sheet_; }
  QPointF drag() const { return drag_; }
  QPointF direction() const { return direction_; }
  QPointF foldOrigin() const { return foldOrigin_; }
  double radius() const { return radius_; }
  double distance() const { return distance_; }
  bool flat() const { return distance_ < kFlatDistance; }

  // The signed distance of `point` past the fold line.
  double s(QPointF point) const;
  CurlPoint map(QPointF point) const;

  bool operator==(const CurlGeometry&) const = default;

 private:
  QRectF sheet_;
  QPointF drag_;
  QPointF direction_{1, 0};
  QPointF foldOrigin_;
  double radius_ = 0;
  double distance_ = 0;
};

// The corner reflected across the sheet's left edge (the spine).
QPointF curlMirror(const QRectF& sheet, QPointF corner);
// The drag point of a timed turn at progress t: from the corner to its mirror
// along an arc that rises (corner below the middle) or dips by 9 % of the
// sheet's height at mid-turn.
QPointF curlPathPoint(const QRectF& sheet, QPointF corner, double t);

}  // namespace vn::reader

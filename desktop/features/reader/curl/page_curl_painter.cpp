// The curl painter.
#include "desktop/features/reader/curl/page_curl_painter.h"

#include "desktop/features/reader/curl/curl_mesh.h"
#include "desktop/features/reader/curl/mesh_raster.h"

#include <QLinearGradient>
#include <QPainterPath>

#include <algorithm>

namespace vn::reader {

namespace {

// Paints one frame from the bottom up: the pages underneath, then the shadow on them, the front
// mesh, the shade at the fold and the back mesh. Each layer covers part of the one before, so the
// order has to stay. A flat sheet skips all but the first step and is drawn as a plain image.
constexpr double kShadowGrow = 2;
constexpr double kShadowReach = 0.9;  // of the radius
constexpr double kShadowTravel = 0.05;  // of the distance
constexpr double kShortestShadow = 18;

// Both stops share the same colour and differ only in alpha, so no other tint appears on the way.
// Padding keeps full strength before `from` and nothing beyond `to`.
QLinearGradient fading(QPointF from, QPointF to, quint32 colour) {
  QLinearGradient g(from, to);
  g.setColorAt(0, QColor::fromRgba(colour));
  g.setColorAt(1, QColor::fromRgba(colour & 0x00FFFFFF));
  g.setSpread(QGradient::PadSpread);
  return g;
}

}  // namespace

void PageCurlPainter::paint(QPainter& p) const {
  if (!images) return;
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  for (const CurlImage& u : images->under) p.drawImage(u.rect, u.image);
  const CurlGeometry& g = geometry;
  const QRectF sheet = g.sheet();
  if (g.flat()) {
    p.drawImage(sheet, images->front);
    p.restore();
    return;
  }
  const QPointF u = g.direction();
  const double r = g.radius();
  const QPointF edgeOfCylinder = g.foldOrigin() + u * r;
  // A radius of 100 and a distance of 300 give 90 + 15 = 105; a tight, barely lifted curl falls
  // back to 18, so its shadow stays visible.
  const double reach = std::max(kShadowReach * r + kShadowTravel * g.distance(), kShortestShadow);
  p.save();
  p.setClipRect(sheet);
  p.fillRect(sheet.adjusted(-kShadowGrow, -kShadowGrow, kShadowGrow, kShadowGrow),
             fading(edgeOfCylinder, edgeOfCylinder + u * reach, kCurlShadow));
  p.restore();
  const CurlMeshes meshes = buildCurlMeshes(g, images->mirrorBack, images->pixelRatio);
  drawMesh(p, meshes.front, images->front, images->pixelRatio);
  if (meshes.hasBack) {
    QPainterPath region;
    region.addRect(sheet);
    for (const CurlImage& under : images->under) {
      QPainterPath r2;
      r2.addRect(under.rect);
      region = region.united(r2);
    }
    p.save();
    p.setClipPath(region);
    p.fillPath(region, fading(g.foldOrigin(), g.foldOrigin() - u * kFoldShadeReach, kFoldShade));
    p.restore();
    drawMesh(p, meshes.back, images->back, images->pixelRatio);
  }
  p.restore();
}

}  // namespace vn::reader

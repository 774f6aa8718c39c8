// The page curl: the clamp and the fold, the timed path, the meshes and their
// shading, the rasteriser, and what the painter leaves on real images.
#include "desktop/features/reader/curl/curl_geometry.h"
#include "desktop/features/reader/curl/curl_mesh.h"
#include "desktop/features/reader/curl/curl_run.h"
#include "desktop/features/reader/curl/mesh_raster.h"
#include "desktop/features/reader/curl/page_curl_painter.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vn::reader {
namespace {

constexpr double kPi = std::numbers::pi;
const QRectF kSheet(500, 100, 400, 600);
const QPointF kCorner(900, 699.5);

double length(QPointF v) { return std::hypot(v.x(), v.y()); }

TEST(CurlGeometry, FlatAtTheCornerAndBentElsewhere) {
  const CurlGeometry flat(kCorner, kCorner + QPointF(-0.3, 0), kSheet, 30);
  EXPECT_TRUE(flat.flat());
  EXPECT_EQ(flat.radius(), 0);
  EXPECT_EQ(flat.distance(), 0);
  EXPECT_EQ(flat.direction(), QPointF(1, 0));
  EXPECT_EQ(flat.map(QPointF(700, 400)).position, QPointF(700, 400));

  const CurlGeometry bent(kCorner, QPointF(700, 650), kSheet, 30);
  EXPECT_FALSE(bent.flat());
  EXPECT_DOUBLE_EQ(bent.radius(), 30);
  // The corner wraps over the cylinder and lands on the drag point.
  const CurlPoint landed = bent.map(kCorner);
  EXPECT_NEAR(landed.position.x(), bent.drag().x(), 1e-9);
  EXPECT_NEAR(landed.position.y(), bent.drag().y(), 1e-9);
  EXPECT_TRUE(landed.back);
  EXPECT_DOUBLE_EQ(landed.angle, kPi);
  // Before the fold nothing moves; on the cylinder past the top the back shows.
  EXPECT_EQ(bent.map(QPointF(510, 110)).position, QPointF(510, 110));
  const QPointF onCylinder = bent.foldOrigin() + bent.direction() * (0.75 * kPi * bent.radius());
  EXPECT_TRUE(bent.map(onCylinder).back);
  EXPECT_NEAR(bent.map(onCylinder).angle, 0.75 * kPi, 1e-9);
}

TEST(CurlGeometry, ShortDragsUseASmallerRadius) {
  const double rho = 0.075 * kSheet.width();
  const QPointF drag = kCorner - QPointF(20, 0);  // 20 < π × 30
  const CurlGeometry g(kCorner, drag, kSheet, rho);
  EXPECT_NEAR(g.radius(), 20 / kPi, 1e-9);
  EXPECT_NEAR(g.map(kCorner).position.x(), drag.x(), 1e-9);
}

TEST(CurlGeometry, ClampKeepsThePaperFromStretching) {
  const QPointF a1(kSheet.left(), kCorner.y());
  const double r1 = length(kCorner - a1);
  // Pulled past the spine farther than the page is wide: on the reach circle.
  const QPointF far = CurlGeometry::clampDrag(kSheet, kCorner, QPointF(-400, kCorner.y()));
  EXPECT_NEAR(length(far - a1), r1, 1e-9);
  EXPECT_NEAR(far.y(), kCorner.y(), 1e-9);
  // A lower corner pulled far up stays within reach of the top spine corner.
  const QPointF up = CurlGeometry::clampDrag(kSheet, kCorner, QPointF(800, -2000));
  EXPECT_LE(length(up - kSheet.topLeft()), length(kCorner - kSheet.topLeft()) + 1e-9);
  // An upper corner pulled far down stays within reach of the bottom spine corner.
  const QPointF top(900, 100.5);
  const QPointF down = CurlGeometry::clampDrag(kSheet, top, QPointF(800, 3000));
  EXPECT_LE(length(down - kSheet.bottomLeft()), length(top - kSheet.bottomLeft()) + 1e-9);
  // Within reach nothing moves.
  EXPECT_EQ(CurlGeometry::clampDrag(kSheet, kCorner, QPointF(700, 650)), QPointF(700, 650));
}

TEST(CurlPath, RunsFromTheCornerToItsMirrorAlongAnArc) {
  EXPECT_EQ(curlPathPoint(kSheet, kCorner, 0), kCorner);
  EXPECT_EQ(curlPathPoint(kSheet, kCorner, 1), QPointF(100, kCorner.y()));
  EXPECT_EQ(curlPathPoint(kSheet, kCorner, 2), curlPathPoint(kSheet, kCorner, 1));
  // A lower corner rises by 9 % of the height along sin(π e).
  const double e = easeInOutCubic(0.5);
  EXPECT_NEAR(curlPathPoint(kSheet, kCorner, 0.5).y(), kCorner.y() - 0.09 * 600 * std::sin(kPi * e), 1e-9);
  EXPECT_NEAR(curlPathPoint(kSheet, kCorner, 0.5).x(), 900 - 800 * e, 1e-9);
  // At the exact vertical centre it dips.
  const QPointF middle(900, kSheet.center().y());
  EXPECT_GT(curlPathPoint(kSheet, middle, 0.5).y(), middle.y());
  // The Bézier (0.645, 0.045, 0.355, 1): at its parameter ½ both x and y are
  // known, (0.5, 0.516875); a slow start. The settle's (0.215, 0.61, 0.355, 1)
  // at ½: (0.33875, 0.72875).
  EXPECT_LT(easeInOutCubic(0.1), 0.05);
  EXPECT_NEAR(e, 0.516875, 1e-4);
  EXPECT_NEAR(easeOutCubic(0.33875), 0.72875, 1e-4);
  // At the end of a turn the radius the book view pairs with the path.
  const double endRadius = 0.075 * kSheet.width() * (1 - 0.35 * 1);
  EXPECT_NEAR(endRadius, 0.04875 * kSheet.width(), 1e-12);
}

TEST(CurlMesh, GridTrianglesAndShading) {
  const CurlMeshes flat = buildCurlMeshes(CurlGeometry(kCorner, kCorner, kSheet, 30), true, 2);
  EXPECT_EQ(flat.front.positions.size(), size_t(kCurlVertices));
  // A grid of 40 by 30 cells: 41 × 31 corners, two triangles a cell, the 41st corner ending the first row.
  EXPECT_EQ(flat.front.positions.size(), size_t(41 * 31));
  EXPECT_EQ(flat.front.triangleCount(), 2 * 40 * 30);
  EXPECT_EQ(flat.front.positions[40].y(), flat.front.positions[0].y());
  EXPECT_NE(flat.front.positions[41].y(), flat.front.positions[0].y());
  EXPECT_FALSE(flat.hasBack);
  for (quint8 g : flat.front.greys) EXPECT_EQ(g, 255);
  // Texture coordinates in image pixels; the back is mirrored.
  EXPECT_EQ(flat.front.texCoords[40], QPointF(800, 0));
  EXPECT_EQ(flat.back.texCoords[40], QPointF(0, 0));

  const CurlMeshes half = buildCurlMeshes(CurlGeometry(kCorner, QPointF(700, 690), kSheet, 30), false, 1);
  EXPECT_TRUE(half.hasBack);
  EXPECT_EQ(half.front.triangleCount() + half.back.triangleCount(), 2400);
  EXPECT_EQ(half.back.texCoords[40], QPointF(400, 0));  // not mirrored
  for (const CurlMesh* m : {&half.front, &half.back})
    for (quint16 i : m->indices) EXPECT_LT(i, kCurlVertices);
  for (quint8 g : half.back.greys) {
    EXPECT_GE(g, 183);  // 0.72
    EXPECT_LE(g, 245);  // 0.96
  }

  struct Shade {
    double angle;
    double front;
    double back;
  };
  for (const Shade& s : {Shade{0, 1, 0.72}, Shade{kPi / 2, 0.66, 0.72}, Shade{kPi, 0.66, 0.96}}) {
    EXPECT_NEAR(curlFrontShade(s.angle), s.front, 1e-9) << s.angle;
    EXPECT_NEAR(curlBackShade(s.angle), s.back, 1e-9) << s.angle;
  }
}

QImage solid(QSize size, QColor colour) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(colour);
  return image;
}

CurlMesh quad(QRectF at, QSizeF texture, quint8 grey) {
  CurlMesh m;
  m.positions = {at.topLeft(), at.topRight(), at.bottomLeft(), at.bottomRight()};
  m.texCoords = {QPointF(0, 0), QPointF(texture.width(), 0), QPointF(0, texture.height()),
                 QPointF(texture.width(), texture.height())};
  m.greys = {grey, grey, grey, grey};
  m.indices = {0, 1, 2, 1, 3, 2};
  return m;
}

TEST(MeshRaster, MultipliesTheGreyAndDrawsSharedEdgesOnce) {
  const MeshRaster shaded = rasterizeMesh(quad(QRectF(10, 20, 40, 30), QSizeF(8, 8), 128), solid({8, 8}, Qt::red), 1);
  ASSERT_EQ(shaded.image.size(), QSize(40, 30));
  EXPECT_EQ(shaded.origin, QPoint(10, 20));
  const QColor mid = shaded.image.pixelColor(20, 15);
  EXPECT_NEAR(mid.red(), 128, 1);
  EXPECT_EQ(mid.green(), 0);
  EXPECT_EQ(mid.alpha(), 255);

  // Half-transparent texture: the diagonal both triangles share is drawn once.
  QImage glass = solid({8, 8}, QColor(0, 0, 255, 128));
  const MeshRaster seam = rasterizeMesh(quad(QRectF(0, 0, 32, 32), QSizeF(8, 8), 255), glass, 1);
  for (int i = 0; i < 32; ++i) EXPECT_NEAR(qAlpha(seam.image.pixel(i, 31 - i)), 128, 1) << i;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) ASSERT_NEAR(qAlpha(seam.image.pixel(x, y)), 128, 1) << x << "," << y;

  // Bilinear between a black and a white texel; a pixel ratio of 2 doubles the image.
  QImage ramp(2, 1, QImage::Format_ARGB32_Premultiplied);
  ramp.setPixel(0, 0, qRgb(0, 0, 0));
  ramp.setPixel(1, 0, qRgb(255, 255, 255));
  const MeshRaster wide = rasterizeMesh(quad(QRectF(0, 0, 100, 4), QSizeF(2, 1), 255), ramp, 2);
  EXPECT_EQ(wide.image.size(), QSize(200, 8));
  EXPECT_EQ(wide.image.devicePixelRatio(), 2);
  EXPECT_NEAR(qRed(wide.image.pixel(100, 4)), 128, 3);
  EXPECT_EQ(qRed(wide.image.pixel(2, 4)), 0);
  EXPECT_EQ(qRed(wide.image.pixel(197, 4)), 255);
}

// A spread at 1:1: left frame [100, 500), right (the sheet) [500, 900).
struct Spread {
  QRectF left{100, 100, 400, 600};
  QImage canvas = solid({1000, 800}, Qt::white);
  CurlImages images;
  Spread() {
    images.under = {{solid({400, 600}, Qt::green), left}, {solid({400, 600}, Qt::white), kSheet}};
    images.front = solid({400, 600}, Qt::gray);
    // The back's left half red, its right half blue; drawn mirrored.
    images.back = solid({400, 600}, Qt::blue);
    QPainter p(&images.back);
    p.fillRect(QRect(0, 0, 200, 600), Qt::red);
    images.mirrorBack = true;
    images.pixelRatio = 1;
  }
  void paint(const CurlGeometry& g) {
    QPainter p(&canvas);
    PageCurlPainter{&images, g}.paint(p);
  }
};

TEST(PageCurlPainter, FlatDrawsTheFrontWithoutShadows) {
  Spread s;
  s.paint(CurlGeometry(kCorner, kCorner, kSheet, 30));
  EXPECT_EQ(s.canvas.pixelColor(700, 400), QColor(Qt::gray));
  EXPECT_EQ(s.canvas.pixelColor(890, 690), QColor(Qt::gray));
  EXPECT_EQ(s.canvas.pixelColor(300, 400), QColor(Qt::green));
}

TEST(PageCurlPainter, ShadowsTheRevealedPageAndLandsTheBackUpright) {
  Spread mid;
  const CurlGeometry g(kCorner, QPointF(650, 690), kSheet, 30);
  mid.paint(g);
  // Just past the cylinder, on the revealed white page: the cast shadow.
  const QPointF shade = g.foldOrigin() + g.direction() * (g.radius() + 2);
  const QColor c = mid.canvas.pixelColor(shade.toPoint());
  EXPECT_EQ(c.red(), c.blue());
  // Far from the cylinder the revealed page takes only the fold's 0x2E shade.
  const QColor far = mid.canvas.pixelColor(895, 690);
  EXPECT_NEAR(far.red(), 255 * (1 - 0x2E / 255.0), 2);
  EXPECT_LT(c.red(), far.red() - 20);

  // Fully turned: the mirrored back lies on the left page, each point where it
  // lies on that page (its left half red, its right half blue).
  Spread end;
  end.paint(CurlGeometry(kCorner, curlPathPoint(kSheet, kCorner, 1), kSheet, 0.04875 * kSheet.width()));
  const QColor leftPart = end.canvas.pixelColor(200, 300);
  const QColor rightPart = end.canvas.pixelColor(400, 300);
  EXPECT_GT(leftPart.red(), 150);
  EXPECT_LT(leftPart.blue(), 40);
  EXPECT_GT(rightPart.blue(), 150);
  EXPECT_LT(rightPart.red(), 40);
  // The right page shows the page under the sheet, past the fold's shade.
  const QColor under = end.canvas.pixelColor(800, 300);
  EXPECT_NEAR(under.red(), 255 * (1 - 0x2E / 255.0), 2);
  EXPECT_EQ(under.red(), under.blue());
}

TEST(CurlRun, MirrorProgressAndRelease) {
  CurlImages images;
  images.front = solid({4, 4}, Qt::gray);
  CurlRun forward(images, kSheet, kCorner, 3, true, 30);
  EXPECT_EQ(forward.mirror(), QPointF(100, kCorner.y()));
  EXPECT_EQ(forward.currentGeometry().drag(), kCorner);
  EXPECT_EQ(forward.progressOf(kCorner), 0);
  EXPECT_DOUBLE_EQ(forward.progressOf(QPointF(500, 0)), 0.5);
  EXPECT_EQ(forward.progressOf(QPointF(-100, 0)), 1);
  CurlRun backward(images, kSheet, kCorner, 3, false, 30);
  EXPECT_NEAR(backward.currentGeometry().drag().x(), 100, 1e-9);
  forward.dispose();
  EXPECT_TRUE(forward.images().front.isNull());
  CurlRun onSpine(images, kSheet, QPointF(500, 400), 0, true, 30);
  EXPECT_EQ(onSpine.progressOf(QPointF(0, 0)), 0);
}

}  // namespace
}  // namespace vn::reader

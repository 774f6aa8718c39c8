// Curl meshes.
#include "desktop/features/reader/curl/curl_mesh.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vn::reader {

namespace {

// Bends a flat page into two vertex grids that share their positions and differ in texture
// coordinates and greys. buildCurlMeshes sends each grid point through the geometry once, notes
// whether the sheet shows its back there, then gives both triangles of a cell to one mesh by a
// vote of its four corners. Both meshes therefore carry the whole grid, and only their index lists
// tell them apart. The two shade functions turn the bend angle at a vertex into its grey.
constexpr double kMeshPi = std::numbers::pi;
constexpr double kFrontDarkest = 0.34;
constexpr double kFrontExponent = 1.6;
constexpr double kBackBase = 0.72;
constexpr double kBackLift = 0.24;
constexpr int kRow = kCurlColumns + 1;

quint8 level(double g) { return quint8(std::lround(std::clamp(g, 0.0, 1.0) * 255)); }

}  // namespace

// The cap at π/2 holds the front at its darkest, 1 − 0.34 = 0.66, once the paper is past vertical;
// without it the sine would fall again and brighten the page.
double curlFrontShade(double angle) {
  return 1 - kFrontDarkest * std::pow(std::sin(std::min(angle, kMeshPi / 2)), kFrontExponent);
}

double curlBackShade(double angle) { return angle > kMeshPi / 2 ? kBackBase + kBackLift * (1 - std::sin(angle)) : kBackBase; }

CurlMeshes buildCurlMeshes(const CurlGeometry& geometry, bool mirrorBack, double pixelRatio) {
  const QRectF sheet = geometry.sheet();
  const double w = sheet.width();
  const double h = sheet.height();
  const double k = pixelRatio;
  CurlMeshes out;
  CurlMesh& front = out.front;
  CurlMesh& back = out.back;
  for (CurlMesh* m : {&front, &back}) {
    m->positions.reserve(kCurlVertices);
    m->texCoords.reserve(kCurlVertices);
    m->greys.reserve(kCurlVertices);
    m->indices.reserve(3 * kCurlMostTriangles);
  }
  std::vector<bool> showsBack(kCurlVertices);
  for (int i = 0; i <= kCurlRows; ++i) {
    for (int j = 0; j <= kCurlColumns; ++j) {
      const double a = j * w / kCurlColumns;
      const double b = i * h / kCurlRows;
      const CurlPoint mapped = geometry.map(QPointF(sheet.left() + a, sheet.top() + b));
      front.positions.push_back(mapped.position);
      back.positions.push_back(mapped.position);
      front.texCoords.emplace_back(a * k, b * k);
      back.texCoords.emplace_back((mirrorBack ? w - a : a) * k, b * k);
      front.greys.push_back(level(curlFrontShade(mapped.angle)));
      back.greys.push_back(level(curlBackShade(mapped.angle)));
      showsBack[size_t(i * kRow + j)] = mapped.back;
    }
  }
  for (int i = 0; i < kCurlRows; ++i) {
    for (int j = 0; j < kCurlColumns; ++j) {
      const int n = i * kRow + j;
      const int backs = int(showsBack[size_t(n)]) + int(showsBack[size_t(n + 1)]) + int(showsBack[size_t(n + kRow)]) +
                        int(showsBack[size_t(n + kRow + 1)]);
      // A cell on the boundary goes over whole, and a tie of two corners counts as back, so no
      // cell is drawn twice or left out.
      CurlMesh& m = backs >= 2 ? back : front;
      // The diagonal runs from n + 1 to n + kRow. The largest index is 41 × 31 − 1 = 1270, well
      // within 16 bits.
      for (int v : {n, n + 1, n + kRow, n + 1, n + kRow + 1, n + kRow}) m.indices.push_back(quint16(v));
    }
  }
  out.hasBack = !back.indices.empty();
  return out;
}

}  // namespace vn::reader

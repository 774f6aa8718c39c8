// The meshes that bend a page image around the curl: a 41 × 31 grid over the
// sheet, each vertex mapped through the curl geometry, with texture
// coordinates in image pixels, a grey per vertex for the shading, and the
// cells split between the front of the sheet and the part that has come
// over and shows its back.
#pragma once

#include "desktop/features/reader/curl/curl_geometry.h"

#include <QPointF>
#include <QtGlobal>

#include <vector>

namespace vn::reader {

inline constexpr int kCurlColumns = 40;
inline constexpr int kCurlRows = 30;
inline constexpr int kCurlVertices = (kCurlColumns + 1) * (kCurlRows + 1);
inline constexpr int kCurlMostTriangles = 2 * kCurlColumns * kCurlRows;

// A triangle list: three 16-bit vertex indices a triangle.
struct CurlMesh {
  std::vector<QPointF> positions;
  std::vector<QPointF> texCoords;
  std::vector<quint8> greys;  // opaque grey level per vertex, multiplied into the texture
  std::vector<quint16> indices;
  int triangleCount() const { return int(indices.size() / 3); }
};

struct CurlMeshes {
  CurlMesh back;
  CurlMesh front;
  bool hasBack = false;
};

// The grey of the front: 1 − 0.34 × sin(min(θ, π/2))^1.6; of the back: 0.72,
// lightening to 0.96 where the sheet lies flat over.
double curlFrontShade(double angle);
double curlBackShade(double angle);

// `mirrorBack`: the back's texture is flipped horizontally (the next left
// page of a spread); `pixelRatio`: image pixels per logical pixel.
CurlMeshes buildCurlMeshes(const CurlGeometry& geometry, bool mirrorBack, double pixelRatio);

}  // namespace vn::reader

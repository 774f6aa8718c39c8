// A small software rasteriser for the curl's meshes: textured triangles with
// bilinear sampling, the texture multiplied by the interpolated vertex grey,
// composited source-over. QPainter cannot draw textured meshes with colours
// per vertex, and an affine image per triangle would lose the shading.
#pragma once

#include "desktop/features/reader/curl/curl_mesh.h"

#include <QImage>
#include <QPainter>
#include <QPoint>

namespace vn::reader {

struct MeshRaster {
  QImage image;  // premultiplied ARGB, `pixelRatio` pixels a logical pixel
  QPoint origin; // of the image, in device pixels (logical × pixelRatio)
};

// The mesh drawn over the bounds of its positions (logical pixels scaled by
// `pixelRatio`); texture coordinates are `texture` pixels.
MeshRaster rasterizeMesh(const CurlMesh& mesh, const QImage& texture, double pixelRatio);
// Rasterises and draws the mesh in logical coordinates of `p`.
void drawMesh(QPainter& p, const CurlMesh& mesh, const QImage& texture, double pixelRatio);

}  // namespace vn::reader

// The mesh rasteriser.
#include "desktop/features/reader/curl/mesh_raster.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vn::reader {

namespace {

// Larger than any screen; a broken geometry never asks for a huge image.
constexpr int kLargestSide = 16384;

// A corner ready for filling: x and y in pixels of the output image, u and v in pixels of the
// texture.
struct Vertex {
  double x;
  double y;
  double u;
  double v;
  double g;  // 0..1
};

// Twice the signed area of the triangle a, b, (px, py), and zero on the line through a and b. For
// a (0, 0), b (10, 0) and the point (0, 10) it is 10 × 10 − 0 = 100, positive because y grows
// downward.
double edge(const Vertex& a, const Vertex& b, double px, double py) {
  return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

// With the vertices in the order that makes the area positive (clockwise on
// a y-down screen), pixels on a top or a left edge belong to the triangle and
// those on the other edges to its neighbour, so shared edges draw once.
bool topLeft(const Vertex& a, const Vertex& b) { return (a.y == b.y && b.x > a.x) || b.y < a.y; }

// A borrowed view of an image's pixels; the image it was taken from has to stay alive and
// unchanged while triangles are filled.
struct Texture {
  const uchar* bits;
  qsizetype stride;
  int width;
  int height;
};

// Each pixel's work is written out with plain arithmetic on pointers and
// shifts: an unoptimised build would otherwise make some thirty calls a pixel.
void fillTriangle(QImage& out, const Texture& texture, Vertex p0, Vertex p1, Vertex p2) {
  double area = edge(p0, p1, p2.x, p2.y);
  // A triangle seen edge-on covers no pixels, and its area is a divisor further down.
  if (std::abs(area) < 1e-9) return;
  // Cells that have turned over arrive with the opposite winding. Swapping two corners makes the
  // area positive again, which both the inside tests and topLeft rely on.
  if (area < 0) {
    std::swap(p1, p2);
    area = -area;
  }
  // The box is cut to the image, so the loops below can write to the row without checking bounds.
  const int xMin = std::max(0, int(std::floor(std::min({p0.x, p1.x, p2.x}))));
  const int yMin = std::max(0, int(std::floor(std::min({p0.y, p1.y, p2.y}))));
  const int xMax = std::min(out.width() - 1, int(std::ceil(std::max({p0.x, p1.x, p2.x}))));
  const int yMax = std::min(out.height() - 1, int(std::ceil(std::max({p0.y, p1.y, p2.y}))));
  // Each flag belongs to the edge opposite the corner of the same number, as do the weights w0, w1
  // and w2.
  const bool in0 = topLeft(p1, p2);
  const bool in1 = topLeft(p2, p0);
  const bool in2 = topLeft(p0, p1);
  // The factors of edge(a, b, px, py) = (b.x − a.x)(py − a.y) − (b.y − a.y)(px − a.x) for
  // the edges p1p2, p2p0 and p0p1.
  const double across0 = p2.x - p1.x, down0 = p2.y - p1.y;
  const double across1 = p0.x - p2.x, down1 = p0.y - p2.y;
  const double across2 = p1.x - p0.x, down2 = p1.y - p0.y;
  // Bilinear, clamped at the edges; premultiplied channels in [0, 255].
  const double lastU = double(texture.width - 1);
  const double lastV = double(texture.height - 1);
  uchar* outBits = out.bits();
  const qsizetype outStride = out.bytesPerLine();
  for (int y = yMin; y <= yMax; ++y) {
    auto* row = reinterpret_cast<QRgb*>(outBits + y * outStride);
    const double py = y + 0.5;
    // The part of each edge function that depends on y alone is worked out once a row; the pixel
    // loop only subtracts the x part.
    const double rise0 = across0 * (py - p1.y);
    const double rise1 = across1 * (py - p2.y);
    const double rise2 = across2 * (py - p0.y);
    for (int x = xMin; x <= xMax; ++x) {
      const double px = x + 0.5;
      const double w0 = rise0 - down0 * (px - p1.x);
      // A pixel is tested at its centre and dropped at the first edge it fails. Written as a
      // negated test, it also drops a weight that is not a number.
      if (!(w0 > 0 || (w0 == 0 && in0))) continue;
      const double w1 = rise1 - down1 * (px - p2.x);
      if (!(w1 > 0 || (w1 == 0 && in1))) continue;
      const double w2 = rise2 - down2 * (px - p0.x);
      if (!(w2 > 0 || (w2 == 0 && in2))) continue;
      // The three edge values add up to the area, so these weights add up to 1 and blend the
      // corners' u, v and g linearly.
      const double l0 = w0 / area;
      const double l1 = w1 / area;
      const double l2 = w2 / area;
      const double u = l0 * p0.u + l1 * p1.u + l2 * p2.u;
      const double v = l0 * p0.v + l1 * p1.v + l2 * p2.v;
      const double g = l0 * p0.g + l1 * p1.g + l2 * p2.g;
      // Texel centres lie at half pixels, so the half is taken off first: u = 3.25 gives tx =
      // 2.75, hence x0 = 2 and fx = 0.75, three quarters of the way to texel 3. The clamp comes
      // before the cast, so truncating equals rounding down.
      double tx = u - 0.5;
      tx = tx < 0.0 ? 0.0 : lastU < tx ? lastU : tx;
      double ty = v - 0.5;
      ty = ty < 0.0 ? 0.0 : lastV < ty ? lastV : ty;
      const int x0 = int(tx);
      const int y0 = int(ty);
      // The right and lower neighbours stop at the last column and row, which keeps the reads
      // inside the texture; a texture one pixel wide uses column 0 for both.
      const int x1 = x0 + 1 < texture.width - 1 ? x0 + 1 : texture.width - 1;
      const int y1 = y0 + 1 < texture.height - 1 ? y0 + 1 : texture.height - 1;
      const double fx = tx - x0;
      const double fy = ty - y0;
      const auto* top = reinterpret_cast<const QRgb*>(texture.bits + y0 * texture.stride);
      const auto* bottom = reinterpret_cast<const QRgb*>(texture.bits + y1 * texture.stride);
      const QRgb a = top[x0];
      const QRgb b = top[x1];
      const QRgb c = bottom[x0];
      const QRgb d = bottom[x1];
      double s[4];
      for (int k = 0; k < 4; ++k) {
        // Red, green, blue, then alpha.
        const int shift = k == 3 ? 24 : 16 - 8 * k;
        const double ca = double((a >> shift) & 0xff);
        const double cb = double((b >> shift) & 0xff);
        const double cc = double((c >> shift) & 0xff);
        const double cd = double((d >> shift) & 0xff);
        const double upper = ca + (cb - ca) * fx;
        const double lower = cc + (cd - cc) * fx;
        s[k] = upper + (lower - upper) * fy;
      }
      const double alpha = s[3] / 255;
      if (alpha <= 0) continue;
      const QRgb under = row[x];
      const double keep = 1 - alpha;
      int mixed[4];
      for (int k = 0; k < 4; ++k) {
        const int shift = k == 3 ? 24 : 16 - 8 * k;
        const int dst = int((under >> shift) & 0xff);
        // The grey darkens the colour but not the alpha, so shading never makes the paper
        // see-through. Opaque white at g = 0.5 gives 127.5, rounded to 128, with alpha still 255
        // and nothing kept of the pixel beneath.
        double m = k == 3 ? s[3] + dst * keep : s[k] * g + dst * keep;
        m = m < 0.0 ? 0.0 : 255.0 < m ? 255.0 : m;
        mixed[k] = int(std::lround(m));
      }
      row[x] = qRgba(mixed[0], mixed[1], mixed[2], mixed[3]);
    }
  }
}

}  // namespace

MeshRaster rasterizeMesh(const CurlMesh& mesh, const QImage& texture, double pixelRatio) {
  // An empty result carries a null image, which drawMesh takes as nothing to draw.
  if (mesh.indices.empty() || texture.isNull()) return {};
  const double k = pixelRatio;
  double left = mesh.positions.front().x() * k;
  double top = mesh.positions.front().y() * k;
  double right = left;
  double bottom = top;
  // The bounds take in every vertex, including those no triangle of this mesh uses, so a front and
  // a back built from the same grid get the same origin and size.
  for (const QPointF& p : mesh.positions) {
    left = std::min(left, p.x() * k);
    right = std::max(right, p.x() * k);
    top = std::min(top, p.y() * k);
    bottom = std::max(bottom, p.y() * k);
  }
  // Rounding down here and up below keeps every vertex inside the image: with left −3.4 and right
  // 10.2 the origin is −4 and the width 11 + 4 = 15.
  const QPoint origin(int(std::floor(left)), int(std::floor(top)));
  const int width = int(std::ceil(right)) - origin.x();
  const int height = int(std::ceil(bottom)) - origin.y();
  if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide) return {};
  // The fill reads and blends 32-bit premultiplied pixels, so other formats are converted first.
  // `source` also holds the pixels that `tex` points into.
  const QImage source = texture.format() == QImage::Format_ARGB32_Premultiplied
                            ? texture
                            : texture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const Texture tex{source.constBits(), source.bytesPerLine(), source.width(), source.height()};
  MeshRaster out{QImage(width, height, QImage::Format_ARGB32_Premultiplied), origin};
  out.image.fill(Qt::transparent);
  // Moves a corner from logical coordinates into the output image, whose top left is the origin;
  // texture coordinates are in image pixels already and are not scaled.
  const auto vertex = [&](quint16 i) {
    const QPointF p = mesh.positions[i] * k - QPointF(origin);
    return Vertex{p.x(), p.y(), mesh.texCoords[i].x(), mesh.texCoords[i].y(), mesh.greys[i] / 255.0};
  };
  for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
    fillTriangle(out.image, tex, vertex(mesh.indices[t]), vertex(mesh.indices[t + 1]), vertex(mesh.indices[t + 2]));
  // Set after the filling, which works in raw pixels; from here on painting the image gives it its
  // logical size.
  out.image.setDevicePixelRatio(k);
  return out;
}

void drawMesh(QPainter& p, const CurlMesh& mesh, const QImage& texture, double pixelRatio) {
  const MeshRaster raster = rasterizeMesh(mesh, texture, pixelRatio);
  if (raster.image.isNull()) return;
  // The origin is in device pixels while the painter works in logical ones, so it is divided back:
  // 30 at a ratio of 1.5 becomes 20.
  p.drawImage(QPointF(raster.origin) / pixelRatio, raster.image);
}

}  // namespace vn::reader

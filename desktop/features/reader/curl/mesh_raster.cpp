// The mesh rasteriser.
#include "desktop/features/reader/curl/mesh_raster.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vn::reader {

namespace {

// Larger than any screen; a broken geometry never asks for a huge image.
constexpr int kLargestSide = 16384;

struct Vertex {
  double x;
  double y;
  double u;
  double v;
  double g;  // 0..1
};

double edge(const Vertex& a, const Vertex& b, double px, double py) {
  return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

// With the vertices in the order that makes the area positive (clockwise on
// a y-down screen), pixels on a top or a left edge belong to the triangle and
// those on the other edges to its neighbour, so shared edges draw once.
bool topLeft(const Vertex& a, const Vertex& b) { return (a.y == b.y && b.x > a.x) || b.y < a.y; }

struct Texture {
  const uchar* bits;
  qsizetype stride;
  int width;
  int height;

  // Bilinear, clamped at the edges; premultiplied channels in [0, 255].
  std::array<double, 4> sample(double u, double v) const {
    const double tx = std::clamp(u - 0.5, 0.0, double(width - 1));
    const double ty = std::clamp(v - 0.5, 0.0, double(height - 1));
    const int x0 = int(tx);
    const int y0 = int(ty);
    const int x1 = std::min(x0 + 1, width - 1);
    const int y1 = std::min(y0 + 1, height - 1);
    const double fx = tx - x0;
    const double fy = ty - y0;
    const auto px = [&](int x, int y) { return reinterpret_cast<const QRgb*>(bits + y * stride)[x]; };
    const QRgb a = px(x0, y0);
    const QRgb b = px(x1, y0);
    const QRgb c = px(x0, y1);
    const QRgb d = px(x1, y1);
    const auto mixed = [&](auto channel) {
      const double top = channel(a) + (channel(b) - channel(a)) * fx;
      const double bottom = channel(c) + (channel(d) - channel(c)) * fx;
      return top + (bottom - top) * fy;
    };
    return {mixed([](QRgb p) { return double(qRed(p)); }), mixed([](QRgb p) { return double(qGreen(p)); }),
            mixed([](QRgb p) { return double(qBlue(p)); }), mixed([](QRgb p) { return double(qAlpha(p)); })};
  }
};

void fillTriangle(QImage& out, const Texture& texture, Vertex p0, Vertex p1, Vertex p2) {
  double area = edge(p0, p1, p2.x, p2.y);
  if (std::abs(area) < 1e-9) return;
  if (area < 0) {
    std::swap(p1, p2);
    area = -area;
  }
  const int xMin = std::max(0, int(std::floor(std::min({p0.x, p1.x, p2.x}))));
  const int yMin = std::max(0, int(std::floor(std::min({p0.y, p1.y, p2.y}))));
  const int xMax = std::min(out.width() - 1, int(std::ceil(std::max({p0.x, p1.x, p2.x}))));
  const int yMax = std::min(out.height() - 1, int(std::ceil(std::max({p0.y, p1.y, p2.y}))));
  const bool in0 = topLeft(p1, p2);
  const bool in1 = topLeft(p2, p0);
  const bool in2 = topLeft(p0, p1);
  const auto covers = [](double w, bool onEdge) { return w > 0 || (w == 0 && onEdge); };
  for (int y = yMin; y <= yMax; ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    const double py = y + 0.5;
    for (int x = xMin; x <= xMax; ++x) {
      const double px = x + 0.5;
      const double w0 = edge(p1, p2, px, py);
      const double w1 = edge(p2, p0, px, py);
      const double w2 = edge(p0, p1, px, py);
      if (!covers(w0, in0) || !covers(w1, in1) || !covers(w2, in2)) continue;
      const double l0 = w0 / area;
      const double l1 = w1 / area;
      const double l2 = w2 / area;
      const double u = l0 * p0.u + l1 * p1.u + l2 * p2.u;
      const double v = l0 * p0.v + l1 * p1.v + l2 * p2.v;
      const double g = l0 * p0.g + l1 * p1.g + l2 * p2.g;
      const std::array<double, 4> s = texture.sample(u, v);
      const double alpha = s[3] / 255;
      if (alpha <= 0) continue;
      const QRgb under = row[x];
      const double keep = 1 - alpha;
      const auto channel = [&](double src, int dst) { return int(std::lround(std::clamp(src * g + dst * keep, 0.0, 255.0))); };
      row[x] = qRgba(channel(s[0], qRed(under)), channel(s[1], qGreen(under)), channel(s[2], qBlue(under)),
                     int(std::lround(std::clamp(s[3] + qAlpha(under) * keep, 0.0, 255.0))));
    }
  }
}

}  // namespace

MeshRaster rasterizeMesh(const CurlMesh& mesh, const QImage& texture, double pixelRatio) {
  if (mesh.indices.empty() || texture.isNull()) return {};
  const double k = pixelRatio;
  double left = mesh.positions.front().x() * k;
  double top = mesh.positions.front().y() * k;
  double right = left;
  double bottom = top;
  for (const QPointF& p : mesh.positions) {
    left = std::min(left, p.x() * k);
    right = std::max(right, p.x() * k);
    top = std::min(top, p.y() * k);
    bottom = std::max(bottom, p.y() * k);
  }
  const QPoint origin(int(std::floor(left)), int(std::floor(top)));
  const int width = int(std::ceil(right)) - origin.x();
  const int height = int(std::ceil(bottom)) - origin.y();
  if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide) return {};
  const QImage source = texture.format() == QImage::Format_ARGB32_Premultiplied
                            ? texture
                            : texture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const Texture tex{source.constBits(), source.bytesPerLine(), source.width(), source.height()};
  MeshRaster out{QImage(width, height, QImage::Format_ARGB32_Premultiplied), origin};
  out.image.fill(Qt::transparent);
  const auto vertex = [&](quint16 i) {
    const QPointF p = mesh.positions[i] * k - QPointF(origin);
    return Vertex{p.x(), p.y(), mesh.texCoords[i].x(), mesh.texCoords[i].y(), mesh.greys[i] / 255.0};
  };
  for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3)
    fillTriangle(out.image, tex, vertex(mesh.indices[t]), vertex(mesh.indices[t + 1]), vertex(mesh.indices[t + 2]));
  out.image.setDevicePixelRatio(k);
  return out;
}

void drawMesh(QPainter& p, const CurlMesh& mesh, const QImage& texture, double pixelRatio) {
  const MeshRaster raster = rasterizeMesh(mesh, texture, pixelRatio);
  if (raster.image.isNull()) return;
  p.drawImage(QPointF(raster.origin) / pixelRatio, raster.image);
}

}  // namespace vn::reader

// The separable Gaussian blur.
#include "desktop/ui/kit/vn_blur.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vn::kit {

namespace {

// Blurs images with a Gaussian split into two one-dimensional passes, and renders a filled path as
// a blurred image with its offset. blurredShape paints the path into a transparent buffer, smaller
// when the blur is wide, and hands it to gaussianBlur, which builds the weights once, then runs
// pass along the rows and again down the columns of that result. Pixels stay premultiplied
// throughout, so transparent ones add no colour to their neighbours.
std::vector<float> kernelFor(double sigma) {
  // Three sigmas on each side hold nearly all the weight: sigma 2 gives radius 6 and 13 weights.
  const int radius = std::max(1, int(std::ceil(3 * sigma)));
  std::vector<float> k(size_t(2 * radius + 1));
  double sum = 0;
  for (int i = -radius; i <= radius; ++i) {
    const double v = std::exp(-(i * i) / (2 * sigma * sigma));
    k[size_t(i + radius)] = float(v);
    sum += v;
  }
  // With weights that add up to 1, a flat area keeps its colour and alpha.
  for (float& v : k) v = float(v / sum);
  return k;
}

// One pass along rows (horizontal) or columns, clamping at the edges.
void pass(const QImage& from, QImage& to, const std::vector<float>& k, bool horizontal) {
  const int radius = int(k.size() / 2);
  const int w = from.width();
  const int h = from.height();
  for (int y = 0; y < h; ++y) {
    auto* out = reinterpret_cast<QRgb*>(to.scanLine(y));
    for (int x = 0; x < w; ++x) {
      float a = 0, r = 0, g = 0, b = 0;
      for (int i = -radius; i <= radius; ++i) {
        const int sx = horizontal ? std::clamp(x + i, 0, w - 1) : x;
        const int sy = horizontal ? y : std::clamp(y + i, 0, h - 1);
        const QRgb p = reinterpret_cast<const QRgb*>(from.constScanLine(sy))[sx];
        const float wt = k[size_t(i + radius)];
        a += wt * float(qAlpha(p));
        r += wt * float(qRed(p));
        g += wt * float(qGreen(p));
        b += wt * float(qBlue(p));
      }
      const auto c = [](float v) { return std::clamp(int(std::lround(v)), 0, 255); };
      out[x] = qRgba(c(r), c(g), c(b), c(a));
    }
  }
}

}  // namespace

QImage gaussianBlur(const QImage& image, double sigma) {
  // The kernel divides by sigma squared, so zero has to leave before it is built.
  if (sigma <= 0 || image.isNull()) return image;
  const QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const std::vector<float> k = kernelFor(sigma);
  QImage across(src.size(), QImage::Format_ARGB32_Premultiplied);
  pass(src, across, k, true);
  QImage down(src.size(), QImage::Format_ARGB32_Premultiplied);
  pass(across, down, k, false);
  down.setDevicePixelRatio(image.devicePixelRatio());
  return down;
}

BlurredShape blurredShape(const QPainterPath& shape, const QColor& colour, double sigma, qreal devicePixelRatio) {
  // The margin matches the kernel's radius, so the soft edge is not cut off by the image's border.
  const double grow = std::max(0.0, 3 * sigma);
  const QRectF box = shape.boundingRect().adjusted(-grow, -grow, grow, grow);
  const QSize pixels(std::max(1, int(std::ceil(box.width() * devicePixelRatio))),
                     std::max(1, int(std::ceil(box.height() * devicePixelRatio))));
  // A wide blur leaves no detail finer than a quarter of its sigma: the shape
  // is blurred at that scale and the result scaled up, so a book's shadow
  // costs a few milliseconds rather than a third of a second.
  const double deviceSigma = sigma * devicePixelRatio;
  // Sigma 10 at ratio 2 is 20 device pixels: the step is 5, and the blur runs at a fifth of the
  // size with sigma 4.
  const double step = deviceSigma >= 8 ? std::floor(deviceSigma / 4) : 1;
  const QSize reduced(std::max(1, int(std::ceil(pixels.width() / step))), std::max(1, int(std::ceil(pixels.height() / step))));
  QImage image(reduced, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(devicePixelRatio / step, devicePixelRatio / step);
    p.translate(-box.topLeft());
    p.fillPath(shape, colour);
  }
  image = gaussianBlur(image, deviceSigma / step);
  if (step > 1) image = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  image.setDevicePixelRatio(devicePixelRatio);
  return {image, box.topLeft()};
}

}  // namespace vn::kit

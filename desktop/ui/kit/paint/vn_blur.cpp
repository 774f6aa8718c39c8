// The separable Gaussian blur.
#include "desktop/ui/kit/paint/vn_blur.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vn::kit {

namespace {

std::vector<float> kernelFor(double sigma) {
  const int radius = std::max(1, int(std::ceil(3 * sigma)));
  std::vector<float> k(size_t(2 * radius + 1));
  double sum = 0;
  for (int i = -radius; i <= radius; ++i) {
    const double v = std::exp(-(i * i) / (2 * sigma * sigma));
    k[size_t(i + radius)] = float(v);
    sum += v;
  }
  for (float& v : k) v = float(v / sum);
  return k;
}

// One pass along rows (horizontal) or columns, clamping at the edges. The
// taps are read through plain pointers and shifts, and a pixel whose taps
// all hold the colour the last such pixel's did takes that one's result (the
// same sums in the same order): a blurred shape is mostly one colour, and an
// unoptimised build would otherwise make several calls per tap.
void pass(const QImage& from, QImage& to, const std::vector<float>& k, bool horizontal) {
  const int radius = int(k.size() / 2);
  const float* weights = k.data();
  const int length = horizontal ? from.width() : from.height();
  const int lines = horizontal ? from.height() : from.width();
  const auto* in = reinterpret_cast<const QRgb*>(from.constBits());
  auto* out = reinterpret_cast<QRgb*>(to.bits());
  const qsizetype inRow = from.bytesPerLine() / qsizetype(sizeof(QRgb));
  const qsizetype outRow = to.bytesPerLine() / qsizetype(sizeof(QRgb));
  // From one pixel to the next along a line, and from one line to the next.
  const qsizetype inAlong = horizontal ? 1 : inRow;
  const qsizetype inAcross = horizontal ? inRow : 1;
  const qsizetype outAlong = horizontal ? 1 : outRow;
  const qsizetype outAcross = horizontal ? outRow : 1;
  // The last pixel of the run of equal ones each pixel of the line starts.
  std::vector<int> runEnd(size_t(length), 0);
  for (int line = 0; line < lines; ++line) {
    const QRgb* src = in + line * inAcross;
    QRgb* dst = out + line * outAcross;
    runEnd[size_t(length - 1)] = length - 1;
    for (int j = length - 2; j >= 0; --j)
      runEnd[size_t(j)] = src[j * inAlong] == src[(j + 1) * inAlong] ? runEnd[size_t(j + 1)] : j;
    bool flat = false;
    QRgb flatIn = 0;
    QRgb flatOut = 0;
    for (int j = 0; j < length; ++j) {
      const QRgb centre = src[j * inAlong];
      const int first = j - radius < 0 ? 0 : j - radius;
      const int last = j + radius > length - 1 ? length - 1 : j + radius;
      const bool even = runEnd[size_t(first)] >= last;
      if (even && flat && centre == flatIn) {
        dst[j * outAlong] = flatOut;
        continue;
      }
      float a = 0, r = 0, g = 0, b = 0;
      for (int i = -radius; i <= radius; ++i) {
        const int at = j + i < 0 ? 0 : j + i > length - 1 ? length - 1 : j + i;
        const QRgb p = src[at * inAlong];
        const float wt = weights[i + radius];
        a += wt * float(p >> 24);
        r += wt * float((p >> 16) & 0xff);
        g += wt * float((p >> 8) & 0xff);
        b += wt * float(p & 0xff);
      }
      const auto c = [](float v) { return std::clamp(int(std::lround(v)), 0, 255); };
      const QRgb result = qRgba(c(r), c(g), c(b), c(a));
      dst[j * outAlong] = result;
      if (even) {
        flat = true;
        flatIn = centre;
        flatOut = result;
      }
    }
  }
}

}  // namespace

QImage gaussianBlur(const QImage& image, double sigma) {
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
  const double grow = std::max(0.0, 3 * sigma);
  const QRectF box = shape.boundingRect().adjusted(-grow, -grow, grow, grow);
  const QSize pixels(std::max(1, int(std::ceil(box.width() * devicePixelRatio))),
                     std::max(1, int(std::ceil(box.height() * devicePixelRatio))));
  // A wide blur leaves no detail finer than a quarter of its sigma: the shape
  // is blurred at that scale and the result scaled up, so a book's shadow
  // costs a few milliseconds rather than a third of a second.
  const double deviceSigma = sigma * devicePixelRatio;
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

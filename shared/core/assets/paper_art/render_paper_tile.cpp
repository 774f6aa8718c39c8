// Build tool: makes the true-paper tile the reader repeats under its pages, a
// seamlessly repeating grain of light fibres, from fixed seeds, so the picture
// is the same on every build and no binary art is kept in git.
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

constexpr int kSize = 256;
// Layers of periodic value noise: cells across the tile and their weight.
constexpr struct {
  int cells;
  double weight;
} kOctaves[] = {{4, 0.30}, {8, 0.25}, {32, 0.25}, {128, 0.20}};
constexpr double kDepth = 14;  // grey levels the grain spans
constexpr int kBase = 236;     // the paper's own grey

// A repeatable hash of a lattice point in [0, 1).
double lattice(int x, int y, int cells, std::uint32_t seed) {
  std::uint32_t h = std::uint32_t((x % cells + cells) % cells) * 374761393u +
                    std::uint32_t((y % cells + cells) % cells) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return double((h ^ (h >> 16)) & 0xFFFFFF) / double(0x1000000);
}

double smooth(double t) { return t * t * (3 - 2 * t); }

// Value noise that wraps at the tile's edges.
double noise(double u, double v, int cells, std::uint32_t seed) {
  const double x = u * cells;
  const double y = v * cells;
  const int x0 = int(std::floor(x));
  const int y0 = int(std::floor(y));
  const double fx = smooth(x - x0);
  const double fy = smooth(y - y0);
  const double a = lattice(x0, y0, cells, seed), b = lattice(x0 + 1, y0, cells, seed);
  const double c = lattice(x0, y0 + 1, cells, seed), d = lattice(x0 + 1, y0 + 1, cells, seed);
  return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: render_paper_tile <out.png>\n");
    return 2;
  }
  QImage image(kSize, kSize, QImage::Format_RGB32);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      double grain = 0;
      std::uint32_t seed = 7;
      for (const auto& o : kOctaves) grain += o.weight * noise(double(x) / kSize, double(y) / kSize, o.cells, seed++);
      const int grey = std::clamp(int(std::lround(kBase + (grain - 0.5) * 2 * kDepth)), 0, 255);
      // A faint warm cast, as paper has.
      image.setPixel(x, y, qRgb(grey, std::max(0, grey - 3), std::max(0, grey - 10)));
    }
  }
  QImageWriter writer(args[1]);
  if (!writer.write(image)) {
    std::fprintf(stderr, "render_paper_tile: %s: %s\n", qPrintable(writer.errorString()), qPrintable(args[1]));
    return 1;
  }
  return 0;
}

// Build tool: renders one cover painting (our SVG source) into the raster
// file the application bundles, at the paintings' 720 by 1000 size. The
// format follows the output's extension (.jpg or .webp).
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 1000;
constexpr int kQuality = 86;

int fail(const char* what, const QString& path) {
  std::fprintf(stderr, "render_cover_art: %s: %s\n", what, qPrintable(path));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() != 3) {
    std::fprintf(stderr, "usage: render_cover_art <painting.svg> <out.jpg|out.webp>\n");
    return 2;
  }
  QSvgRenderer svg(args[1]);
  if (!svg.isValid()) return fail("not a valid painting", args[1]);
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  image.fill(Qt::black);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p, QRectF(0, 0, kWidth, kHeight));
  }
  QImageWriter writer(args[2]);
  writer.setQuality(kQuality);
  if (!writer.write(image)) return fail(qPrintable(writer.errorString()), args[2]);
  return 0;
}

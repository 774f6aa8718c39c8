// Build tool: paints the artwork of every badge, earned ("front") and locked,
// as WebP files named "<code>_front.webp" and "<code>_locked.webp" in the
// given folder. The pictures are drawn here from the catalogue: the badge's
// outline in its category's colours with the category's icon and its count.
#include "shared/features/badges/badge_catalog.h"
#include "shared/features/badges/badge_glyphs.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>

namespace {

using vn::badges::BadgeCategory;
using vn::badges::BadgeDef;
using vn::badges::BadgeShape;

// Both sizes are in pixels, and the fixed offsets in paint are chosen against them.
constexpr int kWidth = 288;
constexpr int kHeight = 331;  // 1.15 × the width
constexpr int kQuality = 90;

struct Colours {
  QColor light, dark;
};

Colours coloursOf(BadgeCategory category) {
  // There is no default case, so a compiler can warn about a category that was not added here. The
  // grey pair covers a value outside the enumeration.
  switch (category) {
    case BadgeCategory::streak: return {QColor(0xFFB45A), QColor(0xE0483C)};
    case BadgeCategory::books: return {QColor(0x6BC6F5), QColor(0x2D6CDF)};
    case BadgeCategory::words: return {QColor(0xC58BF2), QColor(0x7B3FC4)};
    case BadgeCategory::hours: return {QColor(0x7FDCA4), QColor(0x1E9A63)};
    case BadgeCategory::focus: return {QColor(0x97A6F0), QColor(0x3C4DB0)};
    case BadgeCategory::special: return {QColor(0xFFE27A), QColor(0xE8962E)};
  }
  return {Qt::lightGray, Qt::darkGray};
}

// "3", "10k", "1m", "50h": the count a badge stands for.
QString countLabel(const BadgeDef& def) {
  // A badge without a threshold gets no label. Shortening starts at ten thousand: 5000 stays
  // "5000", 10000 becomes "10k" and 2500000 becomes "2.5m".
  if (!def.threshold) return {};
  const double t = *def.threshold;
  QString n;
  if (t >= 1'000'000) {
    n = QString::number(t / 1'000'000) + QLatin1Char('m');
  } else if (t >= 10'000) {
    n = QString::number(t / 1'000) + QLatin1Char('k');
  } else {
    n = QString::number(t);
  }
  if (def.category == BadgeCategory::hours) n += QLatin1Char('h');
  return n;
}

QPainterPath starOutline(const QRectF& box) {
  QPainterPath p;
  const QPointF c = box.center();
  const qreal outer = box.width() / 2;
  // Ten corners, 36 degrees apart, alternate between the full radius and half of it. The first
  // lies at minus 90 degrees, which is straight up because y grows downwards.
  for (int i = 0; i < 10; ++i) {
    const qreal r = i % 2 == 0 ? outer : outer * 0.5;
    const qreal a = -M_PI / 2 + i * M_PI / 5;
    const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
    if (i == 0) {
      p.moveTo(pt);
    } else {
      p.lineTo(pt);
    }
  }
  p.closeSubpath();
  return p;
}

QImage paint(const BadgeDef& def, bool earned) {
  QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The locked form uses one grey pair for every category.
  const Colours c = earned ? coloursOf(def.category) : Colours{QColor(0xC9C4BC), QColor(0x8E8981)};
  const QRectF box(0, 0, kWidth, kHeight);
  QPainterPath outline;
  QRectF inner;
  if (def.shape == BadgeShape::star) {
    // A square of 264 with 12 pixels free on either side, which leaves room for the outer half of
    // the 8 pixel rim. It spans 37.5 to 301.5 in height.
    const QRectF square(12, (kHeight - kWidth) / 2.0 + 16, kWidth - 24, kWidth - 24);
    outline = starOutline(square);
    // Centred across, but 4 pixels below the middle of the square.
    inner = QRectF(square.center() - QPointF(54, 50), QSizeF(108, 108));
  } else {
    outline = vn::badges::hexagonPath(box.size());
    // The icon sits 24 pixels above the centre and ends at 213.5, which leaves the space below for
    // the count, starting at about 225.
    inner = QRectF(box.center() - QPointF(72, 96), QSizeF(144, 144));
  }
  QLinearGradient fill(box.topLeft(), box.bottomRight());
  fill.setColorAt(0, c.light);
  fill.setColorAt(1, c.dark);
  p.fillPath(outline, fill);
  // A lit rim and a soft glow for depth.
  QRadialGradient glow(box.center() - QPointF(40, 60), kWidth * 0.7);
  glow.setColorAt(0, QColor(255, 255, 255, 90));
  glow.setColorAt(1, QColor(255, 255, 255, 0));
  p.fillPath(outline, glow);
  p.setPen(QPen(QColor(255, 255, 255, 150), 8));
  p.setBrush(Qt::NoBrush);
  if (def.shape == BadgeShape::hex) {
    // Draws the rim inside the edge: 0.09 on each side plus 0.82 makes the whole width, so it
    // stays centred. The star's rim runs along its outline instead.
    QTransform shrink;
    shrink.translate(box.width() * 0.09, box.height() * 0.09);
    shrink.scale(0.82, 0.82);
    p.drawPath(shrink.map(outline));
  } else {
    p.drawPath(outline);
  }
  const QColor ink = earned ? QColor(255, 255, 255, 240) : QColor(255, 255, 255, 200);
  p.fillPath(vn::badges::categoryGlyph(def.category, inner), ink);
  const QString count = countLabel(def);
  // Only hexagons carry the count; a star gets none even if it has a threshold.
  if (!count.isEmpty() && def.shape == BadgeShape::hex) {
    // Qt substitutes another family where this one is not installed, which changes the look of the
    // counts.
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(40);
    font.setWeight(QFont::Black);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QRectF(0, kHeight * 0.68, kWidth, 56), Qt::AlignCenter, count);
  }
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  // Must be set before the application object is made, since that is when Qt picks its platform
  // plugin. With it, the tool runs without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QStringList args = app.arguments();
  // The program's own name is the first argument, so exactly one folder must follow.
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: render_badge_art <folder>\n");
    return 2;
  }
  // A folder that could not be made shows up as a write error below.
  QDir().mkpath(args[1]);
  for (const BadgeDef& def : vn::badges::kBadges) {
    for (bool earned : {true, false}) {
      // These names must match what badgeArtAsset builds, or the app falls back to its
      // placeholder.
      const QString path =
          QDir(args[1]).filePath(def.codeText() + (earned ? QStringLiteral("_front.webp") : QStringLiteral("_locked.webp")));
      QImageWriter writer(path, "webp");
      writer.setQuality(kQuality);
      // The first failure ends the run with 1 and leaves the pictures already written in place.
      // Writing also fails if Qt has no WebP plugin.
      if (!writer.write(paint(def, earned))) {
        std::fprintf(stderr, "render_badge_art: %s: %s\n", qPrintable(writer.errorString()), qPrintable(path));
        return 1;
      }
    }
  }
  return 0;
}

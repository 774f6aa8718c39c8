// The window icon, drawn at the usual icon sizes: a rounded tile with a
// stroked "V".
#include "host/app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vn::host {

namespace {

constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};
const QColor kTileColor(0x2E, 0x4A, 0x7D);
const QColor kMarkColor(0xF4, 0xEF, 0xE6);
constexpr qreal kCornerRatio = 0.22;   // corner radius per side length
constexpr qreal kStrokeRatio = 0.12;   // stroke width per side length
constexpr qreal kMarkInset = 0.28;     // distance of the mark from the edges

QPixmap drawIcon(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal side = size;
  painter.setPen(Qt::NoPen);
  painter.setBrush(kTileColor);
  painter.drawRoundedRect(QRectF(0, 0, side, side), side * kCornerRatio, side * kCornerRatio);
  QPainterPath mark;
  mark.moveTo(side * kMarkInset, side * kMarkInset);
  mark.lineTo(side / 2, side * (1 - kMarkInset));
  mark.lineTo(side * (1 - kMarkInset), side * kMarkInset);
  painter.setPen(QPen(kMarkColor, side * kStrokeRatio, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(mark);
  return pixmap;
}

}  // namespace

QIcon appIcon() {
  QIcon icon;
  for (const int size : kIconSizes) icon.addPixmap(drawIcon(size));
  return icon;
}

}  // namespace vn::host

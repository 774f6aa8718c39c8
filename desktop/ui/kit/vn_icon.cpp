// Icon glyphs drawn with the Windows icon fonts where present, else a packaged symbol font.
#include "desktop/ui/kit/vn_icon.h"

#include <QFont>
#include <QStringList>

#include <cmath>

namespace vn::kit {

void paintIcon(QPainter& p, VnIcon icon, const QRectF& box, qreal size, const QColor& color) {
  if (icon.isNull()) return;
  QFont f;
  f.setFamilies({QStringLiteral("Segoe Fluent Icons"), QStringLiteral("Segoe MDL2 Assets"),
                 QStringLiteral("DejaVu Sans")});
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
  p.save();
  p.setFont(f);
  p.setPen(color);
  const char32_t cp = icon.codePoint;
  p.drawText(box, Qt::AlignCenter, QString::fromUcs4(&cp, 1));
  p.restore();
}

}  // namespace vn::kit

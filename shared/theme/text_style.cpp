// The Qt font of a text style.
#include "shared/theme/text_style.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace vn::theme {

VnTextStyle VnTextStyle::withColor(const QColor& c) const {
  VnTextStyle s = *this;
  s.color = c;
  return s;
}

VnTextStyle VnTextStyle::withSize(qreal v) const {
  VnTextStyle s = *this;
  s.size = v;
  return s;
}

VnTextStyle VnTextStyle::withWeight(int w) const {
  VnTextStyle s = *this;
  s.weight = w;
  return s;
}

qreal VnTextStyle::lineHeightPixels() const {
  if (lineHeight) return size * *lineHeight;
  return QFontMetricsF(font()).height();
}

namespace {

QStringList withSubstitutes(const QStringList& families) {
  // Qt tries a family's substitutes only after every listed family, so a
  // known name ("AtkinsonHyperlegible") lost to the fallback after it; each
  // family's substitutes go right behind it instead.
  QStringList out;
  for (const QString& family : families) {
    out << family;
    for (const QString& substitute : QFont::substitutes(family)) {
      if (!out.contains(substitute, Qt::CaseInsensitive)) out << substitute;
    }
  }
  return out;
}

}  // namespace

QFont VnTextStyle::font() const {
  QFont f;
  if (!families.isEmpty()) f.setFamilies(withSubstitutes(families));
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
  f.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
  f.setItalic(italic);
  if (letterSpacing) f.setLetterSpacing(QFont::AbsoluteSpacing, *letterSpacing);
  f.setKerning(true);
  return f;
}

}  // namespace vn::theme

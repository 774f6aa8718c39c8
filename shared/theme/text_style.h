// A text style as the type scales describe it, and its Qt font.
#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>

#include <optional>

namespace vn::theme {

struct VnTextStyle {
  QStringList families;                 // first is the wanted family, the rest are fallbacks
  qreal size = 14;                      // logical pixels
  int weight = 400;                     // 100..900
  bool italic = false;
  std::optional<qreal> lineHeight;      // multiple of size; none = the font's own
  std::optional<qreal> letterSpacing;   // logical pixels
  QColor color;
  bool tabularFigures = false;

  bool operator==(const VnTextStyle&) const = default;

  VnTextStyle withColor(const QColor& c) const;
  VnTextStyle withSize(qreal s) const;
  VnTextStyle withWeight(int w) const;

  // Line box height in logical pixels (size × line height, or the font's own).
  qreal lineHeightPixels() const;
  // Families, pixel size, weight, style and spacing as a QFont. Qt 6.4 has no
  // per-font OpenType feature switch, so tabular figures stay a flag here.
  QFont font() const;
};

}  // namespace vn::theme

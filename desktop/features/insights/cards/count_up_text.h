// Numbers that count up from zero the first time they scroll into view and
// glide to a new value when the data changes, drawn with every digit in a
// slot of one width so that the number does not jitter. A screen reader
// hears only the final text.
#pragma once

#include "shared/theme/text_style.h"

#include <QString>
#include <QWidget>

#include <functional>

class QPainter;

namespace vn::insightsscreen {

class ChartMorph;
class ChartReveal;

// Text with each ASCII digit centred in a slot as wide as the widest digit.
class TabularText {
 public:
  // The slot of `style` at the text scale; measured once per scaled style.
  static double slot(const theme::VnTextStyle& style, double textScale);
  static double width(const QString& text, const theme::VnTextStyle& style, double textScale);
  // Draws `text` with its top left at `at`.
  static void paint(QPainter& p, const QString& text, const theme::VnTextStyle& style, double textScale, QPointF at);
};

class CountUpText final : public QWidget {
 public:
  using Format = std::function<QString(double)>;
  CountUpText(double value, Format format, theme::VnTextStyle style, QString revealKey, QWidget* parent = nullptr);

  QString finalText() const { return final_; }
  // The text of this frame.
  QString shownText() const;
  // Draws the frame's text, scaled down to fit `size` when too wide, in the
  // theme where the widget stands now.
  void paint(QPainter& p, QSizeF size) const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  double value_;
  Format format_;
  theme::VnTextStyle style_;
  // The palette colour the style's colour was, so a switch of theme draws
  // the same colour of the new theme; -1 for a colour of no palette.
  int colorSlot_;
  QString final_;
  ChartReveal* reveal_;
  ChartMorph* tween_;
};

}  // namespace vn::insightsscreen

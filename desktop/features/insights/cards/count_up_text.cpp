// Counting numbers in tabular figures.
#include "desktop/features/insights/cards/count_up_text.h"

#include "desktop/features/insights/charts/chart_morph.h"
#include "desktop/features/insights/charts/chart_reveal.h"
#include "desktop/features/insights/charts/chart_style.h"
#include "desktop/theme/vn_context.h"
#include "desktop/theme/vn_follow.h"
#include "desktop/ui/kit/text/vn_text_scale.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>

namespace vn::insightsscreen {

namespace {

// A style without a size is measured at this size.
constexpr double kDefaultSize = 14;

// Draws numbers whose ASCII digits each take a slot of one width, and animates a number from zero
// and between values. TabularText splits a text into digits and other runs with walk, and uses
// that same split to measure and to paint, so both agree on the width. CountUpText asks its reveal
// and its tween for the state of the frame on every paint, formats the resulting number and hands
// it to TabularText. Its size and its accessible name come from the final text and stay still
// while the number moves.
bool isDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

// Letter spacing grows with the size, so the proportions hold at every text scale. A style of size
// 0 at scale 1.5 becomes 14 × 1.5 = 21. An unset spacing stays unset.
theme::VnTextStyle scaled(const theme::VnTextStyle& style, double textScale) {
  theme::VnTextStyle s = style.withSize((style.size > 0 ? style.size : kDefaultSize) * textScale);
  if (style.letterSpacing) s.letterSpacing = *style.letterSpacing * textScale;
  return s;
}

// Expects a style that is already scaled. Whatever changes the width of a digit has to be in the
// key, or two styles would share a wrong slot; colour does not and is left out.
QString cacheKey(const theme::VnTextStyle& s) {
  return s.families.join(u',') + u'|' + QString::number(s.size) + u'|' + QString::number(s.weight) + u'|' +
         QString::number(s.italic) + u'|' + QString::number(s.letterSpacing.value_or(0));
}

// One piece of a text: a run of non-digits, or one digit in its slot.
template <class F>
void walk(const QString& text, F piece) {
  // "1h 20m" arrives as the digit 1, the run "h ", the digits 2 and 0, and the run "m". Runs stay
  // whole so that they are measured and drawn with the font's own spacing between letters.
  QString run;
  for (const QChar c : text) {
    if (!isDigit(c)) {
      run += c;
      continue;
    }
    if (!run.isEmpty()) piece(run, false);
    run.clear();
    piece(QString(c), true);
  }
  // Hands over what follows the last digit; without this the "m" of "20m" would be lost.
  if (!run.isEmpty()) piece(run, false);
}

}  // namespace

// Measures the ten digits and keeps the widest advance, so any digit fits in the slot.
double TabularText::slot(const theme::VnTextStyle& style, double textScale) {
  // One map for the process, growing with each distinct scaled style.
  static std::map<QString, double> digitSlots;
  const theme::VnTextStyle s = scaled(style, textScale);
  const QString key = cacheKey(s);
  if (const auto it = digitSlots.find(key); it != digitSlots.end()) return it->second;
  const QFontMetricsF metrics(s.font());
  double widest = 0;
  for (char d = '0'; d <= '9'; ++d) widest = std::max(widest, metrics.horizontalAdvance(QChar(d)));
  return digitSlots.emplace(key, widest).first->second;
}

// Depends on how many digits there are, not on which: "111" is as wide as "888". With a slot of 8
// and runs of 12 and 11 pixels, "1h 20m" is 3 × 8 + 23 = 47.
double TabularText::width(const QString& text, const theme::VnTextStyle& style, double textScale) {
  const theme::VnTextStyle s = scaled(style, textScale);
  const QFontMetricsF metrics(s.font());
  const double digit = slot(style, textScale);
  double w = 0;
  walk(text, [&](const QString& piece, bool isDigitPiece) { w += isDigitPiece ? digit : metrics.horizontalAdvance(piece); });
  return w;
}

void TabularText::paint(QPainter& p, const QString& text, const theme::VnTextStyle& style, double textScale, QPointF at) {
  const theme::VnTextStyle s = scaled(style, textScale);
  const QFont font = s.font();
  const QFontMetricsF metrics(font);
  const double digit = slot(style, textScale);
  // All pieces share one baseline inside the line box.
  const double baseline = at.y() + (s.lineHeightPixels() - metrics.height()) / 2 + metrics.ascent();
  p.save();
  p.setFont(font);
  p.setPen(style.color);
  double x = at.x();
  walk(text, [&](const QString& piece, bool isDigitPiece) {
    if (isDigitPiece) {
      // A digit 5 wide in a slot of 8 starts 1.5 pixels in. The position then moves on by the full
      // slot, so a change of digit does not shift what follows.
      p.drawText(QPointF(x + (digit - metrics.horizontalAdvance(piece)) / 2, baseline), piece);
      x += digit;
    } else {
      p.drawText(QPointF(x, baseline), piece);
      x += metrics.horizontalAdvance(piece);
    }
  });
  p.restore();
}

// The initializers build on each other: colorSlot_ reads style_, and final_ calls format_ after
// the arguments were moved into the members. The fields have to stay declared in this order.
CountUpText::CountUpText(double value, Format format, theme::VnTextStyle style, QString revealKey, QWidget* parent)
    : QWidget(parent),
      value_(value),
      format_(std::move(format)),
      style_(std::move(style)),
      colorSlot_(desktoptheme::paletteSlotOf(desktoptheme::VnContext::vn(parent ? parent : this), style_.color)),
      final_(format_(value)),
      reveal_(new ChartReveal(this, kChartMotion.countUp, std::optional<QString>(revealKey))),
      tween_(new ChartMorph(this, revealKey)) {
  setAccessibleName(final_);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setMinimumHeight(static_cast<int>(std::ceil(scaled(style_, kit::textScale()).lineHeightPixels())));
  tween_->set(ChartValues::of({value_}));
}

// Multiplies the tween's current value by the reveal's curve: a value of 50 on its way to 60, with
// the curve at 0.5, shows format_(25). The formatter must therefore cope with fractions and values
// below the final one.
QString CountUpText::shownText() const {
  const double t = reveal_->progress();
  const auto& current = tween_->current()->values;
  const double a = current.empty() ? value_ : current.front().value_or(value_);
  // Once both motions are at rest the stored text is returned, so the last frame is exactly what
  // the screen reader was told.
  if (t >= 1 && a == value_) return final_;
  return format_(a * ChartMotion::curve(t));
}

void CountUpText::paint(QPainter& p, QSizeF size) const {
  const double scale = kit::textScale();
  const QString text = shownText();
  const double natural = TabularText::width(text, style_, scale);
  theme::VnTextStyle style = style_;
  if (colorSlot_ >= 0) style.color = desktoptheme::VnContext::vn(this).colors()[size_t(colorSlot_)];
  p.save();
  if (natural > size.width() && natural > 0) {
    // Text 120 wide in a space of 90 is scaled by 0.75 in both directions, so it gets lower as
    // well and stays at the top left.
    const double k = size.width() / natural;
    p.scale(k, k);
  }
  TabularText::paint(p, text, style, scale, QPointF(0, 0));
  p.restore();
}

// Measures the final text rather than the frame's, so the layout around the number stays still
// while it counts.
QSize CountUpText::sizeHint() const {
  const double scale = kit::textScale();
  return QSize(static_cast<int>(std::ceil(TabularText::width(final_, style_, scale))),
               static_cast<int>(std::ceil(scaled(style_, scale).lineHeightPixels())));
}

// A minimum width of 0 lets a layout squeeze the number below its natural width; paint then scales
// it down.
QSize CountUpText::minimumSizeHint() const { return {0, sizeHint().height()}; }

void CountUpText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  paint(p, size());
}

}  // namespace vn::insightsscreen

// Middle-cut file names and ellipsized lines.
#include "desktop/ui/kit/text/vn_text.h"

#include <QFontMetricsF>
#include "desktop/ui/kit/overlays/vn_tooltip.h"

#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/paint/vn_paint.h"

namespace vn::kit {
namespace {

// Fits single lines into a width and offers the whole text as a tooltip when it is shortened. File
// names lose their middle, so the start and the extension stay readable: fitFileName measures
// candidates through a TextMeasurer and searches for the longest that fits. The two widgets keep
// their text and work out what shows from their current width, so a change of text or size has to
// refresh the tooltip too. Names are cut between graphemes, not UTF-16 units.
constexpr QChar kEllipsis(0x2026);
constexpr int kMaxExtensionTail = 12;  // the dot plus up to 11 characters
// More UTF-16 units than one line of the widest screen shows: a longer text
// from outside is cut to this before it is measured, drawn or shown as a tooltip.
constexpr qsizetype kLongestLine = 1'000;

QString boundedLine(const QString& text) {
  if (text.size() <= kLongestLine) return text;
  // If the 1000th unit opens a surrogate pair, the cut moves back to 999 so the pair isn't split.
  const qsizetype cut = text.at(kLongestLine - 1).isHighSurrogate() ? kLongestLine - 1 : kLongestLine;
  return text.first(cut) + kEllipsis;
}

// Splits text into characters as a reader sees them, so a cut can't part a letter from its
// combining accent. Empty text gives an empty list.
std::vector<QString> graphemes(const QString& s) {
  std::vector<QString> out;
  QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
  qsizetype start = 0;
  for (qsizetype pos = f.toNextBoundary(); pos != -1; pos = f.toNextBoundary()) {
    if (pos > start) out.push_back(s.mid(start, pos - start));
    start = pos;
  }
  return out;
}

QString join(const std::vector<QString>& g, size_t from, size_t to) {
  QString out;
  for (size_t i = from; i < to; ++i) out += g[i];
  return out;
}

// Counts graphemes from the last dot on, the dot included: "report.pdf" gives 4, "archive.tar.gz"
// gives 3. It gives 0 for no dot, a leading dot (".bashrc"), a trailing dot, a tail over 12 or one
// with a space; such names are cut as all stem.
int extensionLength(const std::vector<QString>& g) {
  const int n = static_cast<int>(g.size());
  int dot = -1;
  for (int i = n - 1; i >= 0; --i)
    if (g[i] == QStringLiteral(".")) {
      dot = i;
      break;
    }
  if (dot <= 0) return 0;
  const int tail = n - dot;
  if (tail == 1 || tail > kMaxExtensionTail) return 0;
  for (int i = dot; i < n; ++i)
    for (QChar c : g[i])
      if (c.isSpace()) return 0;
  return tail;
}

// Single-line widths through one QTextLayout in the style's font.
class LayoutMeasurer final : public TextMeasurer {
 public:
  LayoutMeasurer(const QFont& font, Qt::LayoutDirection direction) {
    layout_.setFont(font);
    QTextOption option;
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::NoWrap);
    layout_.setTextOption(option);
  }
  // Each call replaces the text of the one shared layout, so a measurer must not be used by two
  // threads at once.
  double width(const QString& text) override {
    layout_.setText(text);
    layout_.beginLayout();
    QTextLine line = layout_.createLine();
    double w = 0;
    if (line.isValid()) {
      // Practically unlimited, so the natural width is that of the whole text.
      line.setLineWidth(std::numeric_limits<qreal>::max() / 4);
      w = line.naturalTextWidth();
    }
    layout_.endLayout();
    return w;
  }

 private:
  QTextLayout layout_;
};

}  // namespace

// Qt shows a tooltip that looks like markup as rich text. A file named "<b>a</b>.txt" is escaped
// here so its name appears literally.
QString plainToolTip(const QString& text) {
  return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

int fileExtensionLength(const QString& name) { return extensionLength(graphemes(name)); }

QString fitFileName(const QString& name, TextMeasurer& measurer, double maxWidth) {
  const auto fits = [&](const QString& t) { return measurer.width(t) <= maxWidth; };
  if (fits(name)) return name;
  const std::vector<QString> g = graphemes(name);
  const size_t n = g.size();
  const size_t e = static_cast<size_t>(extensionLength(g));
  const size_t stem = n - e;
  const QString tail = join(g, stem, n);
  // Keeps k graphemes of the stem, the odd one at the front, and the whole extension. For
  // "holiday-photos.jpg" and k = 5 that is 3 from the start and 2 from the end: "hol…os.jpg".
  const auto cut = [&](size_t k) {
    const size_t head = (k + 1) / 2;
    return join(g, 0, head) + kEllipsis + join(g, stem - (k - head), stem) + tail;
  };
  size_t low = 0;
  // At least one grapheme must go to make a cut. The stem is empty only for an empty name.
  size_t high = stem == 0 ? 0 : stem - 1;
  while (low < high) {
    // Rounds up so the search always advances: with low 3 and high 4, rounding down would try 3
    // forever. It relies on the width growing with k.
    const size_t mid = (low + high + 1) / 2;
    if (fits(cut(mid))) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  // Keeping 0 is never measured, so in a very small width the result, such as "….jpg", can still
  // be wider than maxWidth.
  return cut(low);
}

QString fitFileName(const QString& name, const VnTextStyle& style, Qt::LayoutDirection direction, double textScale,
                    double maxWidth) {
  // A scale that is zero, negative, infinite or not a number counts as 1.
  const VnTextStyle scaled = style.withSize(style.size * (std::isfinite(textScale) && textScale > 0 ? textScale : 1.0));
  auto measurer = layoutMeasurer(scaled.font(), direction);
  return fitFileName(name, *measurer, maxWidth);
}

std::unique_ptr<TextMeasurer> layoutMeasurer(const QFont& font, Qt::LayoutDirection direction) {
  return std::make_unique<LayoutMeasurer>(font, direction);
}

// ---- file name text

VnFileNameText::VnFileNameText(const QString& name, QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setName(name);
}

void VnFileNameText::setName(const QString& name) {
  name_ = name;
  setAccessibleName(name);
  refreshTooltip();
  updateGeometry();
  update();
}

void VnFileNameText::setStyle(const VnTextStyle& style) {
  style_ = style;
  refreshTooltip();
  updateGeometry();
  update();
}

VnTextStyle VnFileNameText::effectiveStyle() const {
  // Without a style of its own the name takes the theme's body style, looked up at each call.
  if (style_) return *style_;
  return desktoptheme::VnTypeContext::type(this).body();
}

QString VnFileNameText::shownText(std::optional<double> maxWidth) const {
  // No width means no limit.
  if (!maxWidth) return name_;
  return fitFileName(name_, effectiveStyle(), layoutDirection(), 1.0, *maxWidth);
}

QSize VnFileNameText::sizeHint() const {
  const QSizeF s = measureText(name_, effectiveStyle());
  // Rounded up, since plain rounding would turn 80.3 into 80 and cut a name given exactly its
  // hint.
  return QSizeF(std::ceil(s.width()), std::ceil(s.height())).toSize();
}

void VnFileNameText::refreshTooltip() {
  const QString shown = shownText();
  setToolTip(shown != name_ ? plainToolTip(name_) : QString());
}

void VnFileNameText::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  refreshTooltip();
}

void VnFileNameText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  drawText(p, rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText(), effectiveStyle(), true);
}

// ---- ellipsized line

VnEllipsisText::VnEllipsisText(const QString& text, const VnTextStyle& style, QWidget* parent)
    : QWidget(parent), text_(boundedLine(text)), style_(style) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setAccessibleName(text_);
}

void VnEllipsisText::setText(const QString& text) {
  // The stored text is the bounded one, so the accessible name and tooltip are bounded as well.
  text_ = boundedLine(text);
  setAccessibleName(text_);
  refreshTooltip();
  updateGeometry();
  update();
}

// A text exactly as wide as the widget is not cut.
bool VnEllipsisText::isCut() const { return measureText(text_, style_).width() > width(); }

QSize VnEllipsisText::sizeHint() const {
  const QSizeF s = measureText(text_, style_);
  return QSizeF(std::ceil(s.width()), std::ceil(s.height())).toSize();
}

void VnEllipsisText::refreshTooltip() { setToolTip(isCut() ? plainToolTip(text_) : QString()); }

void VnEllipsisText::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  refreshTooltip();
}

void VnEllipsisText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  drawText(p, rect(), Qt::AlignLeft | Qt::AlignVCenter, text_, style_, true);
}

QString cutToLines(const QString& text, const QFont& font, double lineWidth, int lines) {
  // A wrapped line breaks at a word, so it holds a little less than its width.
  constexpr double kWrappedLineShare = 0.8;
  // Treats the lines as one long line: 2 lines of 100 px allow 2 * 100 * 0.8 = 160 px of text. A
  // negative width counts as 0.
  return QFontMetricsF(font).elidedText(text, Qt::ElideRight, std::max(0.0, lines * lineWidth * kWrappedLineShare));
}

}  // namespace vn::kit

// The clamped text.
#include "desktop/ui/kit/text/vn_clamped_text.h"
#include "desktop/ui/kit/overlays/vn_tooltip.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include "desktop/theme/vn_follow.h"

#include <algorithm>
#include <cmath>

namespace vn::kit {

namespace {

// Breaks text of styled runs into wrapped lines, keeps those up to a limit and paints the last one
// with an ellipsis when text remains. linesFor is the shared source of line breaks: the height,
// the shown lines, the cut flag and painting call it afresh, so they agree as long as they pass
// the same width. A resize goes through relayout, which refreshes cut_ and the tooltip. Positions
// are UTF-16 offsets into the runs joined together, and formatsFor maps them back to the styles.
QString joined(const std::vector<TextRun>& runs) {
  QString all;
  for (const TextRun& r : runs) all += r.text;
  return all;
}

// The runs' formats over `text`, which starts at `offset` of the whole text
// and may carry an ellipsis beyond it (styled like the last character).
QList<QTextLayout::FormatRange> formatsFor(const std::vector<TextRun>& runs, int offset, int length) {
  // Ranges are relative to the piece, not the whole text. With runs "Hello " and "world", offset 4
  // and length 5, the first run covers 4 to 6 and gives {0, 2}, the second covers 6 to 9 and gives
  // {2, 3}.
  QList<QTextLayout::FormatRange> formats;
  int at = 0;
  for (const TextRun& r : runs) {
    const int from = std::max(at, offset);
    const int to = std::min(at + int(r.text.size()), offset + length);
    if (to > from) {
      QTextCharFormat f;
      f.setFont(r.style.font());
      f.setForeground(r.style.color);
      formats.append({from - offset, to - from, f});
    }
    at += int(r.text.size());
  }
  return formats;
}

void prepare(QTextLayout& layout, const std::vector<TextRun>& runs, int offset, int length) {
  if (!runs.empty()) layout.setFont(runs.front().style.font());
  layout.setFormats(formatsFor(runs, offset, length));
  QTextOption option;
  // A single word wider than the line is broken inside instead of running past the edge.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
}

}  // namespace

// A limit of 0 or less becomes one line. The body reads the text from runs_, since the parameter
// has been moved from by then.
VnClampedText::VnClampedText(std::vector<TextRun> runs, int maxLines, QWidget* parent)
    : QWidget(parent), runs_(std::move(runs)), maxLines_(std::max(1, maxLines)) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setAccessibleName(text());
}

VnClampedText::VnClampedText(const QString& text, const theme::VnTextStyle& style, int maxLines, QWidget* parent)
    : VnClampedText(std::vector<TextRun>{{text, style}}, maxLines, parent) {}

QString VnClampedText::text() const { return joined(runs_); }

qreal VnClampedText::lineHeight() const {
  qreal height = 0;
  for (const TextRun& r : runs_) height = std::max(height, r.style.lineHeightPixels());
  return height;
}

std::vector<VnClampedText::Line> VnClampedText::linesFor(qreal width, bool* cut) const {
  const QString all = text();
  QTextLayout layout(all);
  prepare(layout, runs_, 0, int(all.size()));
  std::vector<Line> lines;
  layout.beginLayout();
  bool more = false;
  while (true) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    // One line more than allowed is asked for: if it is valid, text is left over and the result
    // counts as cut. It is never stored.
    if (int(lines.size()) == maxLines_) {
      more = true;
      break;
    }
    // A widget without a width yet is laid out as if 1 px wide.
    line.setLineWidth(std::max<qreal>(width, 1));
    // A line is as tall as the tallest style asks, or taller when its glyphs need more.
    lines.push_back({line.textStart(), line.textLength(), std::max(lineHeight(), line.height())});
  }
  layout.endLayout();
  if (cut) *cut = more;
  return lines;
}

int VnClampedText::heightForWidth(int width) const {
  qreal height = 0;
  for (const Line& l : linesFor(width, nullptr)) height += l.height;
  return int(std::ceil(height));
}

QSize VnClampedText::sizeHint() const {
  const QString all = text();
  QTextLayout layout(all);
  prepare(layout, runs_, 0, int(all.size()));
  layout.beginLayout();
  QTextLine line = layout.createLine();
  qreal natural = 0;
  if (line.isValid()) {
    // As many columns as the text has characters puts it on one line, which gives its unwrapped
    // width.
    line.setNumColumns(int(all.size()));
    natural = line.naturalTextWidth();
  }
  layout.endLayout();
  // Rounded up with a pixel to spare, so the text does not wrap at its own hint: 120.3 gives 122.
  const int w = int(std::ceil(natural)) + 1;
  return {w, heightForWidth(w)};
}

QSize VnClampedText::minimumSizeHint() const { return {0, int(std::ceil(lineHeight()))}; }

QStringList VnClampedText::shownLines() const {
  bool cut = false;
  const auto lines = linesFor(width(), &cut);
  const QString all = text();
  QStringList out;
  for (size_t i = 0; i < lines.size(); ++i) {
    QString piece = all.mid(lines[i].start, lines[i].length);
    if (cut && i + 1 == lines.size()) {
      const QFontMetricsF metrics(runs_.empty() ? font() : runs_.back().style.font());
      // Elides all the remaining text, not just the wrapped line, so the start of a word that had
      // wrapped can still fill the line.
      piece = metrics.elidedText(all.mid(lines[i].start), Qt::ElideRight, width());
    }
    out << piece;
  }
  return out;
}

void VnClampedText::relayout() {
  bool cut = false;
  linesFor(width(), &cut);
  // The runs never change after construction, so the tooltip needs setting only when the flag
  // flips.
  if (cut != cut_) {
    cut_ = cut;
    setToolTip(cut_ ? plainToolTip(text()) : QString());
  }
}

void VnClampedText::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

void VnClampedText::setCentered(bool centered) {
  centered_ = centered;
  update();
}

void VnClampedText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  // Drawn in the colours of the theme where the text stands now.
  std::vector<TextRun> runs = runs_;
  // Only the copy is recoloured; runs_ keeps the given colours for the next theme.
  for (TextRun& r : runs) r.style.color = desktoptheme::themedColor(p, r.style.color);
  if (!runs.empty()) p.setPen(runs.back().style.color);
  bool cut = false;
  const auto lines = linesFor(width(), &cut);
  const QString all = text();
  qreal y = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    const bool last = cut && i + 1 == lines.size();
    // The last line of a cut text: its own words, shortened until the
    // ellipsis fits on the line.
    int length = last ? int(all.size()) - l.start : l.length;
    QString piece = all.mid(l.start, length);
    // Drops one UTF-16 unit per round and measures again with the ellipsis. An empty piece is
    // accepted even if too wide, which ends the loop in a very narrow widget.
    while (true) {
      const QString shown = last ? piece.trimmed() + QStringLiteral("…") : piece;
      QTextLayout layout(shown);
      prepare(layout, runs, l.start, int(shown.size()));
      layout.beginLayout();
      QTextLine line = layout.createLine();
      line.setNumColumns(int(shown.size()));
      const bool fits = !last || line.naturalTextWidth() <= width() || piece.isEmpty();
      // Centres the glyphs in the line's height: 20 px of text in a 24 px line starts 2 px down.
      line.setPosition(QPointF(0, (l.height - line.height()) / 2));
      layout.endLayout();
      if (fits) {
        layout.draw(&p, QPointF(centered_ ? (width() - line.naturalTextWidth()) / 2 : 0, y));
        break;
      }
      piece.chop(1);
    }
    y += l.height;
  }
}

}  // namespace vn::kit

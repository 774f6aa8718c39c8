// Named lines and runs as rich text labels.
#include "desktop/features/phone/parts/named_text.h"

#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/panes/vn_panes.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace vn::phone {

using desktoptheme::VnContext;

namespace {

// More than a screen's line holds: the most of a name from outside that a
// one-line text measures.
constexpr qsizetype kLongestShownName = 1'000;

QString plainOf(const kit::StepRuns& runs) {
  QString whole;
  for (const kit::StepRun& run : runs) whole += run.text;
  return whole;
}

}  // namespace

QString runsMarkup(const kit::StepRuns& runs, const QColor& strong) {
  QString rich;
  for (const kit::StepRun& run : runs) {
    const QString escaped = run.text.toHtmlEscaped();
    rich += run.emphasised ? QStringLiteral("<span style=\"font-weight:500; color:%1\">%2</span>")
                                 .arg(strong.name(QColor::HexArgb), escaped)
                           : escaped;
  }
  return QStringLiteral("<span style=\"white-space:pre-wrap\">") + rich + QStringLiteral("</span>");
}

QString fitNameInLine(const phonescreen::NamedLine& line, const QFont& font, const QFont& nameFont, double width) {
  const QFontMetricsF words(font);
  const QFontMetricsF name(nameFont);
  const double room = width - words.horizontalAdvance(line.before) - words.horizontalAdvance(line.after);
  // Measured within a screen's width at most: a name from outside may be long.
  const QString bounded = line.name.left(kLongestShownName);
  if (bounded.size() == line.name.size() && name.horizontalAdvance(bounded) <= room) return line.name;
  return name.elidedText(bounded + QChar(0x2026), Qt::ElideRight, std::max(0.0, room));
}

NamedText::NamedText(const phonescreen::NamedLine& line, const theme::VnTextStyle& style, QWidget* parent)
    : QLabel(parent), style_(style) {
  kit::restyleLabel(this, style);
  setTextFormat(Qt::RichText);
  setWordWrap(true);
  setTextInteractionFlags(Qt::NoTextInteraction);
  setLine(line);
}

void NamedText::setLine(const phonescreen::NamedLine& line) {
  line_ = line;
  setAccessibleName(line.text());
  render();
}

void NamedText::setOneLine(bool oneLine) {
  oneLine_ = oneLine;
  setWordWrap(!oneLine);
  updateGeometry();
  render();
}

QFont NamedText::nameFont() const {
  QFont font = style_.font();
  font.setWeight(QFont::Medium);
  return font;
}

void NamedText::render() {
  QString name = line_.name;
  const double width = contentsRect().width();
  if (oneLine_) {
    name = fitNameInLine(line_, style_.font(), nameFont(), width);
  } else if (width > 0) {
    // A wrapping line breaks only between words: a name too wide for a line
    // of its own (a phone may send one long word) is cut to the line.
    name = fitNameInLine({QString(), line_.name, QString()}, style_.font(), nameFont(), width);
  }
  const QString markup =
      runsMarkup({{line_.before, false}, {name, true}, {line_.after, false}}, VnContext::vn(this).textPrimary);
  if (markup != text()) setText(markup);
  setToolTip(name != line_.name ? line_.text().left(kLongestShownName) : QString());
}

QSize NamedText::minimumSizeHint() const {
  if (!oneLine_) {
    // The widest word around the name, or a cut name: never the name's own
    // width, which a long name would push past the screen.
    const QFontMetricsF words(style_.font());
    double widest = QFontMetricsF(nameFont()).horizontalAdvance(QString(QChar(0x2026)) + QChar(0x2026));
    for (const QString& word : (line_.before + u' ' + line_.after).split(u' ', Qt::SkipEmptyParts))
      widest = std::max(widest, words.horizontalAdvance(word));
    const int margins = contentsMargins().left() + contentsMargins().right();
    return {int(std::ceil(widest)) + margins, QLabel::minimumSizeHint().height()};
  }
  const QFontMetricsF words(style_.font());
  return {int(std::ceil(words.horizontalAdvance(line_.before + QChar(0x2026) + line_.after))),
          QLabel::minimumSizeHint().height()};
}

QSize NamedText::sizeHint() const {
  if (!oneLine_) return QLabel::sizeHint();
  return {minimumSizeHint().width(), QLabel::sizeHint().height()};
}

void NamedText::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  render();
}

RunsText::RunsText(const kit::StepRuns& runs, const theme::VnTextStyle& style, QWidget* parent) : QLabel(parent) {
  kit::restyleLabel(this, style);
  setTextFormat(Qt::RichText);
  setWordWrap(true);
  setTextInteractionFlags(Qt::NoTextInteraction);
  setText(runsMarkup(runs, VnContext::vn(this).textPrimary));
  setAccessibleName(plainOf(runs));
}

}  // namespace vn::phone

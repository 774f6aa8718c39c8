// Named lines and runs as rich text labels.
#include "desktop/features/phone/named_text.h"

#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/vn_panes.h"

namespace vn::phone {

using desktoptheme::VnContext;

namespace {

// Turns sentences with emphasised parts into rich text labels. runsMarkup() builds the markup for
// both classes: NamedText makes three runs of its line with the name emphasised, RunsText passes
// its runs on. Each label also sets the unmarked sentence as its accessible name.
QString plainOf(const kit::StepRuns& runs) {
  QString whole;
  for (const kit::StepRun& run : runs) whole += run.text;
  return whole;
}

}  // namespace

QString runsMarkup(const kit::StepRuns& runs, const QColor& strong) {
  QString rich;
  for (const kit::StepRun& run : runs) {
    // Escaped first, so a name containing "<b>" shows as typed instead of becoming markup.
    const QString escaped = run.text.toHtmlEscaped();
    // Both arguments go into one arg() call, which replaces them in a single pass; a "%1" inside
    // the text stays as it is.
    rich += run.emphasised ? QStringLiteral("<span style=\"font-weight:500; color:%1\">%2</span>")
                                 .arg(strong.name(QColor::HexArgb), escaped)
                           : escaped;
  }
  // pre-wrap keeps the spaces at the edges of runs, which rich text could otherwise collapse.
  return QStringLiteral("<span style=\"white-space:pre-wrap\">") + rich + QStringLiteral("</span>");
}

NamedText::NamedText(const phonescreen::NamedLine& line, const theme::VnTextStyle& style, QWidget* parent)
    : QLabel(parent) {
  kit::restyleLabel(this, style);
  setTextFormat(Qt::RichText);
  setWordWrap(true);
  setTextInteractionFlags(Qt::NoTextInteraction);
  setLine(line);
}

void NamedText::setLine(const phonescreen::NamedLine& line) {
  line_ = line;
  setText(runsMarkup({{line.before, false}, {line.name, true}, {line.after, false}}, VnContext::vn(this).textPrimary));
  setAccessibleName(line.text());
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

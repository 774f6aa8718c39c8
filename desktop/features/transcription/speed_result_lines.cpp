// The three result lines.
#include "desktop/features/transcription/speed_result_lines.h"

#include "desktop/features/transcription/transcription_texts.h"
#include "desktop/theme/vn_context.h"
#include "desktop/ui/kit/panes/vn_panes.h"
#include "shared/features/transcription/speed_test_view.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vn::transcription {

// Builds a stacked column of three labels from the texts that copy::speedResultLines makes of the
// result, coloured and styled from the theme found through the parent. The labels belong to the
// returned box, which itself belongs to the parent.
QWidget* makeSpeedResultLines(const SpeedResultView& result, const QString& modelName, QWidget* parent,
                              std::optional<theme::VnTextStyle> firstLine) {
  const auto& palette = desktoptheme::VnContext::vn(parent);
  const desktoptheme::VnType type(palette);
  const copy::SpeedResultLines lines = copy::speedResultLines(result, modelName);
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  // With no margins or default spacing, the two addSpacing calls below are the only extra gaps
  // between the lines.
  column->setSpacing(0);
  // The key becomes the label's object name.
  auto add = [box, column](const char* key, const QString& text, const theme::VnTextStyle& style) {
    QLabel* label = kit::makeStyledLabel(text, style, box, true);
    label->setObjectName(QString::fromLatin1(key));
    column->addWidget(label);
  };
  add("speed-times", lines.speed, firstLine.value_or(type.modalTitle()));
  column->addSpacing(2);
  add("speed-ten-hours", lines.tenHourBook, type.body());
  column->addSpacing(4);
  add("speed-setup", lines.setup, type.caption().withColor(palette.textSecondary));
  return box;
}

}  // namespace vn::transcription

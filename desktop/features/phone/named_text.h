// Sentences with emphasised parts, as every phone screen draws them: a named
// line with its name in the medium weight and the strongest text colour, and
// a sentence of runs of which the emphasised ones are drawn the same way.
// Screen readers get the whole sentence as plain text.
#pragma once

#include "desktop/features/phone/phone_copy.h"
#include "shared/theme/text_style.h"

#include <QLabel>

namespace vn::phone {

class NamedText final : public QLabel {
 public:
  // The name is shown as given; callers clean names from phones first.
  NamedText(const phonescreen::NamedLine& line, const theme::VnTextStyle& style, QWidget* parent = nullptr);
  void setLine(const phonescreen::NamedLine& line);
  const phonescreen::NamedLine& line() const { return line_; }

 private:
  phonescreen::NamedLine line_;
};

class RunsText final : public QLabel {
 public:
  RunsText(const kit::StepRuns& runs, const theme::VnTextStyle& style, QWidget* parent = nullptr);
};

// The rich text of runs in `style`, emphasised runs in weight 500 and `strong`.
QString runsMarkup(const kit::StepRuns& runs, const QColor& strong);

}  // namespace vn::phone

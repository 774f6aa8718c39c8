// Sentences with emphasised parts, as every phone screen draws them: a named
// line with its name in the medium weight and the strongest text colour, and
// a sentence of runs of which the emphasised ones are drawn the same way.
// Screen readers get the whole sentence as plain text.
#pragma once

#include "desktop/features/phone/parts/phone_copy.h"
#include "shared/theme/text_style.h"

#include <QLabel>

namespace vn::phone {

class NamedText final : public QLabel {
 public:
  // The name is shown as given; callers clean names from phones first.
  NamedText(const phonescreen::NamedLine& line, const theme::VnTextStyle& style, QWidget* parent = nullptr);
  void setLine(const phonescreen::NamedLine& line);
  const phonescreen::NamedLine& line() const { return line_; }
  // On one line, the name cut with "…" so that the whole line fits the
  // width; it then asks for no more width than its words around the name.
  void setOneLine(bool oneLine);
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void render();
  QFont nameFont() const;
  phonescreen::NamedLine line_;
  theme::VnTextStyle style_;
  bool oneLine_ = false;
};

// The name cut with "…" so that before + name + after, the name drawn in
// `nameFont` and the rest in `font`, fits `width` on one line; a name that
// fits stays whole.
QString fitNameInLine(const phonescreen::NamedLine& line, const QFont& font, const QFont& nameFont, double width);

class RunsText final : public QLabel {
 public:
  RunsText(const kit::StepRuns& runs, const theme::VnTextStyle& style, QWidget* parent = nullptr);
};

// The rich text of runs in `style`, emphasised runs in weight 500 and `strong`.
QString runsMarkup(const kit::StepRuns& runs, const QColor& strong);

}  // namespace vn::phone

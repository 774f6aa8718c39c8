// Wrapping text of one or more styled runs, cut after a number of lines with
// an ellipsis at the end of the last one; the whole text is its tooltip
// while it is cut.
#pragma once

#include <QWidget>

#include <vector>

#include "shared/theme/text_style.h"

class QTextLayout;

namespace vn::kit {

struct TextRun {
  QString text;
  theme::VnTextStyle style;
};

class VnClampedText final : public QWidget {
 public:
  VnClampedText(std::vector<TextRun> runs, int maxLines, QWidget* parent = nullptr);
  VnClampedText(const QString& text, const theme::VnTextStyle& style, int maxLines, QWidget* parent = nullptr);

  QString text() const;
  // The lines as drawn at the current width (the last one ends in "…" when cut).
  QStringList shownLines() const;
  bool isCut() const { return cut_; }
  // Each line centred in the width instead of starting at the left.
  void setCentered(bool centered);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  struct Line {
    int start = 0;
    int length = 0;
    qreal height = 0;
  };
  // The lines of the whole text at `width`, the first maxLines of them.
  std::vector<Line> linesFor(qreal width, bool* cut) const;
  qreal lineHeight() const;
  void relayout();
  bool centered_ = false;

  std::vector<TextRun> runs_;
  int maxLines_;
  bool cut_ = false;
};

}  // namespace vn::kit

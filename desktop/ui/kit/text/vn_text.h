// One-line texts of the kit: the middle-cut file name and the ellipsized line
// with a tooltip when cut.
#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include "shared/theme/text_style.h"

namespace vn::kit {

using theme::VnTextStyle;

// Measures single-line widths; one serves every layout of a call.
class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  virtual double width(const QString& text) = 0;
};

// One-line widths of `font` through a QTextLayout (no wrapping, no text
// scaling): the one measure every caller of a TextMeasurer shares.
std::unique_ptr<TextMeasurer> layoutMeasurer(const QFont& font, Qt::LayoutDirection direction = Qt::LeftToRight);

// Start + "…" + end + extension: the longest such form of `name` that fits
// `maxWidth`, keeping an extension of a dot and 1 to 11 characters whole and
// never cutting inside a user-perceived character. A failing measurement
// reaches the caller unchanged; a width that is not a number counts as too wide.
QString fitFileName(const QString& name, TextMeasurer& measurer, double maxWidth);
QString fitFileName(const QString& name, const VnTextStyle& style, Qt::LayoutDirection direction, double textScale,
                    double maxWidth);
// How many trailing user-perceived characters count as the extension (0 for none).
int fileExtensionLength(const QString& name);
// `text` cut with "…" so that, wrapped at words in a column `lineWidth`
// wide, it takes about `lines` lines at most: for a name from outside (a
// book's title) inside a sentence that must stay short.
QString cutToLines(const QString& text, const QFont& font, double lineWidth, int lines);

class VnFileNameText final : public QWidget {
 public:
  VnFileNameText(const QString& name, QWidget* parent = nullptr);
  void setName(const QString& name);
  void setStyle(const VnTextStyle& style);
  // None lays the name out without a width limit.
  QString shownText(std::optional<double> maxWidth) const;
  QString shownText() const { return shownText(double(width())); }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  VnTextStyle effectiveStyle() const;
  void refreshTooltip();
  QString name_;
  std::optional<VnTextStyle> style_;
};

// One line, cut with "…" where it does not fit, with the whole text as its
// tooltip then; a text longer than any screen's line is cut to that first.
class VnEllipsisText final : public QWidget {
 public:
  VnEllipsisText(const QString& text, const VnTextStyle& style, QWidget* parent = nullptr);
  void setText(const QString& text);
  bool isCut() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void refreshTooltip();
  QString text_;
  VnTextStyle style_;
};

}  // namespace vn::kit

// Planning the generated cover's label: size classes, text direction and line
// height by script, the fitting search, word-boundary shortening and the plan cache.
#pragma once

#include <QColor>
#include <QSizeF>
#include <QString>

#include <optional>

#include "shared/theme/text_style.h"

namespace vn::covers {

struct CoverLabelSizeSpec {
  double minCoverWidth;
  int titleLines;
  double titleSizePerWidth;
  double minTitleSize;
  int authorLines;
  double minAuthorSize;
};

enum class CoverLabelSize { tiny, small, card, hero };
const CoverLabelSizeSpec& coverLabelSpec(CoverLabelSize size);
// The largest class whose minimum cover width is at most `coverWidth`; tiny otherwise.
CoverLabelSize coverLabelSizeForWidth(double coverWidth);

// Right to left when any character lies in U+0590..U+08FF.
Qt::LayoutDirection coverTextDirection(const QString& text);
// 1.45 for text in a tall script (Arabic, Indic, Thai and Lao, Tibetan, Myanmar, Khmer), else `base`.
double coverLineHeight(const QString& text, double base);

theme::VnTextStyle coverTitleStyle(double size, double lineHeight, std::optional<QColor> ink = {});
theme::VnTextStyle coverAuthorStyle(double size, double lineHeight, std::optional<QColor> ink = {});
// The title's shadow for an ink: none without ink.
struct CoverShadow {
  QColor color;
  double blurRadius = 0;
};
std::optional<CoverShadow> coverTitleShadow(double size, std::optional<QColor> ink);

struct CoverLabelPlan {
  QString title;
  double titleSize = 0;
  int titleLines = 0;  // 0: no label
  bool wrap = true;
  double titleLineHeight = 1.08;
  std::optional<QString> author;
  double authorSize = 0;
  int authorLines = 0;
  double authorLineHeight = 1.1;
  bool operator==(const CoverLabelPlan&) const = default;
};

// The most UTF-16 units of a title or an author that the label measures or
// draws: far more than the four lines of the widest cover can show, and few
// enough that no text makes a cover's layout slow.
inline constexpr qsizetype kCoverTextMaxUnits = 600;
// `text` cut to kCoverTextMaxUnits, never inside a surrogate pair, with "…"
// when it was longer.
QString boundedCoverText(const QString& text);

// Measurements of one laid-out text (centred, no text scaling).
struct TextMeasure {
  double height = 0;
  int lines = 0;
  double lastLineWidth = 0;
  bool exceeded = false;       // more lines than the limit
  double widestWord = 0;       // the widest run that cannot be broken
};
// Measures boundedCoverText of `text`, whatever its length.
TextMeasure measureCoverText(const QString& text, const theme::VnTextStyle& style, Qt::LayoutDirection direction,
                             double width, std::optional<int> maxLines = {});

// `text`, or a prefix ending at a word boundary followed by "…", within `maxLines` at `width`.
QString ellipsizeAtWord(const QString& text, const theme::VnTextStyle& style, int maxLines,
                        Qt::LayoutDirection direction, double width);

CoverLabelPlan planCoverLabel(const QSizeF& labelSize, const QString& author, CoverLabelSize sizeClass,
                              const QString& title, double coverWidth);

// The process-wide plan cache (at most 512 plans, oldest inserted evicted first).
int coverPlanCacheSize();
void clearCoverPlanCache();

}  // namespace vn::covers

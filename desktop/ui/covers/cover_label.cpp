// The cover label's fitting algorithm and its cache.
#include "desktop/ui/covers/cover_label.h"

#include <QFontMetricsF>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <cmath>
#include <deque>
#include <map>
#include <tuple>

#include "desktop/theme/vn_type.h"

namespace vn::covers {
namespace {

// Works out how a title and author fit on a cover label: the text to print, the sizes and the line
// counts. planCoverLabel tidies and rounds its input, looks in a bounded cache and otherwise runs
// the Planner. That tries title with author, then the title alone, then a smaller or shortened
// title, and last a single line. The attempts are judged by measuring real text layouts, so the
// styles used for measuring must match the ones that are drawn. A default plan comes back when
// there is no room or no title.
constexpr double kTitleBaseLineHeight = 1.08;
constexpr double kAuthorBaseLineHeight = 1.1;
constexpr double kTallLineHeight = 1.45;
constexpr double kAuthorGap = 0.3;
constexpr double kAuthorShare = 0.62;
constexpr double kOrphanWidth = 1.5;
constexpr double kSearchPrecision = 0.25;
constexpr double kOrphanStep = 0.5;
constexpr double kShrinkFloor = 0.75;
constexpr double kShadowBlur = 0.18;
constexpr size_t kCacheCapacity = 512;
constexpr QChar kEllipsis(0x2026);

// Indexed by the numeric value of CoverLabelSize, so the rows must stay in the order of that enum.
const CoverLabelSizeSpec kSpecs[] = {
    {0, 0, 0, 0, 0, 0},
    {64, 3, 0.13, 8, 0, 0},
    {120, 4, 0.115, 10, 1, 8},
    {200, 4, 0.1, 12, 2, 10},
};

bool inRange(char32_t c, char32_t lo, char32_t hi) { return c >= lo && c <= hi; }

// Rounding down, such as 163 to 160, lets nearly equal sizes share a cache entry, and a plan made
// for the smaller box still fits the real one. Sides below 4 become 0, which yields a default
// plan.
double floor4(double v) { return std::floor(v / 4) * 4; }

using CacheKey = std::tuple<int, double, double, double, QString, QString, int>;

// `order` lists the keys of `plans` from oldest to newest; both must hold the same keys for
// eviction to work.
struct PlanCache {
  std::map<CacheKey, CoverLabelPlan> plans;
  std::deque<CacheKey> order;
};

PlanCache& cache() {
  static PlanCache c;
  return c;
}

// Widest unbreakable run: segments between line-break opportunities.
double widestRun(const QString& text, const QFont& font) {
  const QFontMetricsF fm(font);
  QTextBoundaryFinder f(QTextBoundaryFinder::Line, text);
  double widest = 0;
  qsizetype start = 0;
  for (qsizetype pos = f.toNextBoundary(); pos != -1; pos = f.toNextBoundary()) {
    // Trimmed because the space at a break takes no room at the end of a line.
    if (pos > start) widest = std::max(widest, fm.horizontalAdvance(text.mid(start, pos - start).trimmed()));
    start = pos;
  }
  return widest;
}

// Filled by position in planCoverLabel. `w` and `h` are the label's box, `W` is the cover's width,
// from which the largest title size follows, and `T` and `A` are the line heights of title and
// author.
struct Planner {
  const CoverLabelSizeSpec& spec;
  double w, h, W;
  QString title, author;
  Qt::LayoutDirection dir;
  double T, A;

  // About 0.62 of the title size, raised to the class minimum but never above the title. With a
  // minimum of 10, a title at 20 gives 12.4 and one at 12 gives 10.
  double authorSizeFor(double s) const { return std::min(s, std::max(spec.minAuthorSize, kAuthorShare * s)); }

  bool fits(double s, bool withAuthor) const {
    const TextMeasure t = measureCoverText(title, coverTitleStyle(s, T), dir, w);
    // The layout may break inside a long word, so the line count alone would accept a split word;
    // the widest run has to be checked as well.
    if (t.widestWord > w || t.lines > spec.titleLines || t.height > h) return false;
    if (!withAuthor) return true;
    // The author's height is capped at its allowed lines, so a long author does not fail here;
    // plan() shortens it afterwards.
    const TextMeasure a = measureCoverText(author, coverAuthorStyle(authorSizeFor(s), A), dir, w, spec.authorLines);
    return a.widestWord <= w && t.height + kAuthorGap * s + a.height <= h;
  }

  // True when the last of several lines is very short: under 30 px for a title at size 20.
  bool orphan(double s) const {
    const TextMeasure t = measureCoverText(title, coverTitleStyle(s, T), dir, w);
    return t.lines > 1 && t.lastLineWidth < kOrphanWidth * s;
  }

  std::optional<double> largest(bool withAuthor) const {
    double hi = std::max(spec.minTitleSize, spec.titleSizePerWidth * W);
    double lo = spec.minTitleSize;
    double best;
    if (fits(hi, withAuthor)) {
      best = hi;
    } else if (fits(lo, withAuthor)) {
      // `lo` fits and `hi` does not throughout, so ending on `lo` is always a size that was
      // tested. From 12 and 20 it takes five halvings to come within 0.25.
      while (hi - lo > kSearchPrecision) {
        const double mid = (lo + hi) / 2;
        if (fits(mid, withAuthor)) {
          lo = mid;
        } else {
          hi = mid;
        }
      }
      best = lo;
    } else {
      return std::nullopt;
    }
    if (orphan(best)) {
      // Gives up a little size to avoid a stranded last word. If no smaller fitting size helps,
      // the largest one is kept, orphan and all.
      for (double s = best - kOrphanStep; s >= spec.minTitleSize; s -= kOrphanStep) {
        if (!fits(s, withAuthor)) break;
        if (!orphan(s)) return s;
      }
    }
    return best;
  }

  CoverLabelPlan plan() const {
    CoverLabelPlan p;
    p.titleLineHeight = T;
    if (spec.authorLines > 0 && !author.isEmpty()) {
      // When both texts do not fit together at any tried size, the author is dropped and the title
      // is planned alone.
      if (const auto t = largest(true)) {
        const double as = authorSizeFor(*t);
        return {title, *t, spec.titleLines, true, T,
                ellipsizeAtWord(author, coverAuthorStyle(as, A), spec.authorLines, dir, w), as, spec.authorLines, A};
      }
    }
    if (const auto t = largest(false)) return {title, *t, spec.titleLines, true, T, std::nullopt, 0, 0, kAuthorBaseLineHeight};
    double m = spec.minTitleSize;
    // Goes below the class minimum in half steps down to three quarters of it, for example from 12
    // to 9, until the widest word fits.
    while (m > kShrinkFloor * spec.minTitleSize) {
      if (widestRun(title, coverTitleStyle(m, T).font()) <= w) break;
      m -= kOrphanStep;
    }
    const TextMeasure one = measureCoverText(title, coverTitleStyle(m, T), dir, w, 1);
    if (h < one.height) return CoverLabelPlan{};
    // Checked again because the loop also ends on reaching the floor, where the word may still be
    // too wide.
    if (widestRun(title, coverTitleStyle(m, T).font()) <= w) {
      // As many whole lines as the box holds, up to the class limit: a height of 40 with lines of
      // 12.96 gives 3.
      const int lines = std::min(static_cast<int>(std::floor(h / one.height)), spec.titleLines);
      return {ellipsizeAtWord(title, coverTitleStyle(m, T), lines, dir, w), m, lines, true, T, std::nullopt, 0, 0,
              kAuthorBaseLineHeight};
    }
    // Even the smallest size would split a word, so the uncut title is planned as one line; only
    // this branch passes false.
    return {title, m, 1, false, T, std::nullopt, 0, 0, kAuthorBaseLineHeight};
  }
};

}  // namespace

const CoverLabelSizeSpec& coverLabelSpec(CoverLabelSize size) { return kSpecs[static_cast<int>(size)]; }

CoverLabelSize coverLabelSizeForWidth(double coverWidth) {
  // Runs from the largest class down, since a wide cover meets the smaller minimums too and the
  // first match wins.
  for (CoverLabelSize s : {CoverLabelSize::hero, CoverLabelSize::card, CoverLabelSize::small})
    if (coverLabelSpec(s).minCoverWidth <= coverWidth) return s;
  return CoverLabelSize::tiny;
}

Qt::LayoutDirection coverTextDirection(const QString& text) {
  // A single character from this range, which includes Hebrew and Arabic, turns the whole text
  // right to left.
  for (char32_t c : text.toUcs4())
    if (inRange(c, 0x0590, 0x08FF)) return Qt::RightToLeft;
  return Qt::LeftToRight;
}

double coverLineHeight(const QString& text, double base) {
  // One character of Arabic, an Indic script, Thai, Lao, Tibetan, Myanmar or Khmer is enough for
  // the taller line, which leaves room for marks above and below the letters.
  for (char32_t c : text.toUcs4())
    if (inRange(c, 0x0600, 0x06FF) || inRange(c, 0x0900, 0x0DFF) || inRange(c, 0x0E00, 0x0FFF) ||
        inRange(c, 0x1000, 0x109F) || inRange(c, 0x1780, 0x17FF))
      return kTallLineHeight;
  return base;
}

theme::VnTextStyle coverTitleStyle(double size, double lineHeight, std::optional<QColor> ink) {
  theme::VnTextStyle s;
  s.families = desktoptheme::VnType::uiFamilies();
  s.size = size;
  s.lineHeight = lineHeight;
  s.weight = 700;
  if (ink) s.color = *ink;
  return s;
}

theme::VnTextStyle coverAuthorStyle(double size, double lineHeight, std::optional<QColor> ink) {
  theme::VnTextStyle s;
  s.families = desktoptheme::VnType::uiFamilies();
  s.size = size;
  s.lineHeight = lineHeight;
  s.weight = 500;
  if (ink) {
    QColor c = *ink;
    c.setAlphaF(0.88f);
    s.color = c;
  }
  return s;
}

std::optional<CoverShadow> coverTitleShadow(double size, std::optional<QColor> ink) {
  if (!ink) return std::nullopt;
  // rgb() ignores alpha, so translucent white still counts as white and gets the dark shadow;
  // other inks get a light one.
  const bool white = ink->rgb() == QColor(Qt::white).rgb();
  return CoverShadow{QColor::fromRgba(white ? 0x59000000 : 0x38FFFFFF), kShadowBlur * size};
}

QString boundedCoverText(const QString& text) {
  if (text.size() <= kCoverTextMaxUnits) return text;
  // Steps back one unit rather than cutting a surrogate pair in half. Bounding a text that is
  // already bounded changes nothing, so the functions here can each apply it.
  const qsizetype cut =
      text.at(kCoverTextMaxUnits - 1).isHighSurrogate() ? kCoverTextMaxUnits - 1 : kCoverTextMaxUnits;
  return text.first(cut) + kEllipsis;
}

TextMeasure measureCoverText(const QString& whole, const theme::VnTextStyle& style, Qt::LayoutDirection direction,
                             double width, std::optional<int> maxLines) {
  const QString text = boundedCoverText(whole);
  // The style's pixel size is a whole number; measure at the exact size by scaling.
  QFont font = style.font();
  // Laid out at 16 times the size, so 12.25 becomes a whole 196 px; widths are scaled back
  // afterwards.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(style.size * 16))));
  const double scale = 1.0 / 16;
  QTextLayout layout(text, font);
  QTextOption option(Qt::AlignHCenter);
  option.setTextDirection(direction);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  TextMeasure m;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width / scale);
    // Counts all lines, also those past maxLines, so lastLineWidth belongs to the true last line
    // and not the last visible one.
    ++m.lines;
    m.lastLineWidth = line.naturalTextWidth() * scale;
  }
  layout.endLayout();
  const double lineBox = style.size * style.lineHeight.value_or(1.0);
  if (maxLines && m.lines > *maxLines) {
    m.exceeded = true;
    m.height = *maxLines * lineBox;
  } else {
    m.height = m.lines * lineBox;
  }
  m.widestWord = widestRun(text, font) * scale;
  return m;
}

QString ellipsizeAtWord(const QString& whole, const theme::VnTextStyle& style, int maxLines,
                        Qt::LayoutDirection direction, double width) {
  const QString text = boundedCoverText(whole);
  if (maxLines <= 0 || !measureCoverText(text, style, direction, width, maxLines).exceeded) return text;
  // The end of the last visible line.
  QFont font = style.font();
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(style.size * 16))));
  QTextLayout layout(text, font);
  QTextOption option(Qt::AlignHCenter);
  option.setTextDirection(direction);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  qsizetype offset = 0;
  for (int i = 0; i < maxLines; ++i) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width * 16);
    offset = line.textStart() + line.textLength();
  }
  layout.endLayout();

  // Strips spaces, commas, dashes and the like, so that a cut after "Night, " reads "Night…".
  static const QRegularExpression trailingBreak(QStringLiteral("[\\s,;:/(\\[\\-\\x{2013}\\x{2014}]+$"));
  QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
  while (offset > 0) {
    QString candidate = text.left(offset);
    candidate.remove(trailingBreak);
    if (!candidate.isEmpty()) {
      const QString shortened = candidate + kEllipsis;
      // Measured again because the ellipsis itself can push the text onto another line.
      const TextMeasure m = measureCoverText(shortened, style, direction, width, maxLines);
      if (!m.exceeded && m.widestWord <= width) return shortened;
    }
    words.setPosition(offset - 1);
    qsizetype start = words.isAtBoundary() ? offset - 1 : words.toPreviousBoundary();
    // The offset shrinks on every pass, by a word or at least by one unit, so the loop ends.
    offset = (start >= 0 && start < offset) ? start : offset - 1;
  }
  // No shortened form fitted, so the bounded text is returned uncut.
  return text;
}

CoverLabelPlan planCoverLabel(const QSizeF& labelSize, const QString& rawAuthor, CoverLabelSize sizeClass,
                              const QString& rawTitle, double coverWidth) {
  const CoverLabelSizeSpec& spec = coverLabelSpec(sizeClass);
  const QString title = boundedCoverText(rawTitle.trimmed());
  const QString author = boundedCoverText(rawAuthor.trimmed());
  // Written as !(x > 0) so that NaN is turned away along with zero and negative sizes.
  if (spec.titleLines == 0 || title.isEmpty() || !(labelSize.width() > 0) || !(labelSize.height() > 0))
    return CoverLabelPlan{};
  // Title and author are joined so that both get the same direction.
  const Qt::LayoutDirection dir = coverTextDirection(title + u' ' + author);
  const double W = floor4(coverWidth);
  const double w = floor4(labelSize.width());
  const double h = floor4(labelSize.height());
  if (!(w > 0) || !(h > 0)) return CoverLabelPlan{};

  const CacheKey key{static_cast<int>(sizeClass), W, w, h, title, author, static_cast<int>(dir)};
  PlanCache& c = cache();
  if (auto it = c.plans.find(key); it != c.plans.end()) return it->second;

  const Planner planner{spec, w, h, W, title, author, dir, coverLineHeight(title, kTitleBaseLineHeight),
                        coverLineHeight(author, kAuthorBaseLineHeight)};
  const CoverLabelPlan plan = planner.plan();
  // Evicts the plan that was added first; a cache hit does not renew an entry.
  if (c.plans.size() >= kCacheCapacity) {
    c.plans.erase(c.order.front());
    c.order.pop_front();
  }
  c.plans.emplace(key, plan);
  c.order.push_back(key);
  return plan;
}

int coverPlanCacheSize() { return static_cast<int>(cache().plans.size()); }

void clearCoverPlanCache() {
  cache().plans.clear();
  cache().order.clear();
}

}  // namespace vn::covers

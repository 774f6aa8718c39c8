// The total-fit line breaker, the line placement and the pagination.
#include "desktop/features/reading/typeset/typesetter.h"

#include "desktop/features/reading/typeset/hyphenator.h"
#include "desktop/ui/kit/text/vn_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace vn::reader {

// Turns a chapter's words into positioned lines and the lines into pages. typesetBlock sends each
// paragraph through breakParagraph, which cuts words into breakable pieces, picks the set of
// breaks with the lowest summed cost, and then gives every word on a line its x and letter
// spacing. paginate copies the finished lines into pages and rewrites their tops. All widths come
// from one TextMeasurer, whose cache is keyed by the text alone, so a measurer must stay with the
// style it was built for.
TextMeasurer::TextMeasurer(const ReaderFontStyle& style)
    : TextMeasurer(kit::layoutMeasurer(style.font()), style.fontSize()) {}

// Takes ownership of `measure`, which must not be null because width() calls it on each cache
// miss.
TextMeasurer::TextMeasurer(std::unique_ptr<kit::TextMeasurer> measure, double fontSize)
    : measure_(std::move(measure)), fontSize_(fontSize) {}

// Defined here because the header only forward-declares kit::TextMeasurer, and unique_ptr needs
// the complete type to delete it.
TextMeasurer::~TextMeasurer() = default;

double TextMeasurer::width(const QString& text) {
  if (auto hit = cache_.constFind(text); hit != cache_.constEnd()) return hit.value();
  const double w = measure_->width(text);
  cache_.insert(text, w);
  return w;
}

double TextMeasurer::space() {
  if (!space_) space_ = width(QStringLiteral("n n")) - 2 * width(QStringLiteral("n"));
  return *space_;
}

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
const QChar kTypesetEmDash(0x2014);

// The breaker's unit: one breakable piece of a word.
struct Item {
  int word = 0;
  QString text;
  double width = 0;
  bool wordEnd = false;  // a word space may follow
  bool hyphen = false;   // a break after it draws a hyphen
};

// Stretch and shrink per word space and per character, of the space width
// and of the font size.
constexpr double kStretchPerSpace = 0.5;
constexpr double kStretchPerChar = 0.02;
constexpr double kShrinkPerSpace = 0.25;
constexpr double kShrinkPerChar = 0.008;
constexpr double kLoosestSpace = 1.6;  // of the space width
// Badness is squared into the cost. This value also caps an ordinary stretched line, but a line
// whose word spaces pass kLoosestSpace scores above 1,000,000, worse than an overlong piece.
constexpr double kOverlongBadness = 10000;
constexpr double kRigidBadness = 5000;
constexpr double kRaggedBadness = 400;
constexpr double kHyphenPenalty = 50;
constexpr double kDashPenalty = 20;
constexpr double kDoubleHyphenDemerits = 3000;
constexpr int kMostHyphenatedLines = 2;
// Line placement: share of the slack letter spacing takes, its bounds (of
// the font size) and its step; how far word spaces may shrink.
constexpr double kLetterShare = 0.35;
constexpr double kLetterSqueeze = 0.008;
constexpr double kLetterStretch = 0.02;
constexpr double kLetterStep = 0.05;
constexpr double kLooseWordExtra = 0.6;    // of the space width
constexpr double kTightestWordExtra = -0.45;
constexpr double kPageSlack = 0.01;

bool isDash(QChar c) { return c == u'-' || c == kTypesetEmDash; }

std::vector<Item> itemsOf(const ReaderText& text, int paragraph, TextMeasurer& measurer, const ReaderTypeStyle& style) {
  std::vector<Item> items;
  const int from = text.paragraphStarts[size_t(paragraph)];
  const int to = text.paragraphEnd(paragraph);
  for (int i = from; i < to; ++i) {
    const QString& w = text.words[i];
    std::vector<int> offsets = style.hyphenate ? hyphenPoints(w) : std::vector<int>{};
    // Dashes at either end of a word are left out, so no piece is empty or a lone leading dash.
    // "well-known" has its dash at 4 and breaks at 5, into "well-" and "known". The search for an
    // existing offset matters too: a duplicate would make an empty piece, and back() below needs a
    // character.
    for (int j = 1; j <= int(w.size()) - 2; ++j)
      if (isDash(w.at(j)) && std::find(offsets.begin(), offsets.end(), j + 1) == offsets.end()) offsets.push_back(j + 1);
    std::sort(offsets.begin(), offsets.end());
    int at = 0;
    for (int offset : offsets) {
      const QString piece = w.mid(at, offset - at);
      items.push_back({i, piece, measurer.width(piece), false, !isDash(piece.back())});
      at = offset;
    }
    const QString last = w.mid(at);
    items.push_back({i, last, measurer.width(last), true, false});
  }
  return items;
}

// A hyphen already in the text counts like an added one towards the limit on hyphenated lines in a
// row; an em dash does not.
bool endsWithHyphen(const Item& item) { return item.hyphen || item.text.endsWith(u'-'); }

double penaltyOf(const Item& item) {
  if (item.hyphen) return kHyphenPenalty;
  if (!item.wordEnd) return kDashPenalty;
  return 0;
}

// Rounds to the nearest step, so 0.12 becomes 0.10, where raise gives 0.15.
double snap(double v) { return std::round(v / kLetterStep) * kLetterStep; }
// Up to the next step; a value already on one (within rounding) stays.
double raise(double v) { return std::ceil(v / kLetterStep - 1e-9) * kLetterStep; }

struct LineMetrics {
  double fs = 16;
  double sp = 0;
  double hw = 0;
};

// The break positions (item index one past each line's end), or none.
std::optional<std::vector<int>> bestBreaks(const std::vector<Item>& items, const ReaderTypeStyle& style,
                                           const LineMetrics& m, double width) {
  const int n = int(items.size());
  struct Back {
    int start = -1;
    int hyphens = 0;
  };
  // cost[i][h] is the cheapest way found to set the first i items with h hyphenated lines in a row
  // at the end. back holds the start of the last line and the count before it, enough to retrace
  // the choice.
  std::vector<std::array<double, 3>> cost(size_t(n) + 1, {kInfinity, kInfinity, kInfinity});
  std::vector<std::array<Back, 3>> back(size_t(n) + 1);
  cost[0][0] = 0;
  for (int a = 0; a < n; ++a) {
    const double available = width - (a == 0 ? style.indent : 0);
    for (int h = 0; h <= kMostHyphenatedLines; ++h) {
      if (!std::isfinite(cost[size_t(a)][size_t(h)])) continue;
      double sum = 0;
      int spaces = 0;
      int chars = 0;
      for (int b = a; b < n; ++b) {
        const Item& item = items[size_t(b)];
        // A space counts once another word follows it on the line, so the space at a line's end
        // takes no width.
        if (b > a && items[size_t(b) - 1].wordEnd) ++spaces;
        sum += item.width;
        chars += int(item.text.size());
        // The hyphen is added for a break after this item and kept out of sum, since it is not
        // drawn if the line goes on.
        const double natural = sum + m.sp * spaces + (item.hyphen ? m.hw : 0);
        const double stretch =
            kStretchPerSpace * m.sp * spaces + (style.justify ? kStretchPerChar * m.fs * chars : 0);
        const double shrink = style.justify ? kShrinkPerSpace * m.sp * spaces + kShrinkPerChar * m.fs * chars : 0;
        double badness = 0;
        if (b == n - 1 && natural <= available) {
          badness = 0;
        } else if (natural > available) {
          const double excess = natural - available;
          if (excess > shrink) {
            // A line of several pieces that cannot shrink enough ends the search from this start.
            // A single piece wider than the line is accepted at a high cost, so a long word still
            // gets a line.
            if (b > a) break;
            badness = kOverlongBadness;
          } else {
            badness = 100 * std::pow(excess / std::max(shrink, 0.001), 3);
          }
        } else if (style.justify) {
          const double slack = available - natural;
          if (stretch == 0) {
            badness = kRigidBadness;
          } else {
            badness = std::min(100 * std::pow(slack / stretch, 3), kOverlongBadness);
          }
          // The word space left once the letters have stretched fully. With a space of 5, size 20,
          // 40 characters, 7 spaces and slack 72, the letters take 16 and each space becomes 56 /
          // 7 + 5 = 13, past the limit of 8.
          const double space = (slack - kStretchPerChar * m.fs * chars) / std::max(spaces, 1) + m.sp;
          if (space > kLoosestSpace * m.sp) badness = std::pow(space / (kLoosestSpace * m.sp), 2) * 1000000;
        } else {
          badness = (available - natural) / available * kRaggedBadness;
        }
        const bool hyphenated = endsWithHyphen(item);
        const int count = hyphenated ? h + 1 : 0;
        // Skips this break but keeps extending the line, since a later item may end without a
        // hyphen.
        if (count > kMostHyphenatedLines) continue;
        // The added 10 gives even a perfect line a cost of 100, which favours fewer lines.
        double demerits = std::pow(badness + 10, 2) + std::pow(penaltyOf(item), 2);
        if (hyphenated && h > 0) demerits += kDoubleHyphenDemerits;
        const double total = cost[size_t(a)][size_t(h)] + demerits;
        if (total < cost[size_t(b) + 1][size_t(count)]) {
          cost[size_t(b) + 1][size_t(count)] = total;
          back[size_t(b) + 1][size_t(count)] = {a, h};
        }
      }
    }
  }
  int best = 0;
  for (int h = 1; h <= kMostHyphenatedLines; ++h)
    if (cost[size_t(n)][size_t(h)] < cost[size_t(n)][size_t(best)]) best = h;
  // No chain of breaks reaches the end within the hyphen limit; breakParagraph then falls back to
  // one piece per line.
  if (!std::isfinite(cost[size_t(n)][size_t(best)])) return std::nullopt;
  std::vector<int> ends;
  int at = n;
  int h = best;
  while (at > 0) {
    ends.push_back(at);
    const Back& b = back[size_t(at)][size_t(h)];
    at = b.start;
    h = b.hyphens;
  }
  std::reverse(ends.begin(), ends.end());
  return ends;
}

std::vector<TsWord> placeLine(const std::vector<Item>& items, int a, int b, bool first, bool last,
                              TextMeasurer& measurer, const ReaderTypeStyle& style, const LineMetrics& m,
                              double width) {
  const double x0 = first ? style.indent : 0;
  const double available = width - x0;
  struct Record {
    int word;
    QString text;
  };
  std::vector<Record> records;
  // Pieces of one word are joined again before measuring, so a word left whole is measured and
  // drawn as one string.
  for (int i = a; i <= b; ++i) {
    const Item& item = items[size_t(i)];
    if (!records.empty() && records.back().word == item.word) {
      records.back().text += item.text;
    } else {
      records.push_back({item.word, item.text});
    }
  }
  // Added before the widths are taken, so the hyphen gets its width and its share of letter
  // spacing.
  if (items[size_t(b)].hyphen) records.back().text += u'-';
  std::vector<double> widths;
  double sumWidths = 0;
  int chars = 0;
  for (const Record& r : records) {
    widths.push_back(measurer.width(r.text));
    sumWidths += widths.back();
    chars += int(r.text.size());
  }
  const int gaps = int(records.size()) - 1;
  const double natural = sumWidths + m.sp * gaps;
  double e = 0;
  double d = 0;
  // A single word is left as it is, which also keeps gaps above zero for the divisions below. The
  // last line and ragged lines are adjusted only when they are too wide.
  if (records.size() >= 2 && ((style.justify && !last) || natural > available)) {
    const double slack = available - natural;
    const double lo = style.justify ? -kLetterSqueeze * m.fs : 0;
    const double hi = style.justify ? kLetterStretch * m.fs : 0;
    const double most = kLetterStretch * m.fs;
    // Letters take about a third of the slack and the word spaces the rest. At size 20, slack 24
    // over 40 characters gives 0.21, snapped to 0.20; the letters then use 8, and 8 gaps share the
    // other 16, so d is 2.
    e = snap(std::clamp(slack * kLetterShare / std::max(chars, 1), lo, hi));
    const auto wordExtra = [&] { return (available - sumWidths - e * chars - m.sp * gaps) / gaps; };
    d = wordExtra();
    // Word spaces still too wide push more of the slack into the letters, rounded up a step so the
    // gaps come back under the bound unless the letter limit stops them first.
    if (d > kLooseWordExtra * m.sp && slack > 0) {
      e = std::min(most, raise(std::min(most, (slack - kLooseWordExtra * m.sp * gaps) / std::max(chars, 1))));
      d = wordExtra();
    }
    // Keeps squeezed words apart; a line that needs more than this runs past the right edge.
    d = std::max(d, kTightestWordExtra * m.sp);
  }
  std::vector<TsWord> words;
  double x = x0;
  for (size_t r = 0; r < records.size(); ++r) {
    const double w = widths[r] + double(records[r].text.size()) * e;
    words.push_back({records[r].word, records[r].text, x, w, e});
    x += w + m.sp + d;
  }
  return words;
}

}  // namespace

std::vector<std::vector<TsWord>> breakParagraph(const ReaderText& text, int paragraph, TextMeasurer& measurer,
                                                const ReaderTypeStyle& style, double width) {
  const std::vector<Item> items = itemsOf(text, paragraph, measurer, style);
  if (items.empty()) return {};
  const LineMetrics m{style.bodyStyle.fontSize(), measurer.space(), measurer.width(QStringLiteral("-"))};
  const std::optional<std::vector<int>> ends = bestBreaks(items, style, m, width);
  std::vector<std::vector<TsWord>> lines;
  if (!ends) {
    // Each piece stands at x 0 with its measured width, without indent or letter spacing.
    for (const Item& item : items) lines.push_back({TsWord{item.word, item.text, 0, item.width, 0}});
    return lines;
  }
  int start = 0;
  for (size_t i = 0; i < ends->size(); ++i) {
    const int end = (*ends)[i];
    lines.push_back(placeLine(items, start, end - 1, start == 0, end == int(items.size()), measurer, style, m, width));
    start = end;
  }
  return lines;
}

std::vector<TsLine> typesetBlock(const ReaderText& text, const std::optional<QString>& heading,
                                 TextMeasurer& measurer, const ReaderTypeStyle& style, double width) {
  std::vector<TsLine> lines;
  double y = 0;
  if (heading && !heading->trimmed().isEmpty()) {
    lines.push_back(TsLine{{}, 0, 2 * style.lineHeight, -1, 0, heading->trimmed()});
    y = 2 * style.lineHeight;
  }
  for (int i = 0; i < text.paragraphCount(); ++i) {
    const double gap = i == 0 ? 0 : style.paragraphGap;
    y += gap;
    std::vector<std::vector<TsWord>> broken = breakParagraph(text, i, measurer, style, width);
    for (size_t j = 0; j < broken.size(); ++j) {
      lines.push_back(TsLine{std::move(broken[j]), y, style.lineHeight, i, j == 0 ? gap : 0, std::nullopt});
      y += style.lineHeight;
    }
  }
  return lines;
}

std::vector<TsPage> paginate(const std::vector<TsLine>& lines, double height) {
  const double limit = height + kPageSlack;
  const int count = int(lines.size());
  const auto paragraphOf = [&](int i) { return lines[size_t(i)].paragraph; };
  std::vector<TsPage> pages;
  int a = 0;
  while (a < count) {
    // The first line is taken without a check, so each page makes progress even when the line is
    // taller than the page. Its gap is left out because the page drops it below.
    double total = lines[size_t(a)].height;
    int e = a + 1;
    while (e < count && total + lines[size_t(e)].gapBefore + lines[size_t(e)].height <= limit) {
      total += lines[size_t(e)].gapBefore + lines[size_t(e)].height;
      ++e;
    }
    if (e < count) {
      // Line e would open the next page as the last line of a paragraph begun here, so one more
      // line moves over with it.
      const bool widow = (e == count - 1 || paragraphOf(e + 1) != paragraphOf(e)) && paragraphOf(e - 1) == paragraphOf(e);
      if (a < e - 1 && widow) --e;
      // Runs after the widow step because that step can strand a first line. If two lines of a
      // three-line paragraph fit at the foot, the widow step moves the second and this one the
      // first, so the whole paragraph starts the next page. Each step leaves the page at least one
      // line.
      const bool orphan = (e - 1 == 0 || paragraphOf(e - 2) != paragraphOf(e - 1)) && paragraphOf(e) == paragraphOf(e - 1);
      if (a < e - 1 && orphan) --e;
      // A heading left at the foot by the steps above moves on to join its text.
      if (a < e - 1 && lines[size_t(e) - 1].heading) --e;
    }
    TsPage page;
    for (int i = a; i < e; ++i) {
      TsLine line = lines[size_t(i)];
      // Tops restart at 0 on each page. The first line keeps its gapBefore value, but it no longer
      // shifts anything.
      line.top = page.lines.empty() ? 0 : page.lines.back().top + page.lines.back().height + line.gapBefore;
      page.lines.push_back(std::move(line));
    }
    pages.push_back(std::move(page));
    a = e;
  }
  return pages;
}

}  // namespace vn::reader

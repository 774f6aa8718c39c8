// The reader's own typesetter: a chapter's text broken into lines by a
// total-fit line breaker with hyphenation, letter spacing and word spacing,
// and lines cut into pages with widow, orphan and heading rules. Every word
// gets a known rectangle, which the highlight, the page art and hit testing
// use. Main thread only; no input makes it fail.
#pragma once

#include "desktop/features/reading/typeset/reader_text.h"
#include "desktop/features/reading/typeset/reader_typography.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace vn::kit {
class TextMeasurer;
}

namespace vn::reader {

// A word, or a piece of one, as drawn on a line.
struct TsWord {
  int word = 0;        // index in the reader text (pieces of one word share it)
  QString text;        // with the hyphen added at a break inside the word
  double x = 0;        // from the text block's left edge
  double width = 0;    // measured width plus letterSpacing per character
  double letterSpacing = 0;
  bool operator==(const TsWord&) const = default;
};

struct TsLine {
  std::vector<TsWord> words;  // empty for the heading line
  double top = 0;             // from the block's top; from the page's after paginate
  double height = 0;
  int paragraph = -1;         // -1 for the heading line
  double gapBefore = 0;
  std::optional<QString> heading;
  bool operator==(const TsLine&) const = default;

  // The index of the line's first or last word; -1 without words (a heading).
  int firstWord() const { return words.empty() ? -1 : words.front().word; }
  int lastWord() const { return words.empty() ? -1 : words.back().word; }
};

struct TsPage {
  std::vector<TsLine> lines;
  bool operator==(const TsPage&) const = default;

  // The first word of the first line with words, -1 without any.
  int firstWord() const {
    for (const TsLine& l : lines)
      if (!l.words.empty()) return l.firstWord();
    return -1;
  }
  // The last word of the last line with words, -1 without any.
  int lastWord() const {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
      if (!it->words.empty()) return it->lastWord();
    return -1;
  }
  bool containsWord(int word) const {
    const int first = firstWord();
    return first >= 0 && first <= word && word <= lastWord();
  }
};

// Cached one-line widths in one style, for one layout pass.
class TextMeasurer {
 public:
  // Measures with the kit's QTextLayout measure in the style's font, unscaled.
  explicit TextMeasurer(const ReaderFontStyle& style);
  // Measures with `measure` (tests give fixed widths); `fontSize` is the unit of letter spacing.
  TextMeasurer(std::unique_ptr<kit::TextMeasurer> measure, double fontSize);
  ~TextMeasurer();
  TextMeasurer(const TextMeasurer&) = delete;
  TextMeasurer& operator=(const TextMeasurer&) = delete;

  double width(const QString& text);
  // The width of one word space: width("n n") - 2 × width("n").
  double space();
  double fontSize() const { return fontSize_; }

 private:
  std::unique_ptr<kit::TextMeasurer> measure_;
  double fontSize_;
  // Hashed: a layout looks every word of its chapter up.
  QHash<QString, double> cache_;
  std::optional<double> space_;
};

// The block's lines with tops relative to the block; a heading that is not
// blank becomes a first line twice the line height.
std::vector<TsLine> typesetBlock(const ReaderText& text, const std::optional<QString>& heading,
                                 TextMeasurer& measurer, const ReaderTypeStyle& style, double width);
// Pages of at most `height` (a page shorter than one line still takes one).
std::vector<TsPage> paginate(const std::vector<TsLine>& lines, double height);

// One paragraph's lines, each a list of words (used by typesetBlock).
std::vector<std::vector<TsWord>> breakParagraph(const ReaderText& text, int paragraph, TextMeasurer& measurer,
                                                const ReaderTypeStyle& style, double width);

}  // namespace vn::reader

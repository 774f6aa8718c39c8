// The karaoke layers: the spoken word's wash or pencil stroke and the spoken
// sentence's tint under the text, the veil over the unread words, and the
// geometry both reader views share (word rectangles, sentence range, the
// word under a point).
#pragma once

#include "desktop/features/reading/state/reader_view.h"
#include "desktop/features/reading/typeset/page_geometry.h"
#include "desktop/features/reading/typeset/reader_text.h"
#include "desktop/features/reading/typeset/reader_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

#include <optional>
#include <utility>
#include <vector>

namespace vn::reader {

// The rectangles of `word` in the blocks, one per occurrence, `lineHeight` high.
std::vector<QRectF> wordRects(const std::vector<PlacedBlock>& blocks, int word, double lineHeight);
// The first and last word (inclusive) of the sentence holding `word`, inside its paragraph.
std::pair<int, int> sentenceRange(const ReaderText& text, int word);
// The word under `point`, with a 3 px overhang on either side of each word.
std::optional<int> wordAtPoint(const std::vector<PlacedBlock>& blocks, QPointF point);

// The ink at 0.07, or 0.12 on dark paper (relative luminance below 0.2).
QColor sentenceColor(const ReaderPalette& palette);
// The paper's alpha that brings unread ink to the unread colour's luminance, at most 0.8.
double veilAlpha(const ReaderPalette& palette);
// The veil applies: dimming is on and the palette marks words with a wash.
bool veils(const ReaderMarks& marks, const ReaderPalette& palette);

// Drawn under the text: the sentence tint, then the word's wash or pencil stroke.
struct KaraokeUnderPainter {
  std::vector<PlacedBlock> blocks;
  int word = -1;
  ReaderPalette palette = ReaderPalette::of(ReaderTheme::dark);
  double lineHeight = 0;
  double fontSize = 16;
  ReaderMarks marks;
  const ReaderText* text = nullptr;

  void paint(QPainter& p) const;
};

// Drawn over the text: the paper-coloured veil over the words not yet spoken.
struct KaraokeOverPainter {
  std::vector<PlacedBlock> blocks;
  int word = -1;
  ReaderPalette palette = ReaderPalette::of(ReaderTheme::dark);
  ReaderMarks marks;

  void paint(QPainter& p) const;
};

// The pencil stroke's path for one rectangle, from the word's fixed seed (for checks).
struct PencilStroke {
  QPainterPath path;
  double width = 0;
};
std::vector<PencilStroke> pencilStrokes(const std::vector<QRectF>& rects, int word, double fontSize);

}  // namespace vn::reader

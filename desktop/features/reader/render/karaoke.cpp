// The karaoke painters and the shared geometry.
#include "desktop/features/reader/render/karaoke.h"

#include "desktop/features/reading/typeset/paragraphs.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <random>

namespace vn::reader {

namespace {

// Finds where words and sentences sit on laid-out pages and paints the read-along marks around
// them. Both painters work from the placed blocks and the current word number and keep nothing
// between calls. The under painter has to run before the text is drawn and the over painter after
// it: the tint, wash and pencil would otherwise cover the glyphs, and the veil would not dim them.
// A negative word number paints nothing in either.
constexpr double kOverhang = 3;
constexpr double kWashRadius = 4;
constexpr double kWashAbove = 0.72;  // of the font size
constexpr double kWashBelow = 0.62;
constexpr double kTintRadius = 4;
constexpr double kTintOutdent = 4;
constexpr double kTintAbove = 0.78;
constexpr double kTintBelow = 0.68;
constexpr double kLightTint = 0.07;
constexpr double kDarkTint = 0.12;
constexpr double kDarkPaper = 0.2;
constexpr double kMostVeil = 0.8;
constexpr double kPencilDrop = 0.5;  // of the font size, below the centre
constexpr double kPencilReach = 1.5;
constexpr double kPencilAlpha = 0.82;
constexpr double kPencilFaintAlpha = 0.35;
constexpr double kPencilFaintWidth = 0.7;

QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(float(alpha));
  return c;
}

}  // namespace

std::vector<QRectF> wordRects(const std::vector<PlacedBlock>& blocks, int word, double lineHeight) {
  std::vector<QRectF> out;
  for (const PlacedBlock& b : blocks) {
    if (!b.page.containsWord(word)) continue;
    for (const TsLine& line : b.page.lines) {
      if (line.words.empty() || line.firstWord() > word || line.lastWord() < word) continue;
      // The scan goes on after a match, so a word number held by several entries, on one line or
      // on several, yields a rectangle for each.
      for (const TsWord& w : line.words)
        if (w.word == word) out.emplace_back(b.origin.x() + w.x, b.origin.y() + line.top, w.width, lineHeight);
    }
  }
  return out;
}

// Takes the last paragraph that starts at or before the word, which needs the starts in ascending
// order, then widens both ways until a sentence end or the paragraph's edge. If words 4 and 9 end
// sentences, word 7 gives {5, 9}. The word must be a valid index; the under painter checks that
// before it calls.
std::pair<int, int> sentenceRange(const ReaderText& text, int word) {
  int s = 0;
  int e = text.wordCount();
  for (int i = 0; i < text.paragraphCount(); ++i) {
    if (text.paragraphStarts[size_t(i)] > word) break;
    s = text.paragraphStarts[size_t(i)];
    e = text.paragraphEnd(i);
  }
  int f = word;
  while (f > s && !endsSentence(text.words[f - 1])) --f;
  int l = word;
  while (l < e - 1 && !endsSentence(text.words[l])) ++l;
  return {f, l};
}

std::optional<int> wordAtPoint(const std::vector<PlacedBlock>& blocks, QPointF point) {
  for (const PlacedBlock& b : blocks) {
    const QPointF at = point - b.origin;
    for (const TsLine& line : b.page.lines) {
      // The lower bound is inside and the upper one outside, so a point on the border of two
      // touching lines belongs to the lower one.
      if (at.y() < line.top || at.y() >= line.top + line.height) continue;
      for (const TsWord& w : line.words)
        if (at.x() >= w.x - kOverhang && at.x() <= w.x + w.width + kOverhang) return w.word;
    }
  }
  return std::nullopt;
}

QColor sentenceColor(const ReaderPalette& palette) {
  return withAlpha(palette.ink, relativeLuminance(palette.paper) >= kDarkPaper ? kLightTint : kDarkTint);
}

double veilAlpha(const ReaderPalette& palette) {
  const double lp = relativeLuminance(palette.paper);
  const double li = relativeLuminance(palette.ink);
  const double lm = relativeLuminance(palette.inkUnread);
  // Paper and ink of equal luminance would divide by zero below, and no veil could change the
  // contrast anyway.
  if (std::abs(lp - li) < 0.000001) return 0;
  // With paper 1.0, ink 0.0 and unread colour 0.3 the alpha is 0.3. On a dark palette both
  // differences are negative, so paper 0.0, ink 0.8 and unread 0.2 still give 0.75.
  return std::clamp((lm - li) / (lp - li), 0.0, kMostVeil);
}

bool veils(const ReaderMarks& marks, const ReaderPalette& palette) {
  return marks.dimUnread && palette.highlightStyle == ReaderHighlight::wash;
}

std::vector<PencilStroke> pencilStrokes(const std::vector<QRectF>& rects, int word, double fontSize) {
  // Seeding from the word number makes the wobble the same on each repaint; a free-running
  // generator would make the stroke jitter from frame to frame.
  std::mt19937 random(std::uint32_t(word) * 7919u + 17u);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<PencilStroke> out;
  for (const QRectF& r : rects) {
    const double r1 = unit(random);
    const double r2 = unit(random);
    const double r3 = unit(random);
    const double y0 = r.center().y() + kPencilDrop * fontSize;
    const double left = r.left() - kPencilReach;
    const double right = r.right() + kPencilReach;
    QPainterPath path(QPointF(left, y0 + (r1 - 0.5) * 0.8));
    path.quadTo(QPointF((left + right) / 2, y0 + (r2 - 0.5) * 1.6), QPointF(right, y0 + (r3 - 0.5) * 0.8));
    // Small text keeps a visible line: size 16 gives 1.2 and is raised to 1.3, size 20 gives 1.5.
    out.push_back({path, std::max(1.3, 0.075 * fontSize)});
  }
  return out;
}

void KaraokeUnderPainter::paint(QPainter& p) const {
  if (word < 0) return;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const double F = fontSize;
  if (marks.sentence && text && word < text->wordCount()) {
    const auto [f, l] = sentenceRange(*text, word);
    p.setBrush(sentenceColor(palette));
    for (const PlacedBlock& b : blocks) {
      for (const TsLine& line : b.page.lines) {
        if (line.words.empty() || line.lastWord() < f || line.firstWord() > l) continue;
        const TsWord* first = nullptr;
        const TsWord* last = nullptr;
        for (const TsWord& w : line.words) {
          if (w.word < f || w.word > l) continue;
          if (!first) first = &w;
          last = &w;
        }
        if (!first) continue;
        // The tint is centred in the same lineHeight box that wordRects uses, so it stays
        // concentric with the word's wash.
        const double cy = b.origin.y() + line.top + lineHeight / 2;
        const QRectF tint(QPointF(b.origin.x() + first->x - kTintOutdent, cy - kTintAbove * F),
                          QPointF(b.origin.x() + last->x + last->width + kTintOutdent, cy + kTintBelow * F));
        p.drawRoundedRect(tint, kTintRadius, kTintRadius);
      }
    }
  }
  if (marks.word) {
    const std::vector<QRectF> rects = wordRects(blocks, word, lineHeight);
    if (palette.highlightStyle == ReaderHighlight::pencil) {
      for (const PencilStroke& s : pencilStrokes(rects, word, F)) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(withAlpha(palette.highlight, kPencilAlpha), s.width, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(s.path);
        p.setPen(QPen(withAlpha(palette.highlight, kPencilFaintAlpha), kPencilFaintWidth, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(s.path.translated(0.4, 0.5));
      }
    } else {
      p.setBrush(palette.highlight);
      for (const QRectF& r : rects) {
        const double cy = r.center().y();
        p.drawRoundedRect(QRectF(QPointF(r.left() - kOverhang, cy - kWashAbove * F),
                                 QPointF(r.right() + kOverhang, cy + kWashBelow * F)),
                          kWashRadius, kWashRadius);
      }
    }
  }
  p.restore();
}

void KaraokeOverPainter::paint(QPainter& p) const {
  if (!veils(marks, palette) || word < 0) return;
  const QColor veil = withAlpha(palette.paper, veilAlpha(palette));
  for (const PlacedBlock& b : blocks) {
    for (const TsLine& line : b.page.lines) {
      // Lines already spoken to the end are skipped, so the search below finds a later word and
      // `first` can be used unchecked.
      if (line.words.empty() || line.lastWord() <= word) continue;
      const TsWord* first = nullptr;
      for (const TsWord& w : line.words)
        if (w.word > word) {
          first = &w;
          break;
        }
      const TsWord& last = line.words.back();
      // One rectangle runs from the first unread word to the end of the line. Separate translucent
      // rectangles for the words would add up where they overlap and leave stripes in the gaps.
      p.fillRect(QRectF(QPointF(b.origin.x() + first->x - 1, b.origin.y() + line.top),
                        QPointF(b.origin.x() + last.x + last.width + 2, b.origin.y() + line.top + line.height)),
                 veil);
    }
  }
}

}  // namespace vn::reader

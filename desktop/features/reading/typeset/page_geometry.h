// The geometry of a one- or two-page spread (paper and text rectangles inside
// margins), and the record that places a typeset page at a point of a view.
#pragma once

#include "desktop/features/reading/typeset/reader_theme.h"
#include "desktop/features/reading/typeset/typesetter.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <vector>

namespace vn::reader {

struct PageFrame {
  QRectF paper;
  QRectF text;
  PageSide side = PageSide::single;
  bool operator==(const PageFrame&) const = default;
};

// The outer margin around the book, full screen and otherwise.
inline constexpr double kImmersiveBookMargin = 14;
inline constexpr double kBookMargin = 24;

struct BookGeometry {
  std::vector<PageFrame> frames;  // left page first
  QSizeF textSize;                // every frame's text rectangle has this size
  int lineHeight = 0;
  bool operator==(const BookGeometry&) const = default;

  int linesPerPage() const { return lineHeight > 0 ? int(std::lround(textSize.height() / lineHeight)) : 0; }

  // `available` in logical pixels; the line height is round(fontSize × factor);
  // at least three lines fit a page, even when they run into the bottom margin.
  static BookGeometry compute(QSizeF available, bool twoPages, double fontSize, double lineHeightFactor,
                              double margin);
};

// A typeset page and the origin of its text box in the view.
struct PlacedBlock {
  TsPage page;
  QPointF origin;
  bool operator==(const PlacedBlock&) const = default;
};

}  // namespace vn::reader

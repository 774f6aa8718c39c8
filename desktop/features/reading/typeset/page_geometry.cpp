// Spread geometry.
#include "desktop/features/reading/typeset/page_geometry.h"

#include <algorithm>
#include <cmath>

namespace vn::reader {

namespace {

// Fits one or two sheets of paper into a view and cuts a text box from each. Height comes first,
// since page width and the vertical margins are derived from it; the rounded line height then
// decides how many whole lines fit. The result is centred in the view, with the two pages of a
// spread sharing an edge.
constexpr double kShortestPage = 200;
constexpr double kPageAspect = 0.7;        // widest page of a spread, of its height
constexpr double kSinglePageAspect = 0.72;
constexpr double kSinglePageWidth = 540;
constexpr double kNarrowestPage = 200;
constexpr double kWidestPage = 760;
constexpr double kTopMargin = 0.075;
constexpr double kLeastTopMargin = 26;
constexpr double kBottomMargin = 0.115;
constexpr double kLeastBottomMargin = 34;
constexpr double kInnerMargin = 0.08;
constexpr double kOuterMargin = 0.12;
constexpr int kFewestLines = 3;

}  // namespace

BookGeometry BookGeometry::compute(QSizeF available, bool twoPages, double fontSize, double lineHeightFactor,
                                   double margin) {
  const double W = available.width();
  const double H = available.height();
  const double h = std::max(H - 2 * margin, kShortestPage);
  // A spread page takes half the width up to 0.7 of its height: 1200 by 900 with margin 24 gives
  // height 852 and width 576. A single page prefers the larger of 0.72 of its height and 540,
  // limited by the view and then held between 200 and 760.
  const double w = twoPages ? std::min((W - 2 * margin) / 2, kPageAspect * h)
                            : std::clamp(std::min(W - 2 * margin, std::max(kSinglePageAspect * h, kSinglePageWidth)),
                                         kNarrowestPage, kWidestPage);
  const int L = int(std::lround(fontSize * lineHeightFactor));
  const double top = std::max(kTopMargin * h, kLeastTopMargin);
  const double bottom = std::max(kBottomMargin * h, kLeastBottomMargin);
  // A zero line height must skip the division. At height 852 and line height 29, about 690 remain
  // between the margins, so 23 lines fit and the text box is 667 high; the remainder stays below
  // the text.
  const int lines = L > 0 ? std::max(int(std::floor((h - top - bottom) / L)), kFewestLines) : kFewestLines;
  const double textHeight = double(lines) * L;
  const double y0 = (H - h) / 2;
  BookGeometry g;
  g.lineHeight = L;
  if (twoPages) {
    const double x0 = (W - 2 * w) / 2;
    g.frames.push_back({QRectF(x0, y0, w, h),
                        QRectF(QPointF(x0 + kOuterMargin * w, y0 + top), QPointF(x0 + w - kInnerMargin * w, y0 + top + textHeight)),
                        PageSide::left});
    // The right page mirrors the left, with the narrow margins meeting at the spine. Both text
    // boxes are 0.8 of the page width, so the first can stand for both in textSize.
    const double x1 = x0 + w;
    g.frames.push_back({QRectF(x1, y0, w, h),
                        QRectF(QPointF(x1 + kInnerMargin * w, y0 + top), QPointF(x1 + w - kOuterMargin * w, y0 + top + textHeight)),
                        PageSide::right});
  } else {
    const double x0 = (W - w) / 2;
    g.frames.push_back({QRectF(x0, y0, w, h),
                        QRectF(QPointF(x0 + kOuterMargin * w, y0 + top), QPointF(x0 + (1 - kOuterMargin) * w, y0 + top + textHeight)),
                        PageSide::single});
  }
  g.textSize = g.frames.front().text.size();
  return g;
}

}  // namespace vn::reader

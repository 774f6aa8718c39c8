// A running turn.
#include "desktop/features/reader/curl/curl_run.h"

#include <algorithm>

namespace vn::reader {

// Starts a turn at rest: a forward one with the drag point on the corner, a backward one with it
// on the mirrored corner, so the sheet begins turned over. progressOf measures only horizontal
// travel between those two ends.
CurlRun::CurlRun(CurlImages images, QRectF sheet, QPointF corner, int view, bool forward, double radius)
    : images_(std::move(images)),
      geometry_(CurlGeometry(corner, forward ? corner : curlMirror(sheet, corner), sheet, radius)),
      sheet_(sheet),
      corner_(corner),
      view_(view),
      forward_(forward) {}

double CurlRun::progressOf(QPointF point) const {
  const double span = corner_.x() - mirror().x();
  if (span == 0) return 0;
  return std::clamp((corner_.x() - point.x()) / span, 0.0, 1.0);
}

void CurlRun::dispose() {
  images_ = CurlImages{};
  disposed_ = true;
}

}  // namespace vn::reader

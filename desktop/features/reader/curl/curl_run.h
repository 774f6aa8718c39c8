// One page turn in progress: the images it was started with, the geometry of
// its current frame (replaced at every tick or pointer move), the sheet and
// its lifted corner, the spread it turns forward from, and whether the
// pointer drives it.
#pragma once

#include "desktop/features/reader/curl/curl_geometry.h"
#include "desktop/features/reader/curl/page_curl_painter.h"
#include "desktop/features/reading/state/reader_value.h"

namespace vn::reader {

class CurlRun {
 public:
  CurlRun(CurlImages images, QRectF sheet, QPointF corner, int view, bool forward, double radius);

  const CurlImages& images() const { return images_; }
  ReaderValue<CurlGeometry>& geometry() { return geometry_; }
  const CurlGeometry& currentGeometry() const { return geometry_.value(); }
  const QRectF& sheet() const { return sheet_; }
  QPointF corner() const { return corner_; }
  int view() const { return view_; }
  bool forward() const { return forward_; }
  bool dragging() const { return dragging_; }
  void setDragging(bool dragging) { dragging_ = dragging; }

  QPointF mirror() const { return curlMirror(sheet_, corner_); }
  // How far the sheet has turned with its corner at `point`: 0 flat, 1 over.
  double progressOf(QPointF point) const;
  // Releases the images; the run draws nothing afterwards.
  void dispose();
  bool disposed() const { return disposed_; }

 private:
  CurlImages images_;
  ReaderValue<CurlGeometry> geometry_;
  QRectF sheet_;
  QPointF corner_;
  int view_;
  bool forward_;
  bool dragging_ = false;
  bool disposed_ = false;
};

}  // namespace vn::reader

// The turning sheet: the images a turn was started with (the pages under the
// sheet, its front and its back) and the painter that draws them through the
// curl meshes with the shadow on the revealed page and the shade at the fold.
#pragma once

#include "desktop/features/reader/curl/curl_geometry.h"

#include <QImage>
#include <QPainter>
#include <QRectF>

#include <vector>

namespace vn::reader {

struct CurlImage {
  QImage image;
  QRectF rect;
};

struct CurlImages {
  std::vector<CurlImage> under;
  QImage front;
  QImage back;
  // The back is the next left page (two pages), drawn mirrored; else the
  // front page seen through the paper.
  bool mirrorBack = false;
  double pixelRatio = 1;
};

// The shadow the curl casts on the revealed page and the shade over the
// flat sheet before the fold.
inline constexpr quint32 kCurlShadow = 0x47000000;
inline constexpr quint32 kFoldShade = 0x2E000000;
inline constexpr double kFoldShadeReach = 26;

struct PageCurlPainter {
  const CurlImages* images = nullptr;
  CurlGeometry geometry;

  void paint(QPainter& p) const;
};

}  // namespace vn::reader

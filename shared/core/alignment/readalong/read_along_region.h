// ReadAlongRegion: one timed segment of an alignment run, as the run's
// checkpoint keeps it: where it lies on the book timeline, the spoken words
// timed in it, and whether it is a gap (no words).
#pragma once

#include "shared/core/ebook/spoken_text.h"

#include <QtGlobal>

#include <vector>

namespace vn::readalong {

struct ReadAlongRegion {
  qint64 source = 0;  // index of its audio source
  qint64 startMs = 0;
  qint64 endMs = 0;
  std::vector<ebook::EbookWordMap> words;
  bool gap = true;
  bool operator==(const ReadAlongRegion&) const = default;
};

}  // namespace vn::readalong

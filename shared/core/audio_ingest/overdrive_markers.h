// The chapter list that OverDrive MP3 audiobooks keep as a small XML text in
// an ID3 tag ("OverDrive MediaMarkers"), read by a tolerant pattern matcher:
// no well-formed document is needed, and every element but Marker, Time and
// Name is ignored.
#pragma once

#include <QString>

#include <QtGlobal>
#include <vector>

namespace vn::audioingest {

struct OverDriveMarker {
  QString name;  // display name, possibly empty
  qint64 startMs = 0;

  bool operator==(const OverDriveMarker&) const = default;
};

// The markers sorted by start, no two with the same start (the first in the
// text wins). A marker without a readable time empties the whole list. Never
// throws.
std::vector<OverDriveMarker> parseOverDriveMarkers(const QString& text);

}  // namespace vn::audioingest

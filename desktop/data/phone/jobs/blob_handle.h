// A file a phone may fetch by its SHA-256: a kept result copy, or a file of
// a desktop book offered to the library pull. The phone API checks that the
// file is still a regular file of `size` bytes before it streams it.
#pragma once

#include <QString>

namespace vn::phoneengine {

struct BlobHandle {
  QString file;
  qint64 size = 0;
  QString contentType = QStringLiteral("application/json");
  bool operator==(const BlobHandle&) const = default;
};

}  // namespace vn::phoneengine

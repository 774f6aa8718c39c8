// The last component of a stored path: what the path columns keep.
#pragma once

#include <QString>

namespace vn::db {

// "/music/book/01.mp3" -> "01.mp3"; a bare name comes back unchanged, and
// trailing separators are ignored. Only "/" separates on this platform.
QString lastPathComponent(const QString& path);

}  // namespace vn::db

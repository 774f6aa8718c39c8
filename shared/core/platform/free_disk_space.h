// The free space of a volume as the calling user may use it.
#pragma once

#include <QString>

#include <optional>

namespace vn::platform {

// The bytes available to the calling user on the volume that holds `path`
// (statvfs: available blocks × fragment size), or none when it cannot be
// learned. Never fails.
std::optional<qint64> freeDiskBytes(const QString& path);

}  // namespace vn::platform

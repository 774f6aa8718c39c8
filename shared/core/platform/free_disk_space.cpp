// Free space through statvfs.
#include "shared/core/platform/free_disk_space.h"

#include <QFile>

#include <limits>
#include <sys/statvfs.h>

namespace vn::platform {

// Asks statvfs about the volume holding a path and turns its block figures into a byte count.
std::optional<qint64> freeDiskBytes(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  struct statvfs volume {};
  if (::statvfs(QFile::encodeName(path).constData(), &volume) != 0) return std::nullopt;
  const unsigned long long blocks = volume.f_bavail;
  const unsigned long long size = volume.f_frsize ? volume.f_frsize : volume.f_bsize;
  constexpr auto kMax = static_cast<unsigned long long>(std::numeric_limits<qint64>::max());
  // Dividing first keeps the product from wrapping: with 4096-byte blocks, a count above
  // 2251799813685247 answers the qint64 maximum.
  if (size != 0 && blocks > kMax / size) return std::numeric_limits<qint64>::max();
  return static_cast<qint64>(blocks * size);
}

}  // namespace vn::platform

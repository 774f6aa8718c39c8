// The operating system's facts about files: attribute bits, free space and
// the kind of drive a path lies on. The Linux layer answers free space by
// statvfs and the drive kind from the mount table; it has no attribute bits
// (no online-only cloud files), so `attributes` is always none.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace vn::libraryimport {

enum class DriveKind { fixed, removable, network, optical, ramDisk, unknown };

// The Windows attribute bits that mark a file as living only in the cloud:
// offline, recall on open and recall on data access.
inline constexpr std::uint32_t kOnlineOnlyAttributeMask = 0x441000;
bool isOnlineOnly(std::optional<std::uint32_t> attributes);

class OsFileInfo {
 public:
  virtual ~OsFileInfo() = default;
  // The file's Windows attribute bits, none when they cannot be read.
  virtual std::optional<std::uint32_t> attributes(const QString& path) const = 0;
  // The free bytes of the volume holding `path`, or none when it cannot be
  // told (for example when the path does not exist).
  virtual std::optional<qint64> freeBytes(const QString& path) const = 0;
  virtual DriveKind driveKind(const QString& path) const = 0;
};

// Knows no attributes and no free space; every drive is fixed.
class NoOsFileInfo : public OsFileInfo {
 public:
  std::optional<std::uint32_t> attributes(const QString&) const override { return std::nullopt; }
  std::optional<qint64> freeBytes(const QString&) const override { return std::nullopt; }
  DriveKind driveKind(const QString&) const override { return DriveKind::fixed; }
};

// statvfs on the path itself, the drive kind from /proc/self/mountinfo.
class PosixFileInfo : public OsFileInfo {
 public:
  std::optional<std::uint32_t> attributes(const QString&) const override { return std::nullopt; }
  std::optional<qint64> freeBytes(const QString& path) const override;
  DriveKind driveKind(const QString& path) const override;
};

// The drive kind of an absolute, resolved path by a mount table in the
// /proc/self/mountinfo format. `removableDevice` tells whether a block device
// ("sdb1", "mmcblk0p1") can be removed.
DriveKind driveKindFromMountInfo(const QString& mountInfo, const QString& path,
                                 bool (*removableDevice)(const QString& device));
// The kernel's answer for a block device and, for a partition, its disk.
bool isRemovableBlockDevice(const QString& device);

// The file information of this system, or `NoOsFileInfo` when it cannot be made.
std::shared_ptr<OsFileInfo> createOsFileInfo();
// One shared instance of `createOsFileInfo`.
std::shared_ptr<OsFileInfo> systemFileInfo();

}  // namespace vn::libraryimport

// The operating system's facts about files.
#include "shared/features/library_import/os_file_info.h"

#include "shared/features/library_import/volume_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include <sys/statvfs.h>

namespace vn::libraryimport {

namespace {

// Undoes the octal escapes of mountinfo fields ("\040" for a blank).
QString unescapeMountField(const QString& field) {
  // Copies the field and turns a backslash with three octal digits into one character: in
  // "/mnt/My\040Disk" the digits 040 are 32, a blank. The loop's own step passes the backslash and
  // i += 3 the digits. A backslash without a valid number after it is copied unchanged.
  QString out;
  out.reserve(field.size());
  for (qsizetype i = 0; i < field.size(); ++i) {
    if (field[i] == QLatin1Char('\\') && i + 3 < field.size()) {
      bool ok = false;
      const int code = field.mid(i + 1, 3).toInt(&ok, 8);
      if (ok) {
        out += QChar(code);
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

// The added slash keeps "/mnt/a" from covering "/mnt/ab". The root needs its own case because
// adding a slash to it would give "//".
bool mountCovers(const QString& mountPoint, const QString& path) {
  if (mountPoint == QLatin1String("/")) return path.startsWith(QLatin1Char('/'));
  return path == mountPoint || path.startsWith(mountPoint + QLatin1Char('/'));
}

// The file system type decides first, and the device is asked about only when the type settles
// nothing. Whatever is not recognised counts as fixed.
DriveKind kindOfType(const QString& type, const QString& source, bool (*removableDevice)(const QString&)) {
  static const QSet<QString> kNetwork{"nfs",  "nfs4",  "cifs", "smb3",          "smbfs", "fuse.sshfs", "sshfs",
                                      "9p",   "afs",   "ceph", "glusterfs",     "davfs", "fuse.glusterfs"};
  static const QSet<QString> kOptical{"iso9660", "udf"};
  static const QSet<QString> kRam{"tmpfs", "ramfs"};
  if (kNetwork.contains(type)) return DriveKind::network;
  if (kOptical.contains(type)) return DriveKind::optical;
  if (kRam.contains(type)) return DriveKind::ramDisk;
  // Drops the five characters of "/dev/", so "/dev/sdb1" is asked about as "sdb1". Without a
  // callback the test is skipped.
  if (source.startsWith(QLatin1String("/dev/")) && removableDevice != nullptr &&
      removableDevice(source.mid(5))) {
    return DriveKind::removable;
  }
  return DriveKind::fixed;
}

// The nearest existing entry of a path, resolved through links.
QString resolvedNearest(const QString& path) {
  // Climbs to the parent until something exists, so a folder yet to be created is judged by the
  // place it would be in: "/media/usb/new/book" becomes "/media/usb" when only that exists. Links
  // are resolved because mount points are compared as text. The loop ends at the root, or after
  // 256 steps.
  QString current = QFileInfo(path).absoluteFilePath();
  for (int i = 0; i < 256; ++i) {
    if (QFileInfo::exists(current)) {
      const QString canonical = QFileInfo(current).canonicalFilePath();
      return canonical.isEmpty() ? current : canonical;
    }
    const QString parent = platformParentOf(current);
    if (parent == current) break;
    current = parent;
  }
  return current;
}

}  // namespace

// Unknown attributes count as not online-only; one bit of the mask is enough.
bool isOnlineOnly(std::optional<std::uint32_t> attributes) {
  return attributes && (*attributes & kOnlineOnlyAttributeMask) != 0;
}

std::optional<qint64> PosixFileInfo::freeBytes(const QString& path) const {
  // The struct keyword is needed because the function statvfs hides the type of the same name.
  struct statvfs facts {};
  if (path.isEmpty() || statvfs(QFile::encodeName(path).constData(), &facts) != 0) return std::nullopt;
  // f_bavail counts the blocks open to unprivileged users, in units of f_frsize: 1000 blocks of
  // 4096 bytes give 4096000.
  return qint64(facts.f_bavail) * qint64(facts.f_frsize);
}

DriveKind PosixFileInfo::driveKind(const QString& path) const {
  // Comes before the slash test, which would answer unknown for a path that begins with
  // backslashes.
  if (isUncPath(path)) return DriveKind::network;
  if (!path.startsWith(QLatin1Char('/'))) return DriveKind::unknown;
  QFile table(QStringLiteral("/proc/self/mountinfo"));
  if (!table.open(QIODevice::ReadOnly)) return DriveKind::unknown;
  return driveKindFromMountInfo(QString::fromUtf8(table.readAll()), resolvedNearest(path), &isRemovableBlockDevice);
}

// Picks the longest mount point that covers the path, as that is the mount the file is really on:
// for "/media/usb/a.mp3", "/media/usb" beats "/". The path must be absolute with its links
// resolved.
DriveKind driveKindFromMountInfo(const QString& mountInfo, const QString& path,
                                 bool (*removableDevice)(const QString& device)) {
  // Each line: id parent major:minor root mountpoint options [optional...] - type source superoptions
  QString bestMount;
  QString bestType;
  QString bestSource;
  bool found = false;
  for (const QString& line : mountInfo.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The number of optional fields varies, so type and source are found from the dash. In "36 35
    // 98:0 / /mnt rw shared:1 - ext4 /dev/sda1 rw" it has index 7, the type 8 and the source 9.
    // Six fields always precede it, so a smaller index marks a malformed line, which is skipped.
    const qsizetype dash = fields.indexOf(QStringLiteral("-"));
    if (fields.size() < 5 || dash < 6 || dash + 2 >= fields.size()) continue;
    const QString mountPoint = unescapeMountField(fields[4]);
    if (!mountCovers(mountPoint, path)) continue;
    // Later lines stack over earlier ones on the same mount point.
    if (!found || mountPoint.size() >= bestMount.size()) {
      bestMount = mountPoint;
      bestType = fields[dash + 1];
      bestSource = unescapeMountField(fields[dash + 2]);
      found = true;
    }
  }
  if (!found) return DriveKind::unknown;
  return kindOfType(bestType, bestSource, removableDevice);
}

bool isRemovableBlockDevice(const QString& device) {
  // The name becomes part of a sysfs path, so one with a slash, such as "mapper/x", or a leading
  // dot is turned down and counts as not removable.
  if (device.isEmpty() || device.contains(QLatin1Char('/')) || device.startsWith(QLatin1Char('.'))) return false;
  const QString block = QStringLiteral("/sys/class/block/") + device;
  auto readFlag = [](const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) && f.readAll().trimmed() == "1";
  };
  if (QFileInfo::exists(block + QStringLiteral("/removable"))) return readFlag(block + QStringLiteral("/removable"));
  // A partition: its disk is the parent folder of the resolved sysfs entry.
  const QString resolved = QFileInfo(block).canonicalFilePath();
  if (resolved.isEmpty()) return false;
  // For sdb1 the resolved entry ends in "sdb/sdb1", so path() gives the folder of sdb, which holds
  // the flag. A flag that cannot be read counts as not removable.
  return readFlag(QFileInfo(resolved).path() + QStringLiteral("/removable"));
}

std::shared_ptr<OsFileInfo> createOsFileInfo() {
  try {
    return std::make_shared<PosixFileInfo>();
  } catch (...) {
    return std::make_shared<NoOsFileInfo>();
  }
}

std::shared_ptr<OsFileInfo> systemFileInfo() {
  // Created on the first call and shared by all later ones; the language makes this initialisation
  // safe across threads.
  static const std::shared_ptr<OsFileInfo> info = createOsFileInfo();
  return info;
}

}  // namespace vn::libraryimport

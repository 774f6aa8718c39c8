// Free space, network paths and volume roots. The Windows-syntax functions
// read paths as Windows writes them (drive letters, "\\server\share", the
// "\\?\" prefixes) and are pure; the POSIX ones answer for this system's own
// paths from the mount table.
#pragma once

#include "shared/features/library_import/os_file_info.h"

#include <QString>

#include <memory>
#include <optional>

namespace vn::libraryimport {

// The free bytes of the nearest folder that answers, walking up by this
// system's path rules; none after 8 questions or at the root.
std::optional<qint64> freeBytesNear(const OsFileInfo& info, const QString& path);

// The parent folder of a path by this system's rules (POSIX: "/" separates,
// the root is its own parent, a bare name's parent is ".").
QString platformParentOf(const QString& path);

// Windows syntax: "\\?\UNC\...", "\\..." and "//..." are network paths; any
// other "\\?\" path is not.
bool isUncPath(const QString& path);
// Windows syntax: "D:\" for a drive path, "\\server\share\" for a network
// path, none for anything else.
std::optional<QString> volumeRootOf(const QString& path);

// POSIX: the mount point of the nearest existing folder of the path.
std::optional<QString> posixVolumeRootOf(const QString& path);
// POSIX: the path lies on a network file system (cifs, nfs, sshfs, ...).
bool isPosixNetworkPath(const QString& path);

}  // namespace vn::libraryimport

// Reading a whole file, with failures as FileSystemError.
#pragma once

#include <QByteArray>
#include <QString>

namespace vn::platform {

// The file's whole content; a FileSystemError ("Cannot open file" or "Cannot
// read file", with the OS error) when it cannot be read, a missing file included.
QByteArray readFileBytes(const QString& path);

}  // namespace vn::platform

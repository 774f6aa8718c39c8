// The SHA-256 digest of a file, read in a stream so a large model never sits
// in memory whole.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vn::storage {

// Lower-case hexadecimal SHA-256 of the file's bytes; none when it cannot be
// read to the end. Blocking: call it off the main thread for large files.
std::optional<QByteArray> sha256HexOfFile(const QString& path);

}  // namespace vn::storage

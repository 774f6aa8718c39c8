// Streaming SHA-256 of a file.
#include "shared/core/storage/file_digest.h"

#include <QCryptographicHash>
#include <QFile>

namespace vn::storage {

std::optional<QByteArray> sha256HexOfFile(const QString& path) {
  QFile file(path);
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file)) return std::nullopt;
  return hash.result().toHex();
}

}  // namespace vn::storage

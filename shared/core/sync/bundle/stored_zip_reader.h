// The strict reader of the .varnolet container: it proves the file is
// exactly the stored ZIP the writer makes (head, end records, central
// directory, local headers, no overlaps, no gaps before the directory)
// before any entry is used, and reads entries with their CRC-32 and SHA-256
// checked. It holds no open handle, so a copy can be used on another thread.
#pragma once

#include "shared/core/sync/bundle/stored_zip_writer.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace vn::sync {

struct ZipEntry {
  QString name;
  qint64 dataOffset = 0;
  qint64 size = 0;
  std::uint32_t crc = 0;

  bool operator==(const ZipEntry&) const = default;
};

class StoredZipReader {
 public:
  static constexpr int kMinEntries = 2;
  static constexpr int kMaxEntries = 5002;
  static constexpr qint64 kMaxCentralDirectoryBytes = 4'194'304;
  static constexpr qint64 kMaxManifestBytes = 4'194'304;
  static constexpr qint64 kMaxSmallReadBytes = 4'194'304;
  static constexpr qint64 kEndSearchBytes = 65'557;
  static constexpr int kMaxExtraLength = 256;
  static constexpr int kMaxVersionNeeded = 45;

  // Every failure is BundleDamaged ("header" as notBundle, "no end record"
  // as incomplete, the rest damaged) or the file system's error.
  static StoredZipReader open(const QString& file);

  const QString& file() const { return file_; }
  const std::vector<ZipEntry>& entries() const { return entries_; }
  const ZipEntry* find(const QString& name) const;

  // The whole entry, at most 4 MiB ("cap"), its CRC checked ("crc").
  QByteArray readSmall(const ZipEntry& entry) const;
  // Streams the entry without writing it; "crc", then "sha256" against
  // `expectedSha256`. Returns the SHA-256.
  QString verify(const ZipEntry& entry, const QString& expectedSha256, const BundleCancelTest& cancel,
                 const BundleByteCallback& onBytes) const;
  // Streams the entry into "<destination>.part", verifies it and moves it to
  // `destination`; an entry over `cap` is "cap" before anything is opened.
  // On failure no part file is left.
  QString copyTo(const ZipEntry& entry, const QString& destination, qint64 cap, const QString& expectedSha256,
                 const BundleCancelTest& cancel, const BundleByteCallback& onBytes) const;

 private:
  QString stream(bundleio::File& input, const ZipEntry& entry, const QString& expectedSha256,
                 const BundleCancelTest& cancel, const BundleByteCallback& onBytes, bundleio::File* output) const;

  QString file_;
  std::vector<ZipEntry> entries_;
};

}  // namespace vn::sync

// The .varnolet container's writer: a ZIP of stored entries behind the fixed
// 66-byte head, streamed entry by entry with CRC-32 and SHA-256 taken in the
// same pass, ZIP64 fields where sizes or offsets need them, and no
// descriptors or comments. Blocking; it runs inside a bundle worker.
#pragma once

#include "shared/core/sync/bundle/bundle_file_io.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vn::sync {

inline constexpr char kBundleMimeType[] = "application/vnd.varnolet+zip";
inline constexpr std::size_t kBundleHeaderBytes = 66;

// The local header and content of the first entry "mimetype".
const QByteArray& bundleHeaderBytes();
// The head's signature, method, sizes, name and content, with flag bits 0
// (encrypted) and 3 (descriptor) clear; version, time, date, CRC and the
// other flag bits are not compared.
bool isBundleHeader(QByteArrayView bytes);

struct WrittenZipEntry {
  QString name;
  qint64 offset = 0;  // of the local header
  qint64 size = 0;
  std::uint32_t crc = 0;
  QString sha256;

  bool operator==(const WrittenZipEntry&) const = default;
};

using BundleCancelTest = std::function<bool()>;
using BundleByteCallback = std::function<void(qint64 count)>;

class StoredZipWriter {
 public:
  static constexpr qint64 kZip64Limit = 0xFFFFFFFFLL;
  static constexpr std::size_t kChunkBytes = 1'048'576;
  static constexpr int kMaxNameLength = 128;

  StoredZipWriter() = default;
  // A lower limit at which sizes and offsets count as big, so the ZIP64
  // layout can be tested with small files.
  explicit StoredZipWriter(qint64 zip64Limit) : zip64Limit_(zip64Limit) {}
  StoredZipWriter(const StoredZipWriter&) = delete;
  StoredZipWriter& operator=(const StoredZipWriter&) = delete;

  // Opens (creates or truncates) the target. BundleStateError "create() was
  // already called" unless the writer is idle.
  void create(const QString& file);
  WrittenZipEntry addBytes(const QString& name, QByteArrayView bytes);
  // Copies exactly `size` bytes of `source`. A source that is not there is
  // BundleSourceChanged before anything is written (the writer stays open);
  // one that turns out shorter, longer, of another size or modification
  // time is BundleSourceChanged after (the writer is failed). `cancel` is
  // asked before every 1 MiB chunk (BundleCancelled).
  WrittenZipEntry addFile(const QString& name, const QString& source, const BundleCancelTest& cancel,
                          std::optional<qint64> mtimeMs, const BundleByteCallback& onBytes, qint64 size);
  // The central directory and end records, then flush and close.
  void finish();
  // Any state: closes and deletes the target, ignoring file-system errors.
  void abort();

  const std::vector<WrittenZipEntry>& entries() const { return entries_; }
  // Open and not failed: a failure before the last call wrote nothing.
  bool isOpen() const { return state_ == State::open; }

 private:
  enum class State { idle, open, failed, closed };

  void requireOpen() const;
  void checkName(const QString& name) const;
  template <class Step>
  auto guarded(Step step) -> decltype(step());
  bool isBig(qint64 value) const { return value >= zip64Limit_; }
  QByteArray localHeader(const QString& name, qint64 size, std::uint32_t crc) const;

  qint64 zip64Limit_ = kZip64Limit;
  State state_ = State::idle;
  QString target_;
  bundleio::File file_;
  qint64 offset_ = 0;
  std::vector<WrittenZipEntry> entries_;
  QSet<QString> claimed_;
};

// Little-endian field writers shared with the reader's tests.
void putU16(QByteArray& out, std::uint16_t value);
void putU32(QByteArray& out, std::uint32_t value);
void putU64(QByteArray& out, std::uint64_t value);

}  // namespace vn::sync

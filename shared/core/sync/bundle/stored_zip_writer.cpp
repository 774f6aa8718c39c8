// Writing stored ZIP entries, the central directory and the end records.
#include "shared/core/sync/bundle/stored_zip_writer.h"

#include "shared/core/storage/file_digest.h"
#include "shared/core/sync/bundle/bundle_errors.h"
#include "shared/core/sync/bundle/crc32.h"
#include "shared/core/sync/wire_errors.h"


#include <cstring>
#include <algorithm>
#include <vector>
#include <exception>

namespace vn::sync {

namespace {

// Writes a stored ZIP front to back: create() opens the target, addBytes() and addFile() append a
// local header and data per entry, and finish() builds the central directory from the entries
// recorded on the way. offset_ follows the end of the written data and gives each entry its
// position. An exception during a write marks the writer failed, after which adding and finishing
// are refused and abort() cleans up. The header helpers also give the reader its test for the
// start of a bundle.
constexpr std::uint32_t kLocalSignature = 0x04034B50;
constexpr std::uint32_t kCentralSignature = 0x02014B50;
constexpr std::uint32_t kZip64EndSignature = 0x06064B50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr std::uint32_t kEndSignature = 0x06054B50;
constexpr std::uint16_t kFlags = 0x0800;
// In the ZIP date format this is 1 January 1980. With the zero time beside it, headers do not
// depend on when they are written.
constexpr std::uint16_t kDate = 0x0021;
constexpr std::uint32_t kMarker32 = 0xFFFFFFFFu;
constexpr std::uint16_t kMarker16 = 0xFFFF;
// The version a reader needs: 20 for plain records, 45 once ZIP64 fields appear, which is also the
// highest the reader accepts.
constexpr std::uint16_t kVersionPlain = 20;
constexpr std::uint16_t kVersionZip64 = 45;

}  // namespace

// Low byte first, as ZIP requires: 0x0800 becomes 00 08.
void putU16(QByteArray& out, std::uint16_t value) {
  out.append(char(value & 0xFF));
  out.append(char(value >> 8));
}

void putU32(QByteArray& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.append(char((value >> (8 * i)) & 0xFF));
}

void putU64(QByteArray& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.append(char((value >> (8 * i)) & 0xFF));
}

// Built once and shared. It is the local header of a small "mimetype" entry followed by its
// content, so it has to keep the field order of localHeader(). The `- 1` leaves out the
// terminating zero of the string constant.
const QByteArray& bundleHeaderBytes() {
  static const QByteArray kHead = [] {
    QByteArray head;
    putU32(head, kLocalSignature);
    putU16(head, kVersionPlain);
    putU16(head, kFlags);
    putU16(head, 0);
    putU16(head, 0);
    putU16(head, kDate);
    putU32(head, crc32Of(kBundleMimeType, sizeof kBundleMimeType - 1));
    putU32(head, sizeof kBundleMimeType - 1);
    putU32(head, sizeof kBundleMimeType - 1);
    putU16(head, 8);
    putU16(head, 0);
    head.append("mimetype");
    head.append(kBundleMimeType);
    return head;
  }();
  return kHead;
}

// Compares only what identifies a bundle. Version, time, date and checksum may differ, while the
// signature, method and everything from the sizes at byte 18 through the content must match. Input
// shorter than the head is simply not a bundle.
bool isBundleHeader(QByteArrayView bytes) {
  const QByteArray& head = bundleHeaderBytes();
  if (bytes.size() < qsizetype(kBundleHeaderBytes)) return false;
  if (std::memcmp(bytes.data(), head.constData(), 4) != 0) return false;
  const auto flags = std::uint16_t(std::uint8_t(bytes[6]) | std::uint8_t(bytes[7]) << 8);
  // Bit 0 means encrypted and bit 3 means that checksum and sizes follow the data; either would
  // make the fixed fields unusable.
  if (flags & 0x0009) return false;
  if (std::memcmp(bytes.data() + 8, head.constData() + 8, 2) != 0) return false;
  return std::memcmp(bytes.data() + 18, head.constData() + 18, kBundleHeaderBytes - 18) == 0;
}

void StoredZipWriter::requireOpen() const {
  if (state_ == State::open && file_.isOpen()) return;
  throw BundleStateError(state_ == State::failed ? "an earlier write failed; abort() the file" : "the writer is not open");
}

// Printable ASCII makes one character one byte, so name.size() can serve as the length field in
// the headers. Names are compared in lowercase, so "A.txt" is refused after "a.txt".
void StoredZipWriter::checkName(const QString& name) const {
  bool printable = !name.isEmpty() && name.size() <= kMaxNameLength;
  for (const QChar c : name) printable = printable && c.unicode() >= 32 && c.unicode() <= 126;
  if (!printable) throw WireArgumentError(QStringLiteral("name"), QStringLiteral("must be 1..128 printable ASCII bytes"), name);
  if (claimed_.contains(name.toLower())) {
    throw WireArgumentError(QStringLiteral("name"), QStringLiteral("is already in the file"), name);
  }
}

// Any exception, cancellation included, may leave half an entry in the file, so the writer is
// marked failed before the exception travels on.
template <class Step>
auto StoredZipWriter::guarded(Step step) -> decltype(step()) {
  try {
    return step();
  } catch (...) {
    state_ = State::failed;
    throw;
  }
}

// A big entry has the marker in both size fields and a 20-byte extra field: 4 bytes of id and
// length, then the size twice, since stored data has equal sizes.
QByteArray StoredZipWriter::localHeader(const QString& name, qint64 size, std::uint32_t crc) const {
  const bool big = isBig(size);
  QByteArray header;
  putU32(header, kLocalSignature);
  putU16(header, big ? kVersionZip64 : kVersionPlain);
  putU16(header, kFlags);
  putU16(header, 0);
  putU16(header, 0);
  putU16(header, kDate);
  putU32(header, crc);
  putU32(header, big ? kMarker32 : std::uint32_t(size));
  putU32(header, big ? kMarker32 : std::uint32_t(size));
  putU16(header, std::uint16_t(name.size()));
  putU16(header, big ? 20 : 0);
  header.append(name.toLatin1());
  if (big) {
    putU16(header, 0x0001);
    putU16(header, 16);
    putU64(header, std::uint64_t(size));
    putU64(header, std::uint64_t(size));
  }
  return header;
}

// State and target change only after the file is open. If opening fails, the writer stays idle and
// abort() has no file to remove.
void StoredZipWriter::create(const QString& file) {
  if (state_ != State::idle) throw BundleStateError("create() was already called");
  file_ = bundleio::File::openWrite(file);
  target_ = file;
  state_ = State::open;
}

WrittenZipEntry StoredZipWriter::addBytes(const QString& name, QByteArrayView bytes) {
  requireOpen();
  checkName(name);
  claimed_.insert(name.toLower());
  return guarded([&] {
    // All bytes are at hand, so the header gets its final checksum at once and needs no patching,
    // unlike in addFile().
    const std::uint32_t crc = crc32Of(bytes.data(), std::size_t(bytes.size()));
    const QByteArray header = localHeader(name, bytes.size(), crc);
    file_.writeAll(header.constData(), std::size_t(header.size()));
    file_.writeAll(bytes.data(), std::size_t(bytes.size()));
    WrittenZipEntry entry{name, offset_, bytes.size(), crc,
                          storage::sha256Hex(bytes)};
    offset_ += header.size() + bytes.size();
    entries_.push_back(entry);
    return entry;
  });
}

// The size must be known beforehand because it decides the header layout. The source is opened
// before the name is claimed, so a missing source leaves the writer usable; from the first write
// on, a failure is final.
WrittenZipEntry StoredZipWriter::addFile(const QString& name, const QString& source, const BundleCancelTest& cancel,
                                         std::optional<qint64> mtimeMs, const BundleByteCallback& onBytes, qint64 size) {
  if (size < 0) throw WireRangeError(QStringLiteral("size"), QStringLiteral("must not be negative"), QString::number(size));
  requireOpen();
  checkName(name);
  bundleio::File input;
  try {
    input = bundleio::File::openRead(source);
  } catch (const std::exception& e) {
    if (bundleio::isNotFound(e)) throw BundleSourceChanged();
    throw;
  }
  claimed_.insert(name.toLower());
  return guarded([&] {
    const qint64 entryOffset = offset_;
    // The checksum is 0 for now and is filled in after the data has been streamed.
    const QByteArray header = localHeader(name, size, 0);
    file_.writeAll(header.constData(), std::size_t(header.size()));
    Crc32 crc;
    storage::Sha256 sha;
    std::vector<char> buffer(std::size_t(std::min<qint64>(std::max<qint64>(size, 1), kChunkBytes)));
    qint64 remaining = size;
    while (remaining > 0) {
      if (cancel && cancel()) throw BundleCancelled();
      const std::size_t want = std::size_t(std::min<qint64>(remaining, qint64(buffer.size())));
      const std::size_t got = input.readSome(buffer.data(), want);
      // The source ended before the promised size, so the header already written would be wrong.
      if (got == 0) throw BundleSourceChanged();
      crc.add(buffer.data(), got);
      sha.add(buffer.data(), got);
      file_.writeAll(buffer.data(), got);
      remaining -= qint64(got);
      if (onBytes) onBytes(qint64(got));
    }
    // Trying to read one more byte detects a source that has grown beyond `size`.
    char extra = 0;
    if (input.readSome(&extra, 1) != 0) throw BundleSourceChanged();
    // Checked after reading, so that a change made during the copy is noticed; the modification
    // time can reveal an edit that kept the length.
    const auto status = bundleio::statusOf(source);
    if (!status || status->size != size || (mtimeMs && status->mtimeMs != *mtimeMs)) throw BundleSourceChanged();
    QByteArray crcBytes;
    putU32(crcBytes, crc.value());
    // The checksum field follows the 4-byte signature and five 2-byte fields, hence 14.
    file_.writeAt(entryOffset + 14, crcBytes.constData(), 4);
    offset_ = entryOffset + header.size() + size;
    // Puts the position back at the end of the data, so the next entry does not land behind the
    // patched checksum.
    file_.seek(offset_);
    WrittenZipEntry entry{name, entryOffset, size, crc.value(), sha.hex()};
    entries_.push_back(entry);
    return entry;
  });
}

// Collects the directory and end records in memory and writes them in one go. The state becomes
// closed only after flush and close succeed; an exception before that leaves it failed.
void StoredZipWriter::finish() {
  requireOpen();
  guarded([&] {
    QByteArray tail;
    bool anyZip64 = false;
    for (const WrittenZipEntry& entry : entries_) {
      const bool bigSize = isBig(entry.size);
      const bool bigOffset = isBig(entry.offset);
      const bool zip64 = bigSize || bigOffset;
      anyZip64 = anyZip64 || zip64;
      // Only the marked fields get a value. A small entry at a big offset needs 8 bytes, which
      // makes its extra field 12 long with id and length.
      const std::uint16_t dataSize = std::uint16_t((bigSize ? 16 : 0) + (bigOffset ? 8 : 0));
      const std::uint16_t version = zip64 ? kVersionZip64 : kVersionPlain;
      putU32(tail, kCentralSignature);
      putU16(tail, version);
      putU16(tail, version);
      putU16(tail, kFlags);
      putU16(tail, 0);
      putU16(tail, 0);
      putU16(tail, kDate);
      putU32(tail, entry.crc);
      putU32(tail, bigSize ? kMarker32 : std::uint32_t(entry.size));
      putU32(tail, bigSize ? kMarker32 : std::uint32_t(entry.size));
      putU16(tail, std::uint16_t(entry.name.size()));
      putU16(tail, zip64 ? std::uint16_t(4 + dataSize) : 0);
      putU16(tail, 0);
      putU16(tail, 0);
      putU16(tail, 0);
      putU32(tail, 0);
      putU32(tail, bigOffset ? kMarker32 : std::uint32_t(entry.offset));
      tail.append(entry.name.toLatin1());
      if (zip64) {
        putU16(tail, 0x0001);
        putU16(tail, dataSize);
        // Sizes come before the offset, the order in which the reader takes them.
        if (bigSize) {
          putU64(tail, std::uint64_t(entry.size));
          putU64(tail, std::uint64_t(entry.size));
        }
        if (bigOffset) putU64(tail, std::uint64_t(entry.offset));
      }
    }
    const qint64 cdOffset = offset_;
    const qint64 cdSize = tail.size();
    const qint64 count = qint64(entries_.size());
    // A count of 65535 already needs ZIP64, because in the plain field that number is the marker.
    const bool zip64End = anyZip64 || count >= kMarker16 || isBig(cdOffset) || isBig(cdSize);
    if (zip64End) {
      putU32(tail, kZip64EndSignature);
      putU64(tail, 44);
      putU16(tail, kVersionZip64);
      putU16(tail, kVersionZip64);
      putU32(tail, 0);
      putU32(tail, 0);
      putU64(tail, std::uint64_t(count));
      putU64(tail, std::uint64_t(count));
      putU64(tail, std::uint64_t(cdSize));
      putU64(tail, std::uint64_t(cdOffset));
      putU32(tail, kZip64LocatorSignature);
      putU32(tail, 0);
      // The ZIP64 record starts where the directory ends, and the reader insists on that position.
      putU64(tail, std::uint64_t(cdOffset + cdSize));
      putU32(tail, 1);
    }
    putU32(tail, kEndSignature);
    putU16(tail, 0);
    putU16(tail, 0);
    // With ZIP64 all the plain fields carry markers, even where the number would fit, so the
    // reader takes them from the ZIP64 record.
    putU16(tail, zip64End ? kMarker16 : std::uint16_t(count));
    putU16(tail, zip64End ? kMarker16 : std::uint16_t(count));
    putU32(tail, zip64End ? kMarker32 : std::uint32_t(cdSize));
    putU32(tail, zip64End ? kMarker32 : std::uint32_t(cdOffset));
    putU16(tail, 0);
    file_.writeAll(tail.constData(), std::size_t(tail.size()));
    file_.flush();
    file_.close();
    state_ = State::closed;
  });
}

// Works in any state and removes the target whenever create() had opened it, a finished file
// included. The file is closed first, since some systems refuse to delete an open one.
void StoredZipWriter::abort() {
  state_ = State::closed;
  file_.closeQuietly();
  if (!target_.isEmpty()) bundleio::removeQuietly(target_);
}

}  // namespace vn::sync

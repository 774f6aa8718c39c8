// Opening and checking the container, and verified entry reads.
#include "shared/core/sync/bundle/stored_zip_reader.h"

#include "shared/core/storage/file_digest.h"
#include "shared/core/sync/bundle/bundle_errors.h"
#include "shared/core/sync/bundle/crc32.h"

#include <QSet>

#include <algorithm>
#include <cstring>
#include <vector>
#include <exception>

namespace vn::sync {

namespace {

// Proves that a file is a well-formed container, then serves reads of its entries. open() works
// from the outside in: fixed head, end record, ZIP64 records when markers call for them, central
// directory, and last the local headers, which supply each dataOffset. The read methods depend on
// those offsets, so a ZipEntry should come from the same reader. They reopen the stored path on
// each call and check the content again, because open() compares checksums between headers without
// reading entry data. Structural failures leave through damaged() with a short label.
[[noreturn]] void damaged(const char* where) { throw BundleDamaged(BundleProblem::damaged, QString::fromLatin1(where)); }

// Bounds-checked little-endian fields of bytes just read; a field outside
// them is the read's own label.
class View {
 public:
  // Keeps a reference, not a copy, so the byte array must be a named object that outlives the
  // view; a temporary would dangle.
  View(const QByteArray& bytes, const char* label) : bytes_(bytes), label_(label) {}

  // Starts at the highest byte and shifts down, so the bytes 50 4B 01 02 give 0x02014B50. The
  // range check also catches truncated records, which lets callers read fields without testing the
  // length first.
  std::uint64_t at(qint64 offset, int width) const {
    if (offset < 0 || offset + width > bytes_.size()) damaged(label_);
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = (value << 8) | std::uint8_t(bytes_[qsizetype(offset + i)]);
    return value;
  }
  std::uint16_t u16(qint64 offset) const { return std::uint16_t(at(offset, 2)); }
  std::uint32_t u32(qint64 offset) const { return std::uint32_t(at(offset, 4)); }
  std::uint64_t u64(qint64 offset) const { return at(offset, 8); }
  // The explicit check matters because mid() alone would quietly return fewer bytes when the range
  // runs past the end.
  QByteArray slice(qint64 offset, qint64 length) const {
    if (offset < 0 || length < 0 || offset + length > bytes_.size()) damaged(label_);
    return bytes_.mid(qsizetype(offset), qsizetype(length));
  }
  qint64 size() const { return bytes_.size(); }

 private:
  const QByteArray& bytes_;
  const char* label_;
};

// Allocates `length` bytes before reading, so callers bound the length first.
QByteArray readExact(bundleio::File& file, qint64 offset, qint64 length) {
  QByteArray bytes(qsizetype(length), Qt::Uninitialized);
  if (file.readAt(offset, bytes.data(), std::size_t(length)) != std::size_t(length)) damaged("short read");
  return bytes;
}

// The first `count` ZIP64 values of an extra field.
std::vector<qint64> zip64Values(const QByteArray& extra, int count) {
  std::vector<qint64> values;
  bool found = false;
  qint64 at = 0;
  const View view(extra, "extra");
  while (at < extra.size()) {
    if (extra.size() - at < 4) damaged("extra");
    const std::uint16_t id = view.u16(at);
    const std::uint16_t length = view.u16(at + 2);
    // Compares against what is left after the 4-byte block header, so the slice and the step to
    // the next block stay inside the field.
    if (length > extra.size() - at - 4) damaged("extra");
    if (id == 0x0001) {
      if (found || length < 8 * count) damaged("zip64 extra");
      found = true;
      for (int i = 0; i < count; ++i) {
        const std::uint64_t value = view.u64(at + 4 + 8 * i);
        // A larger value would turn negative as qint64 and upset the offset arithmetic of the
        // callers.
        if (value > std::uint64_t(INT64_MAX)) damaged("zip64 extra");
        values.push_back(qint64(value));
      }
    }
    at += 4 + length;
  }
  // A marker in the fixed fields promises a ZIP64 block; without one the real value is unknown.
  if (count >= 1 && !found) damaged("zip64 extra");
  return values;
}

// One directory record. The raw name and flags are kept for comparison with the local header, and
// localOffset is where that header starts, not where the data does.
struct CentralEntry {
  ZipEntry entry;
  QByteArray nameBytes;
  std::uint16_t flags = 0;
  qint64 localOffset = 0;
};

// A fixed field holding one of these values says that the real number is in a ZIP64 structure.
constexpr std::uint32_t kZip64Marker32 = 0xFFFFFFFFu;
constexpr std::uint16_t kZip64Marker16 = 0xFFFF;

// Each record is 46 fixed bytes, then name and extra field. open() bounds `count` before the call,
// so the reserve is bounded too; a count larger than the bytes can hold fails in the view.
std::vector<CentralEntry> parseCentralDirectory(const QByteArray& cd, qint64 count) {
  const View view(cd, "cd header");
  std::vector<CentralEntry> out;
  out.reserve(std::size_t(count));
  QSet<QByteArray> seen;
  qint64 at = 0;
  for (qint64 i = 0; i < count; ++i) {
    if (view.u32(at) != 0x02014B50) damaged("cd header");
    const std::uint16_t madeBy = view.u16(at + 4);
    const std::uint16_t needed = view.u16(at + 6);
    const std::uint16_t flags = view.u16(at + 8);
    // Method 0 is stored. Nothing here can decompress, so any other method is refused.
    if (view.u16(at + 10) != 0) damaged("method");
    // Only bit 11, which marks names as UTF-8, may be set. This rules out encryption and sizes
    // placed after the data.
    if (flags & ~0x0800) damaged("flags");
    if (needed > StoredZipReader::kMaxVersionNeeded) damaged("version");
    const std::uint32_t crc = view.u32(at + 16);
    qint64 compressed = view.u32(at + 20);
    qint64 uncompressed = view.u32(at + 24);
    const std::uint16_t nameLength = view.u16(at + 28);
    const std::uint16_t extraLength = view.u16(at + 30);
    const std::uint16_t commentLength = view.u16(at + 32);
    if (view.u16(at + 34) != 0 || commentLength != 0) damaged("cd header");
    const std::uint32_t external = view.u32(at + 38);
    qint64 localOffset = view.u32(at + 42);
    if (nameLength < 1 || nameLength > StoredZipWriter::kMaxNameLength) damaged("name");
    if (extraLength > StoredZipReader::kMaxExtraLength) damaged("extra");
    // Restricting names to printable ASCII makes the Latin-1 conversion exact and the lowercase
    // comparison below unambiguous.
    const QByteArray name = view.slice(at + 46, nameLength);
    for (const char c : name) {
      if (std::uint8_t(c) < 32 || std::uint8_t(c) > 126) damaged("name");
    }
    // Host 3 is Unix, where the upper half of the external attributes is the file mode; type
    // 0xA000 is a symbolic link.
    if ((madeBy >> 8) == 3 && ((external >> 16) & 0xF000) == 0xA000) damaged("symlink");
    const QByteArray extra = view.slice(at + 46 + nameLength, extraLength);
    // The ZIP64 block holds values only for fields that carry the marker. If just the offset is
    // marked, wanted is 1 and values[0] is the offset.
    const int wanted = int(uncompressed == kZip64Marker32) + int(compressed == kZip64Marker32) + int(localOffset == kZip64Marker32);
    const std::vector<qint64> values = zip64Values(extra, wanted);
    std::size_t next = 0;
    // These three lines must keep this order, since the format stores uncompressed size,
    // compressed size and offset in that sequence.
    if (uncompressed == kZip64Marker32) uncompressed = values[next++];
    if (compressed == kZip64Marker32) compressed = values[next++];
    if (localOffset == kZip64Marker32) localOffset = values[next++];
    if (compressed != uncompressed) damaged("sizes");
    // Names differing only in case count as duplicates, the same rule the writer applies in
    // checkName().
    const QByteArray lower = name.toLower();
    if (seen.contains(lower)) damaged("duplicate name");
    seen.insert(lower);
    // dataOffset stays 0 here, because the length of the local extra field is known only after the
    // local header is read.
    out.push_back({ZipEntry{QString::fromLatin1(name), 0, uncompressed, crc}, name, flags, localOffset});
    at += 46 + nameLength + extraLength;
  }
  // Leftover bytes mean the directory holds more than the declared number of records.
  if (at != cd.size()) damaged("cd header");
  return out;
}

// Sorts pointers rather than entries, so the directory order survives while dataOffset is filled
// in through them. Walking by offset lets one running end position expose overlaps, including two
// records that point at the same header.
void checkLocalHeaders(bundleio::File& file, std::vector<CentralEntry>& entries, qint64 cdOffset) {
  std::vector<CentralEntry*> byOffset;
  for (CentralEntry& e : entries) byOffset.push_back(&e);
  std::sort(byOffset.begin(), byOffset.end(),
            [](const CentralEntry* a, const CentralEntry* b) { return a->localOffset < b->localOffset; });
  qint64 previousEnd = 0;
  for (CentralEntry* e : byOffset) {
    if (e->localOffset < previousEnd) damaged("overlap");
    // The difference is negative for an offset beyond the directory, so this refuses that case as
    // well as a header cut off by it.
    if (cdOffset - e->localOffset < 30) damaged("local header");
    // 414 bytes cover the fixed part, the longest name and the longest extra field in one read.
    // Close to the directory the read is shorter, and a header running past it fails in the view.
    const qint64 length = std::min<qint64>(cdOffset - e->localOffset, 30 + 128 + 256);
    const QByteArray bytes = readExact(file, e->localOffset, length);
    const View view(bytes, "local header");
    const std::uint16_t nameLength = view.u16(26);
    // Flags, method, checksum and name must repeat the directory record, so both descriptions of
    // an entry agree.
    if (view.u32(0) != 0x04034B50 || view.u16(6) != e->flags || view.u16(8) != 0 || view.u32(14) != e->entry.crc ||
        nameLength != e->nameBytes.size() || view.slice(30, nameLength) != e->nameBytes) {
      damaged("local header");
    }
    const std::uint16_t extraLength = view.u16(28);
    if (extraLength > StoredZipReader::kMaxExtraLength) damaged("extra");
    qint64 compressed = view.u32(18);
    qint64 uncompressed = view.u32(22);
    const QByteArray extra = view.slice(30 + nameLength, extraLength);
    const std::vector<qint64> values = zip64Values(extra, int(uncompressed == kZip64Marker32) + int(compressed == kZip64Marker32));
    std::size_t next = 0;
    if (uncompressed == kZip64Marker32) uncompressed = values[next++];
    if (compressed == kZip64Marker32) compressed = values[next++];
    if (uncompressed != e->entry.size || compressed != e->entry.size) damaged("local sizes");
    const qint64 dataStart = e->localOffset + 30 + nameLength + extraLength;
    // Compared without adding, so a lying size cannot overflow.
    if (dataStart > cdOffset || e->entry.size > cdOffset - dataStart) damaged("overlap");
    e->entry.dataOffset = dataStart;
    previousEnd = dataStart + e->entry.size;
  }
}

}  // namespace

// Each stage bounds the values the next one uses for reading or allocating, so the order of the
// checks matters. A wrong head is reported before anything else, which separates a foreign file
// from a truncated or damaged bundle.
StoredZipReader StoredZipReader::open(const QString& path) {
  bundleio::File file = bundleio::File::openRead(path);
  const qint64 length = file.size();
  const QByteArray head = readExact(file, 0, std::min<qint64>(length, qint64(kBundleHeaderBytes)));
  if (!isBundleHeader(head)) throw BundleDamaged(BundleProblem::notBundle, QStringLiteral("header"));

  // The limit is the 22-byte end record plus the longest possible comment, 65535 bytes.
  const qint64 tailLength = std::min(length, kEndSearchBytes);
  const qint64 tailStart = length - tailLength;
  const QByteArray tail = readExact(file, tailStart, tailLength);
  qint64 endAt = -1;
  // Searches backwards and accepts a signature only if its comment ends exactly at the end of the
  // file, so the same four bytes inside a comment or entry are normally passed over. With a
  // 10-byte comment the match is at tailLength - 32.
  for (qint64 at = tailLength - 22; at >= 0; --at) {
    const auto* p = reinterpret_cast<const unsigned char*>(tail.constData() + at);
    if (p[0] != 0x50 || p[1] != 0x4B || p[2] != 0x05 || p[3] != 0x06) continue;
    const qint64 comment = p[20] | (p[21] << 8);
    if (at + 22 + comment == tailLength) {
      endAt = at;
      break;
    }
  }
  if (endAt < 0) throw BundleDamaged(BundleProblem::incomplete, QStringLiteral("no end record"));
  const QByteArray endRecord = tail.mid(qsizetype(endAt), 22);
  const View end(endRecord, "end record");
  // Both disk numbers must be 0 and the two entry counts equal, so archives split over several
  // disks are refused.
  if (end.u16(4) != 0 || end.u16(6) != 0 || end.u16(8) != end.u16(10)) damaged("end record");
  qint64 count = end.u16(10);
  qint64 cdSize = end.u32(12);
  qint64 cdOffset = end.u32(16);
  qint64 endPosition = tailStart + endAt;

  if (count == kZip64Marker16 || cdSize == kZip64Marker32 || cdOffset == kZip64Marker32) {
    if (endPosition < 20) damaged("zip64 locator");
    const QByteArray locatorBytes = readExact(file, endPosition - 20, 20);
    const View locator(locatorBytes, "zip64 locator");
    const std::uint64_t recordOffset = locator.u64(8);
    // The 56-byte ZIP64 record and the 20-byte locator must sit directly before the end record.
    // With the end record at 1000, the locator is at 980 and the record at 924.
    if (locator.u32(0) != 0x07064B50 || locator.u32(4) != 0 || locator.u32(16) != 1 ||
        recordOffset > std::uint64_t(INT64_MAX) || qint64(recordOffset) != endPosition - 76) {
      damaged("zip64 locator");
    }
    const QByteArray recordBytes = readExact(file, qint64(recordOffset), 56);
    const View record(recordBytes, "zip64 record");
    // 44 is the 56-byte record without its signature and size field, so a record with additional
    // data is refused.
    if (record.u32(0) != 0x06064B50 || record.u64(4) != 44) damaged("zip64 record");
    if (record.u32(16) != 0 || record.u32(20) != 0 || record.u64(24) != record.u64(32)) damaged("zip64 record");
    const std::uint64_t count64 = record.u64(32);
    const std::uint64_t size64 = record.u64(40);
    const std::uint64_t offset64 = record.u64(48);
    // A plain field without the marker still has to agree with its 64-bit counterpart.
    if ((count != kZip64Marker16 && std::uint64_t(count) != count64) || (cdSize != kZip64Marker32 && std::uint64_t(cdSize) != size64) ||
        (cdOffset != kZip64Marker32 && std::uint64_t(cdOffset) != offset64)) {
      damaged("zip64 disagrees");
    }
    // Values beyond 63 bits turn negative here and fail the range checks below.
    count = qint64(count64);
    cdSize = qint64(size64);
    cdOffset = qint64(offset64);
    // The directory now has to end where the ZIP64 record starts, not at the end record.
    endPosition = qint64(recordOffset);
  }
  if (count < kMinEntries || count > kMaxEntries) damaged("entry count");
  if (cdSize < 0 || cdSize > kMaxCentralDirectoryBytes) damaged("cd size");
  // The directory must fill the space up to the end records exactly, which leaves no room for
  // unlisted bytes there.
  if (cdOffset < 0 || cdOffset != endPosition - cdSize) damaged("cd gap");

  const QByteArray cd = readExact(file, cdOffset, cdSize);
  std::vector<CentralEntry> entries = parseCentralDirectory(cd, count);

  // Ties the head already recognised to a listed entry: the one at offset 0 must be "mimetype"
  // with the checksum of the expected content.
  const auto first = std::find_if(entries.begin(), entries.end(), [](const CentralEntry& e) { return e.localOffset == 0; });
  if (first == entries.end() || first->entry.name != QLatin1String("mimetype") ||
      first->entry.crc != crc32Of(kBundleMimeType, sizeof kBundleMimeType - 1)) {
    damaged("mimetype");
  }
  const auto manifests = std::count_if(entries.begin(), entries.end(),
                                       [](const CentralEntry& e) { return e.entry.name == QLatin1String("manifest.json"); });
  const auto manifest = std::find_if(entries.begin(), entries.end(),
                                     [](const CentralEntry& e) { return e.entry.name == QLatin1String("manifest.json"); });
  // The count is tested first, so the iterator is dereferenced only when a manifest was found.
  if (manifests != 1 || manifest->entry.size > kMaxManifestBytes) damaged("manifest");
  checkLocalHeaders(file, entries, cdOffset);

  StoredZipReader reader;
  reader.file_ = path;
  for (const CentralEntry& e : entries) reader.entries_.push_back(e.entry);
  return reader;
}

// Matches the exact case. The pointer refers into entries_, so it is valid only while this reader
// exists and is not assigned to; it is null when no name matches.
const ZipEntry* StoredZipReader::find(const QString& name) const {
  const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const ZipEntry& e) { return e.name == name; });
  return it == entries_.end() ? nullptr : &*it;
}

// The cap is tested before the buffer is allocated, since the whole entry is held in memory.
QByteArray StoredZipReader::readSmall(const ZipEntry& entry) const {
  if (entry.size > kMaxSmallReadBytes) damaged("cap");
  bundleio::File file = bundleio::File::openRead(file_);
  const QByteArray bytes = readExact(file, entry.dataOffset, entry.size);
  if (crc32Of(bytes.constData(), std::size_t(bytes.size())) != entry.crc) damaged("crc");
  return bytes;
}

// Shared loop of verify() and copyTo(). Bytes go to `output` before the checksums are known, so
// whatever was written counts only once this returns.
QString StoredZipReader::stream(bundleio::File& input, const ZipEntry& entry, const QString& expectedSha256,
                                const BundleCancelTest& cancel, const BundleByteCallback& onBytes,
                                bundleio::File* output) const {
  input.seek(entry.dataOffset);
  Crc32 crc;
  storage::Sha256 sha;
  // The lower bound of 1 keeps the buffer non-empty for an empty entry. Its loop never runs, and
  // the digests of no bytes are still compared.
  std::vector<char> buffer(std::size_t(std::clamp<qint64>(entry.size, 1, qint64(StoredZipWriter::kChunkBytes))));
  qint64 remaining = entry.size;
  while (remaining > 0) {
    if (cancel && cancel()) throw BundleCancelled();
    const std::size_t want = std::size_t(std::min<qint64>(remaining, qint64(buffer.size())));
    // A read may return less than asked, so everything below counts `got`, not `want`.
    const std::size_t got = input.readSome(buffer.data(), want);
    if (got == 0) damaged("short read");
    crc.add(buffer.data(), got);
    sha.add(buffer.data(), got);
    if (output) output->writeAll(buffer.data(), got);
    remaining -= qint64(got);
    if (onBytes) onBytes(qint64(got));
  }
  if (crc.value() != entry.crc) damaged("crc");
  const QString digest = sha.hex();
  // This is a plain string comparison, so the expected digest must use the same letter case as
  // hex().
  if (digest != expectedSha256) damaged("sha256");
  return digest;
}

QString StoredZipReader::verify(const ZipEntry& entry, const QString& expectedSha256, const BundleCancelTest& cancel,
                                const BundleByteCallback& onBytes) const {
  bundleio::File input = bundleio::File::openRead(file_);
  return stream(input, entry, expectedSha256, cancel, onBytes, nullptr);
}

QString StoredZipReader::copyTo(const ZipEntry& entry, const QString& destination, qint64 cap,
                                const QString& expectedSha256, const BundleCancelTest& cancel,
                                const BundleByteCallback& onBytes) const {
  if (entry.size > cap) damaged("cap");
  const QString part = destination + QStringLiteral(".part");
  // Declared outside the try block so that the handler can close the output before deleting the
  // part file.
  bundleio::File input;
  bundleio::File output;
  try {
    input = bundleio::File::openRead(file_);
    output = bundleio::File::openWrite(part);
    const QString digest = stream(input, entry, expectedSha256, cancel, onBytes, &output);
    output.flush();
    output.close();
    // stream() tests for cancellation only before a chunk, so a request made during the last one
    // is noticed here, before the destination is touched.
    if (cancel && cancel()) throw BundleCancelled();
    bundleio::moveInPlace(part, destination);
    return digest;
  } catch (...) {
    output.closeQuietly();
    bundleio::removeQuietly(part);
    throw;
  }
}

}  // namespace vn::sync

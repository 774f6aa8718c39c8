// The stored container: the fixed head, the writer's states and messages,
// CRC-32 against zlib, byte progress, ZIP64 layouts, the reader's checks on
// damaged containers, verified reads, and what Info-ZIP and Python's zipfile
// make of written files.
#include "shared/core/storage/file_digest.h"
#include "shared/core/sync/bundle/bundle_errors.h"
#include "shared/core/sync/bundle/crc32.h"
#include "shared/core/sync/bundle/stored_zip_reader.h"
#include "shared/core/sync/bundle/stored_zip_writer.h"
#include "shared/core/sync/wire_errors.h"
#include "tests/shared/core/sync/bundle/bundle_test_support.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

namespace vn::sync {
namespace {

using namespace vn::sync::bundletest;

// Writes containers to a temporary folder, changes single bytes or records in them, and compares
// what the reader says with a fixed text. A container is made by create(), then the entries with
// mimetype first, then finish(); after a failed write abort() is the way out. layoutOf finds the
// records of a finished container, so that a test can patch one field by its offset in the ZIP
// format. The remaining tests take the writer, the checksum and the progress counter by
// themselves, or hand finished files to outside programs.
const QByteArray kMime(kBundleMimeType);

// The damaged text of opening `bytes`, or "ok".
std::string openedAs(const QString& folder, const QByteArray& bytes) {
  const QString path = folder + QStringLiteral("/probe.varnolet");
  // The same probe file is overwritten on each call, so a test can try many variants without
  // clearing up.
  writeAll(path, bytes);
  try {
    // Opening alone is judged here and the reader is dropped at once. An exception other than
    // BundleDamaged passes through and fails the test.
    StoredZipReader::open(path);
    return "ok";
  } catch (const BundleDamaged& e) {
    return e.toString().toStdString();
  }
}

// Each test gets its own fixture object and so its own folder, which QTemporaryDir removes at the
// end. Equal file names in different tests therefore do not meet.
class StoredZipTest : public ::testing::Test {
 protected:
  QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
  // The container has three entries in the end, because containerWith puts the mimetype entry in
  // front of the two given here.
  QByteArray twoEntries() {
    return containerWith(dir_.path(), {{QStringLiteral("x1"), QByteArray("one")}, {QStringLiteral("manifest.json"), QByteArray("{}")}});
  }
  QTemporaryDir dir_;
};

TEST_F(StoredZipTest, TheHeadIsFixedAndCheckedLeniently) {
  const QByteArray written = twoEntries();
  // The head is 66 bytes: a local header of 30, the 8 letters of "mimetype" and 28 bytes of
  // content.
  ASSERT_GE(written.size(), 66);
  EXPECT_EQ(written.left(66), bundleHeaderBytes());
  EXPECT_TRUE(isBundleHeader(written));
  // One byte is changed per row. The version, the date and the CRC may differ, as other ZIP tools
  // fill them in their own way; flags or a method that change how the data is stored may not, nor
  // may the name or the content.
  const struct {
    qint64 offset;
    char value;
    bool accepted;
  } cases[] = {
      {6, 0x00, true},   // bit 11 cleared
      {7, 0x00, true},
      {14, 0x55, true},  // the CRC
      {12, 0x22, true},  // the date
      {4, 0x2D, true},   // the version
      {6, 0x01, false},  // encrypted
      {6, 0x08, false},  // a data descriptor
      {30, 'M', false},  // the name
      {40, 'X', false},  // the content
      {8, 0x08, false},  // deflated
  };
  for (const auto& c : cases) {
    QByteArray head = bundleHeaderBytes();
    head[qsizetype(c.offset)] = c.value;
    EXPECT_EQ(isBundleHeader(head), c.accepted) << c.offset;
  }
  // One byte short is refused even though all the bytes present are right.
  EXPECT_FALSE(isBundleHeader(bundleHeaderBytes().left(65)));
}

TEST_F(StoredZipTest, TheWriterRefusesCallsOutOfStateAndBadNames) {
  StoredZipWriter idle;
  // Only state errors become text. Another exception type is not caught and fails the test, so it
  // cannot pass for a state error.
  const auto stateError = [](auto call) -> std::string {
    try {
      call();
    } catch (const BundleStateError& e) {
      return e.what();
    }
    return "accepted";
  };
  EXPECT_EQ(stateError([&] { idle.addBytes("a", QByteArray("x")); }), "the writer is not open");
  StoredZipWriter writer;
  writer.create(path("names.zip"));
  EXPECT_EQ(stateError([&] { writer.create(path("other.zip")); }), "create() was already called");
  // An accepted name really adds an entry, so the order of the calls below matters: the 128
  // capital N are refused because the 128 small n went in before them.
  const auto nameError = [&](const QString& name) -> std::string {
    try {
      writer.addBytes(name, QByteArray("x"));
    } catch (const WireArgumentError& e) {
      EXPECT_EQ(e.name(), "name");
      EXPECT_EQ(e.value(), name);
      return e.message().toStdString();
    }
    return "accepted";
  };
  EXPECT_EQ(nameError(QString(128, QLatin1Char('n'))), "accepted");
  EXPECT_EQ(nameError(QString(129, QLatin1Char('n'))), "must be 1..128 printable ASCII bytes");
  EXPECT_EQ(nameError(QString()), "must be 1..128 printable ASCII bytes");
  // 0x1f and 0x7f are the bytes just outside the printable range 0x20 to 0x7e.
  EXPECT_EQ(nameError(QStringLiteral("a\x1f")), "must be 1..128 printable ASCII bytes");
  EXPECT_EQ(nameError(QStringLiteral("a\x7f")), "must be 1..128 printable ASCII bytes");
  EXPECT_EQ(nameError(QStringLiteral("\u00e9")), "must be 1..128 printable ASCII bytes");
  // Names are compared without regard to letter case, as the reader also does when it looks for
  // duplicates.
  EXPECT_EQ(nameError(QString(128, QLatin1Char('N'))), "is already in the file");
  EXPECT_EQ(nameError(QStringLiteral("../odd name\\:ok")), "accepted");

  // A missing source changes nothing; the writer goes on.
  EXPECT_THROW(writer.addFile("gone", path("missing.bin"), {}, std::nullopt, {}, 3), BundleSourceChanged);
  EXPECT_EQ(writer.addBytes("gone", QByteArray("after")).size, 5);
  // A source that grew since it was planned fails the writer.
  writeAll(path("grown.bin"), QByteArray("12345"));
  // Five bytes are found where four were planned. Unlike the missing file, this leaves the writer
  // in a failed state in which further entries and finish() are refused.
  EXPECT_THROW(writer.addFile("grown", path("grown.bin"), {}, std::nullopt, {}, 4), BundleSourceChanged);
  EXPECT_EQ(stateError([&] { writer.addBytes("later", QByteArray("x")); }), "an earlier write failed; abort() the file");
  EXPECT_EQ(stateError([&] { writer.finish(); }), "an earlier write failed; abort() the file");
  writer.abort();
  EXPECT_FALSE(QFileInfo::exists(path("names.zip")));
  // A negative size is reported as a range error even though the writer has already been aborted.
  EXPECT_THROW(writer.addFile("x", path("grown.bin"), {}, std::nullopt, {}, -1), WireRangeError);
}

TEST_F(StoredZipTest, FileEntriesCheckTheirSourceAndSeeCancelAtEachMiB) {
  // Three full chunks of 1 MiB and a short one of 5 bytes, so the last chunk's size is tested too.
  const QByteArray data(3 * 1024 * 1024 + 5, 'd');
  writeAll(path("src.bin"), data);
  const auto status = bundleio::statusOf(path("src.bin"));
  // The size is the one planned, so a larger number stands for a file that shrank. Without a time
  // just the size is compared; with one, a difference of 1 ms is enough to refuse a file of the
  // right size.
  const struct {
    qint64 size;
    std::optional<qint64> mtime;
    bool changed;
  } cases[] = {
      {data.size(), status->mtimeMs, false},
      {data.size() + 1, std::nullopt, true},      // shrank since planned
      {data.size() - 1, std::nullopt, true},      // grew since planned
      {data.size(), status->mtimeMs - 1, true},   // touched since planned
  };
  for (const auto& c : cases) {
    StoredZipWriter writer;
    writer.create(path("file.zip"));
    std::vector<qint64> chunks;
    const auto copy = [&] {
      return writer.addFile("entry", path("src.bin"), {}, c.mtime, [&](qint64 n) { chunks.push_back(n); }, c.size);
    };
    if (c.changed) {
      EXPECT_THROW(copy(), BundleSourceChanged) << c.size;
    } else {
      const WrittenZipEntry entry = copy();
      EXPECT_EQ(entry.crc, crc32Of(data.constData(), std::size_t(data.size())));
      EXPECT_EQ(entry.sha256, storage::sha256Hex(data));
      EXPECT_EQ(chunks, (std::vector<qint64>{1 << 20, 1 << 20, 1 << 20, 5}));
    }
    // Aborting after success as well as failure removes file.zip, so the next round can create it
    // again.
    writer.abort();
  }
  StoredZipWriter writer;
  writer.create(path("cancel.zip"));
  int asked = 0;
  // The third question is answered with yes. The count afterwards shows that the writer asks again
  // between chunks and stops asking once it has been told to cancel.
  EXPECT_THROW(writer.addFile("entry", path("src.bin"), [&] { return ++asked == 3; }, std::nullopt, {}, data.size()),
               BundleCancelled);
  EXPECT_EQ(asked, 3);
  writer.abort();
}

TEST(Crc32, EqualsZlibForAnySplit) {
  // The length is no multiple of 8: 100,003 leaves 3 bytes over after 12,500 groups of 8, so an
  // implementation that works in groups must also handle a tail.
  QByteArray data(100'003, Qt::Uninitialized);
  for (auto& c : data) c = char(QRandomGenerator::global()->generate());
  const auto expected = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
  EXPECT_EQ(crc32Of(data.constData(), std::size_t(data.size())), expected);
  // The checksum must not depend on where the data is split. Steps of 1, 3 and 7 stay below 8
  // bytes, 8 fits exactly, and 4099 gives long pieces that start at uneven positions.
  for (const std::size_t step : {std::size_t(1), std::size_t(3), std::size_t(7), std::size_t(8), std::size_t(4099)}) {
    Crc32 crc;
    for (std::size_t at = 0; at < std::size_t(data.size()); at += step) {
      crc.add(data.constData() + at, std::min(step, std::size_t(data.size()) - at));
    }
    EXPECT_EQ(crc.value(), expected) << step;
  }
  EXPECT_EQ(crc32Of("", 0), 0u);
}

TEST(BundleByteProgress, ReportsEveryFourMiBAndTheTotal) {
  std::vector<std::pair<qint64, qint64>> seen;
  const auto record = [&](qint64 done, qint64 total) { seen.emplace_back(done, total); };
  constexpr qint64 kMiB = 1 << 20;
  BundleByteProgress progress(10 * kMiB, record);
  // Ten steps of 1 MiB reach the 4 MiB mark twice, at 4 and 8. The last 2 MiB are reported by
  // finish().
  for (int i = 0; i < 10; ++i) progress.add(kMiB);
  progress.finish();
  EXPECT_EQ(seen, (std::vector<std::pair<qint64, qint64>>{{4 * kMiB, 10 * kMiB}, {8 * kMiB, 10 * kMiB}, {10 * kMiB, 10 * kMiB}}));
  seen.clear();
  BundleByteProgress empty(0, record);
  // An empty job still reports once, so a listener sees it end, and a second finish() adds
  // nothing.
  empty.finish();
  empty.finish();
  EXPECT_EQ(seen, (std::vector<std::pair<qint64, qint64>>{{0, 0}}));
}

TEST_F(StoredZipTest, TheReaderRefusesEveryDefectWithItsText) {
  const QByteArray good = twoEntries();
  EXPECT_EQ(openedAs(dir_.path(), good), "ok");
  const ZipLayout layout = layoutOf(good);
  ASSERT_EQ(layout.centralHeaders.size(), 3u);
  const qint64 second = layout.centralHeaders[1];  // "x1"
  // Offset 42 of a central header holds the position of the entry's local header. Both copies are
  // needed because the reader compares them.
  const qint64 secondLocal = u32At(good, second + 42);

  // The change is made on a copy, so each row has its own defect and starts from a container that
  // opens.
  const auto patched = [&](auto change) {
    QByteArray bytes = good;
    change(bytes);
    return bytes;
  };
  // The end record must reach exactly to the end of the file, its comment included, so one byte
  // less or more means that no end record is found. The fields patched after that are at fixed
  // offsets of the central header: 6 for the version needed, 8 for the flags, 10 for the method,
  // 16 for the CRC, 20 and 24 for the two sizes and 46 for the name.
  const struct {
    const char* name;
    QByteArray bytes;
    std::string says;
  } cases[] = {
      {"empty", QByteArray(), "BundleDamaged(notBundle: header)"},
      {"65 bytes", good.left(65), "BundleDamaged(notBundle: header)"},
      {"not a local header", patched([](QByteArray& b) { b[0] = 'Q'; }), "BundleDamaged(notBundle: header)"},
      {"other mimetype content", patched([](QByteArray& b) { b[40] = 'X'; }), "BundleDamaged(notBundle: header)"},
      {"cut short", good.left(good.size() - 1), "BundleDamaged(incomplete: no end record)"},
      {"a byte after the comment", good + QByteArray(1, '\0'), "BundleDamaged(incomplete: no end record)"},
      {"a second disk", patched([&](QByteArray& b) { patchU16(b, layout.endRecord + 4, 1); }), "BundleDamaged(damaged: end record)"},
      {"a gap before the end record",
       patched([&](QByteArray& b) { b.insert(qsizetype(layout.endRecord), '\0'); }), "BundleDamaged(damaged: cd gap)"},
      {"deflated", patched([&](QByteArray& b) { patchU16(b, second + 10, 8); }), "BundleDamaged(damaged: method)"},
      {"encrypted", patched([&](QByteArray& b) { patchU16(b, second + 8, 0x0801); }), "BundleDamaged(damaged: flags)"},
      {"version 46", patched([&](QByteArray& b) { patchU16(b, second + 6, 46); }), "BundleDamaged(damaged: version)"},
      {"name byte 127", patched([&](QByteArray& b) { b[qsizetype(second + 46)] = 0x7F; }), "BundleDamaged(damaged: name)"},
      {"sizes differ", patched([&](QByteArray& b) { patchU32(b, second + 20, 2); }), "BundleDamaged(damaged: sizes)"},
      {"local name differs", patched([&](QByteArray& b) { b[qsizetype(secondLocal + 30)] = 'y'; }),
       "BundleDamaged(damaged: local header)"},
      {"local crc differs", patched([&](QByteArray& b) { patchU32(b, secondLocal + 14, 1); }),
       "BundleDamaged(damaged: local header)"},
      {"runs into the next entry",
       patched([&](QByteArray& b) {
         // Both sizes are raised from 3 to 40 in both headers. If one were left, the check for
         // unequal sizes or for a differing local header would answer before the overlap is looked
         // at.
         patchU32(b, second + 20, 40);
         patchU32(b, second + 24, 40);
         patchU32(b, secondLocal + 18, 40);
         patchU32(b, secondLocal + 22, 40);
       }),
       "BundleDamaged(damaged: overlap)"},
      {"mimetype crc in the directory", patched([&](QByteArray& b) { patchU32(b, layout.centralHeaders[0] + 16, 7); }),
       "BundleDamaged(damaged: mimetype)"},
      {"a symlink",
       patched([&](QByteArray& b) {
         // The high byte 3 marks the entry as made on Unix, which gives the upper 16 bits of the
         // external attributes their meaning as a file mode. 0xA1FF is a symbolic link with all
         // permissions.
         patchU16(b, second + 4, 0x0314);
         patchU32(b, second + 38, 0xA1FFu << 16);
       }),
       "BundleDamaged(damaged: symlink)"},
  };
  for (const auto& c : cases) EXPECT_EQ(openedAs(dir_.path(), c.bytes), c.says) << c.name;

  // Names that differ only in letter case.
  const QByteArray twins = containerWith(
      dir_.path(), {{"a1", "x"}, {"B1", "y"}, {"manifest.json", "{}"}});
  const ZipLayout twinLayout = layoutOf(twins);
  QByteArray duplicate = twins;
  // B1 becomes A1 beside a1. The writer refuses such a pair, so it has to be patched in, and in
  // both headers, or the local header check would answer first.
  duplicate[qsizetype(twinLayout.centralHeaders[2] + 46)] = 'A';
  duplicate[qsizetype(u32At(twins, twinLayout.centralHeaders[2] + 42) + 30)] = 'A';
  EXPECT_EQ(openedAs(dir_.path(), duplicate), "BundleDamaged(damaged: duplicate name)");
  // No manifest, or one over 4 MiB.
  EXPECT_EQ(openedAs(dir_.path(), containerWith(dir_.path(), {{"a", "x"}})), "BundleDamaged(damaged: manifest)");
  EXPECT_EQ(openedAs(dir_.path(), containerWith(dir_.path(), {{"manifest.json", QByteArray(4 * 1024 * 1024 + 1, ' ')}})),
            "BundleDamaged(damaged: manifest)");
}

TEST_F(StoredZipTest, AcceptsAShortCommentAndCountsEntries) {
  QByteArray commented = twoEntries();
  // A container without a comment ends with the comment's length, a 16-bit field. It has to match
  // the three bytes appended next.
  patchU16(commented, commented.size() - 2, 3);
  commented.append("abc");
  EXPECT_EQ(openedAs(dir_.path(), commented), "ok");
  std::vector<std::pair<QString, QByteArray>> many;
  // With the manifest and mimetype this makes 5003 entries, one too many. Removing one leaves
  // 5002, which opens, so 5000 entries are allowed besides those two.
  for (int i = 0; i < 5001; ++i) many.emplace_back(QStringLiteral("e%1").arg(i), QByteArray());
  many.emplace_back("manifest.json", "{}");
  EXPECT_EQ(openedAs(dir_.path(), containerWith(dir_.path(), many)), "BundleDamaged(damaged: entry count)");
  many.erase(many.begin());
  EXPECT_EQ(openedAs(dir_.path(), containerWith(dir_.path(), many)), "ok");
}

// Rewrites the end record to mark only the directory's offset and puts the
// ZIP64 record and locator in front of it.
QByteArray withZip64Offset(const QByteArray& plain, std::uint64_t count64) {
  const ZipLayout layout = layoutOf(plain);
  QByteArray records;
  putU32(records, 0x06064B50);
  // The record counts its own length without the first 12 bytes, so 56 bytes are written as 44.
  putU64(records, 44);
  putU16(records, 45);
  putU16(records, 45);
  putU32(records, 0);
  putU32(records, 0);
  putU64(records, count64);
  putU64(records, count64);
  putU64(records, std::uint64_t(layout.cdSize));
  putU64(records, std::uint64_t(layout.cdOffset));
  putU32(records, 0x07064B50);
  putU32(records, 0);
  // The locator points to the ZIP64 record, which now stands where the end record was.
  putU64(records, std::uint64_t(layout.endRecord));
  putU32(records, 1);
  QByteArray end = plain.mid(qsizetype(layout.endRecord));
  // Only the directory's offset is marked as held elsewhere. The ordinary count and size stay in
  // place, so a different count in the ZIP64 record can be noticed.
  patchU32(end, 16, 0xFFFFFFFFu);
  return plain.left(qsizetype(layout.endRecord)) + records + end;
}

TEST_F(StoredZipTest, Zip64RecordsAreReadWhenMarkedAndMustAgree) {
  const QByteArray plain = twoEntries();
  EXPECT_EQ(openedAs(dir_.path(), withZip64Offset(plain, 3)), "ok");
  // The ordinary end record still says 3 entries, so a ZIP64 count of 4 contradicts it.
  EXPECT_EQ(openedAs(dir_.path(), withZip64Offset(plain, 4)), "BundleDamaged(damaged: zip64 disagrees)");
  // The writer's own ZIP64 layout, with a limit above the head's 28 bytes
  // (so the head stays fixed) and below every later offset and one size.
  StoredZipWriter writer(30);
  writer.create(path("zip64.varnolet"));
  writer.addBytes("mimetype", kMime);
  writer.addBytes("x1", QByteArray("one"));
  const WrittenZipEntry y = writer.addBytes("y", QByteArray(40, 'y'));
  writer.addBytes("manifest.json", QByteArray("{}"));
  writer.finish();
  const QByteArray big = readAll(path("zip64.varnolet"));
  EXPECT_EQ(big.left(66), bundleHeaderBytes());
  EXPECT_EQ(u16At(big, y.offset + 4), 45);             // the big entry's local header needs ZIP64
  EXPECT_EQ(u32At(big, y.offset + 18), 0xFFFFFFFFu);  // its sizes are in the extra field
  // The end record is 22 bytes long here and holds the directory's offset at 16, which is 6 bytes
  // before the end of the file.
  EXPECT_EQ(u32At(big, big.size() - 6), 0xFFFFFFFFu);  // the end record holds markers
  const StoredZipReader reader = StoredZipReader::open(path("zip64.varnolet"));
  EXPECT_EQ(reader.readSmall(*reader.find("x1")), "one");
  EXPECT_EQ(reader.readSmall(*reader.find("y")), QByteArray(40, 'y'));
  if (QFileInfo::exists("/usr/bin/python3")) {
    const ProgramRun listed = runProgram("/usr/bin/python3", {"-c",
        "import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); print(z.read('x1').decode(), [i.compress_type for i in z.infolist()], len(z.read('y')))",
        path("zip64.varnolet")});
    EXPECT_EQ(listed.exitCode, 0) << listed.output.toStdString();
    // Python reports compression type 0, stored, for all four entries, and finds the size of y
    // through its extra field.
    EXPECT_TRUE(listed.output.startsWith("one [0, 0, 0, 0] 40")) << listed.output.toStdString();
  }
}

TEST_F(StoredZipTest, SixtyFiveThousandEntriesGetZip64EndRecords) {
  StoredZipWriter writer;
  writer.create(path("many.zip"));
  writer.addBytes("mimetype", kMime);
  // Together with mimetype this is 65,535 entries, or 0xFFFF. That number is itself the marker for
  // a count held in the ZIP64 record, so it cannot stand as a plain count.
  for (int i = 0; i < 65'534; ++i) writer.addBytes(QString::number(i), QByteArray());
  writer.finish();
  const QByteArray bytes = readAll(path("many.zip"));
  EXPECT_EQ(u16At(bytes, bytes.size() - 12), 0xFFFF);
  // The locator is 20 bytes long and lies directly in front of the 22-byte end record.
  EXPECT_EQ(u32At(bytes, bytes.size() - 22 - 20), 0x07064B50u);
  // There is no manifest either, yet the count is what gets reported, so it is checked first.
  EXPECT_EQ(openedAs(dir_.path(), bytes), "BundleDamaged(damaged: entry count)");
  if (QFileInfo::exists("/usr/bin/python3")) {
    const ProgramRun counted = runProgram("/usr/bin/python3", {"-c",
        "import sys,zipfile; print(len(zipfile.ZipFile(sys.argv[1]).infolist()))", path("many.zip")});
    EXPECT_EQ(counted.output.trimmed(), "65535") << counted.output.toStdString();
  }
}

TEST_F(StoredZipTest, VerifiedReadsCheckCapsCrcDigestAndCancel) {
  const QByteArray data(3 * 1024 * 1024, 'z');
  writeAll(path("big.bin"), data);
  StoredZipWriter writer;
  writer.create(path("read.varnolet"));
  writer.addBytes("mimetype", kMime);
  writer.addFile("big", path("big.bin"), {}, std::nullopt, {}, data.size());
  // One byte over the 4 MiB that readSmall will load into memory.
  writer.addBytes("small", QByteArray(4 * 1024 * 1024 + 1, 's'));
  writer.addBytes("manifest.json", QByteArray("{}"));
  writer.finish();
  const StoredZipReader reader = StoredZipReader::open(path("read.varnolet"));
  const ZipEntry& big = *reader.find("big");
  const QString digest = storage::sha256Hex(data);
  const auto damagedText = [](auto call) -> std::string {
    try {
      call();
    } catch (const BundleDamaged& e) {
      return e.where().toStdString();
    }
    return "ok";
  };
  EXPECT_EQ(damagedText([&] { reader.readSmall(*reader.find("small")); }), "cap");
  EXPECT_EQ(reader.verify(big, digest, {}, {}), digest);
  EXPECT_EQ(damagedText([&] { reader.verify(big, QString(64, QLatin1Char('0')), {}, {}); }), "sha256");
  const QString target = path("out.bin");
  EXPECT_EQ(damagedText([&] { reader.copyTo(big, target, data.size(), QString(64, QLatin1Char('0')), {}, {}); }), "sha256");
  // The limit is one byte below the entry's size, so the copy is refused although the digest is
  // right.
  EXPECT_EQ(damagedText([&] { reader.copyTo(big, target, data.size() - 1, digest, {}, {}); }), "cap");
  // A copy that fails leaves neither the target nor its .part file, so a file under the target's
  // name is a complete one.
  EXPECT_FALSE(QFileInfo::exists(target) || QFileInfo::exists(target + ".part"));
  // A cancel that arrives with the last chunk still stops the copy.
  int chunks = 0;
  // The entry is 3 MiB, so the third progress call comes with its end. The reader has to ask about
  // cancelling once more after that, before the target takes its name.
  EXPECT_THROW(reader.copyTo(big, target, data.size(), digest, [&] { return chunks >= 3; }, [&](qint64) { ++chunks; }),
               BundleCancelled);
  EXPECT_FALSE(QFileInfo::exists(target) || QFileInfo::exists(target + ".part"));
  EXPECT_EQ(reader.copyTo(big, target, data.size(), digest, {}, {}), digest);
  EXPECT_EQ(readAll(target), data);

  // A flipped byte is a CRC failure; a file cut inside the data a short read.
  QByteArray flipped = readAll(path("read.varnolet"));
  // One z in the data becomes y while the headers stay intact, so the container still opens and
  // the damage shows when the data is read. The digest would differ too, but the CRC is compared
  // first.
  flipped[qsizetype(big.dataOffset + 10)] = 'y';
  writeAll(path("flipped.varnolet"), flipped);
  const StoredZipReader flippedReader = StoredZipReader::open(path("flipped.varnolet"));
  EXPECT_EQ(damagedText([&] { flippedReader.verify(*flippedReader.find("big"), digest, {}, {}); }), "crc");
}

TEST_F(StoredZipTest, InfoZipAndPythonReadWrittenFilesAsStored) {
  if (!QFileInfo::exists("/usr/bin/unzip") || !QFileInfo::exists("/usr/bin/python3")) GTEST_SKIP() << "no outside readers";
  writeAll(path("audio.bin"), QByteArray(70'000, 'a'));
  StoredZipWriter writer;
  writer.create(path("interop.varnolet"));
  writer.addBytes("mimetype", kMime);
  writer.addBytes("transcripts/0.json", QByteArray("[]"));
  writer.addFile("audio/0.mp3", path("audio.bin"), {}, std::nullopt, {}, 70'000);
  writer.addBytes("manifest.json", QByteArray("{}"));
  writer.finish();
  // unzip -t reads each entry and compares its CRC, so this covers the data as well as the
  // headers.
  const ProgramRun tested = runProgram("/usr/bin/unzip", {"-t", path("interop.varnolet")});
  EXPECT_EQ(tested.exitCode, 0) << tested.output.toStdString();
  EXPECT_TRUE(tested.output.contains("No errors detected")) << tested.output.toStdString();
  const ProgramRun info = runProgram("/usr/bin/zipinfo", {path("interop.varnolet")});
  // zipinfo prints "stor" for an entry without compression, once for each of the four.
  EXPECT_EQ(info.output.count(QStringLiteral(" stor ")), 4) << info.output.toStdString();
  const ProgramRun python = runProgram("/usr/bin/python3", {"-c",
      "import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); print(z.testzip(), [i.filename for i in z.infolist()])",
      path("interop.varnolet")});
  // testzip() returns None when no entry is bad, and the names come in the order in which they
  // were written.
  EXPECT_EQ(python.output.trimmed(), "None ['mimetype', 'transcripts/0.json', 'audio/0.mp3', 'manifest.json']");
}

}  // namespace
}  // namespace vn::sync

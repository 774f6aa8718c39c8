// Bundle test helpers.
#include "tests/shared/core/sync/bundle/bundle_test_support.h"

#include "shared/core/sync/bundle/stored_zip_writer.h"
#include "shared/core/sync/bundle/bundle_paths.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace vn::sync::bundletest {

// Gives the bundle suites finished containers, a small book to write and access to raw bytes by
// offset. containerWith writes through StoredZipWriter and returns the file's bytes; layoutOf then
// finds the offsets that the patch and read helpers take. smallBookPlan puts its audio files in
// the folder, which has to exist until the plan has been written. A file that cannot be opened is
// recorded as a test failure, but the helper carries on.
QByteArray readAll(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  return file.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  file.write(bytes);
}

void patchU16(QByteArray& bytes, qint64 offset, std::uint16_t value) {
  // Low byte first: 0x1234 is stored as 34 12. The offset must lie inside the array.
  bytes[qsizetype(offset)] = char(value & 0xFF);
  bytes[qsizetype(offset + 1)] = char(value >> 8);
}

void patchU32(QByteArray& bytes, qint64 offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[qsizetype(offset + i)] = char((value >> (8 * i)) & 0xFF);
}

std::uint32_t u32At(const QByteArray& bytes, qint64 offset) {
  std::uint32_t value = 0;
  // The cast matters where char is signed: a byte of 0xFF would otherwise widen to -1 and set all
  // the higher bits.
  for (int i = 3; i >= 0; --i) value = (value << 8) | std::uint8_t(bytes[qsizetype(offset + i)]);
  return value;
}

std::uint16_t u16At(const QByteArray& bytes, qint64 offset) {
  return std::uint16_t(std::uint8_t(bytes[qsizetype(offset)]) | std::uint8_t(bytes[qsizetype(offset + 1)]) << 8);
}

ZipLayout layoutOf(const QByteArray& bytes) {
  ZipLayout layout;
  // The end record is 22 bytes long when the archive has no comment, so it starts that far from
  // the end.
  layout.endRecord = bytes.size() - 22;
  layout.cdSize = u32At(bytes, layout.endRecord + 12);
  layout.cdOffset = u32At(bytes, layout.endRecord + 16);
  for (qint64 at = layout.cdOffset; at < layout.cdOffset + layout.cdSize;) {
    layout.centralHeaders.push_back(at);
    // A central header has 46 fixed bytes, then the name and the extra field. An 8-byte name
    // without extra data moves on by 54. Entry comments are not counted, so the entries must have
    // none.
    at += 46 + u16At(bytes, at + 28) + u16At(bytes, at + 30);
  }
  return layout;
}

QByteArray containerWith(const QString& folder, const std::vector<std::pair<QString, QByteArray>>& entries) {
  const QString path = folder + QStringLiteral("/container.zip");
  StoredZipWriter writer;
  writer.create(path);
  // Minus one leaves out the terminating zero, so the entry holds the text alone.
  writer.addBytes(QStringLiteral("mimetype"), QByteArrayView(kBundleMimeType, qsizetype(sizeof kBundleMimeType - 1)));
  for (const auto& [name, data] : entries) writer.addBytes(name, data);
  writer.finish();
  return readAll(path);
}

BundleWritePlan smallBookPlan(const QString& folder) {
  BundleWritePlan plan;
  BundleManifest& m = plan.manifest;
  m.bundleId = QStringLiteral("3f2a9c1e-bundle");
  m.createdAtMs = 1'700'000'000'000;
  m.createdBy = {QStringLiteral("varnolet-desktop"), QStringLiteral("1.0.1"), QStringLiteral("windows")};
  m.requirements = {QStringLiteral("1.0.0"), QStringLiteral("0.1.0")};
  m.producer = Producer{QStringLiteral("varnolet-desktop"), QStringLiteral("1.0.1"), QStringLiteral("base.en"), 3,
                        std::nullopt};
  m.book.title = QStringLiteral("A Small Book");
  m.book.category = QStringLiteral("fiction");
  m.book.durationMs = 3000;
  m.book.topology = WireTopology::separateFiles;
  for (int i = 0; i < 3; ++i) {
    m.book.chapters.push_back(WireChapter{QStringLiteral("c%1").arg(i), i, i * 1000, (i + 1) * 1000, 1000,
                                          QStringLiteral("f%1").arg(i), std::nullopt});
    const QString audio = folder + QStringLiteral("/a%1.mp3").arg(i);
    // Sizes 2000, 2001 and 2002 with different letters make a mixed-up file show.
    writeAll(audio, QByteArray(2000 + i, char('a' + i)));
    BundlePart part = BundlePart::onDisk(QStringLiteral("audio/%1.mp3").arg(i), QStringLiteral("audio"), audio);
    part.fileId = QStringLiteral("f%1").arg(i);
    part.mime = QStringLiteral("audio/mpeg");
    plan.parts.push_back(part);
  }
  for (int i = 0; i < 2; ++i) {
    BundlePart transcript = BundlePart::inMemory(QStringLiteral("transcripts/%1.json").arg(i), QStringLiteral("transcript"),
                                                 QByteArray(R"([[{"w":"hello","s":0,"e":400}]])"));
    transcript.chapterId = QStringLiteral("c%1").arg(i);
    plan.parts.push_back(transcript);
  }
  BundlePart cover = BundlePart::inMemory(QStringLiteral("cover.png"), QStringLiteral("cover"), QByteArray("\x89PNG\r\n\x1a\nxx"));
  cover.mime = QStringLiteral("image/png");
  plan.parts.push_back(cover);
  return plan;
}

ProgramRun runProgram(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  // A program that does not start or runs past 60 seconds gives the default result: exit code -1
  // and no output.
  if (!process.waitForFinished(60'000)) return {};
  return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

}  // namespace vn::sync::bundletest

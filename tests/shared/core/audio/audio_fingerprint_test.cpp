// Bounded fingerprints over files written byte for byte: window edges, the
// overlap, the trailer's byte order, empty and unreadable files.
#include "shared/core/audio/audio_fingerprint.h"

#include "tests/support/await_task.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>

namespace vn::audio {
namespace {

// Writes files of known bytes and compares each fingerprint with a SHA-256 the test computes from
// the same bytes. What gets hashed is the first MiB, the last MiB if the file is larger than one,
// and an 8-byte number. audioSourceFingerprint() uses the file size as that number, puts a prefix
// before the hex digits and answers nothing for empty or unreadable files.
// computeAudioFingerprint() takes the number from its caller, returns bare hex digits and throws
// if the file cannot be read.
constexpr qint64 kMiB = 1048576;

class FingerprintTest : public ::testing::Test {
 protected:
  // Bytes that differ by position, so a wrong window shows.
  static QByteArray pattern(qint64 size, int seed = 0) {
    QByteArray bytes(size, Qt::Uninitialized);
    char* out = bytes.data();  // not operator[], which checks for sharing at every byte of an unoptimised build
    // i * 131 alone would repeat every 256 bytes; the i / 251 term shifts the sequence along, so
    // windows at different offsets differ.
    for (qint64 i = 0; i < size; ++i) out[i] = static_cast<char>((i * 131 + seed * 7 + i / 251) & 0xff);
    return bytes;
  }
  QString write(const QString& name, const QByteArray& bytes) {
    const QString path = dir_.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  static QByteArray le(qint64 v) {
    QByteArray out(8, '\0');
    // Lowest byte first: 1000 is 0x03E8 and gives E8 03 and six zero bytes.
    for (int i = 0; i < 8; ++i) out[i] = static_cast<char>((static_cast<quint64>(v) >> (8 * i)) & 0xff);
    return out;
  }
  static QString sha(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
  }

  QTemporaryDir dir_;
};

TEST_F(FingerprintTest, WindowsAndTrailer) {
  struct Case {
    qint64 size;
    qint64 tailFrom;  // -1: no tail
  };
  // The tail starts at size - 1 MiB, for example 1500000 - 1048576 = 451424. Below 2 MiB it
  // overlaps the head and the shared bytes are hashed twice; at 2 MiB + 5 the five bytes between
  // the windows are not hashed at all.
  for (const Case& c : {Case{1, -1}, Case{kMiB, -1}, Case{kMiB + 1, 1}, Case{1500000, 451424}, Case{2 * kMiB + 5, kMiB + 5}}) {
    const QByteArray bytes = pattern(c.size);
    const QString path = write(QStringLiteral("f%1.bin").arg(c.size), bytes);
    QByteArray hashed = bytes.left(std::min(c.size, kMiB));
    if (c.tailFrom >= 0) hashed += bytes.mid(c.tailFrom);
    EXPECT_EQ(test::await(audioSourceFingerprint(path)), QStringLiteral("reference-v2:") + sha(hashed + le(c.size)))
        << c.size;
    // 4242 is none of the sizes, so the match shows that the trailer comes from the argument.
    EXPECT_EQ(test::await(computeAudioFingerprint(path, 4242)), sha(hashed + le(4242))) << c.size;
  }
}

TEST_F(FingerprintTest, SourceFormIsSeventySevenCharacters) {
  const auto fp = test::await(audioSourceFingerprint(write("a.bin", pattern(1000))));
  ASSERT_TRUE(fp.has_value());
  // 13 characters of prefix and 64 hex digits.
  EXPECT_EQ(fp->size(), 77);
  EXPECT_TRUE(fp->startsWith("reference-v2:"));
  EXPECT_EQ(fp->mid(13), fp->mid(13).toLower());
}

TEST_F(FingerprintTest, TrailerIsLittleEndian) {
  const QString path = write("one.bin", QByteArray(1, 'x'));
  // The trailer is spelled out here and not made with le(), so the byte order is checked apart
  // from that helper.
  const QByteArray expected = QByteArray(1, 'x') + QByteArray::fromHex("0100000000000000");
  EXPECT_EQ(test::await(audioSourceFingerprint(path)), QStringLiteral("reference-v2:") + sha(expected));
}

TEST_F(FingerprintTest, SameEndsDifferentSizesDiffer) {
  // Both files have the same first and last MiB, and the 10 or 20 bytes between them lie outside
  // the windows. Only the size in the trailer tells them apart.
  QByteArray head = pattern(kMiB, 1);
  QByteArray tail = pattern(kMiB, 2);
  const QString small = write("small.bin", head + QByteArray(10, 'm') + tail);
  const QString large = write("large.bin", head + QByteArray(20, 'm') + tail);
  EXPECT_NE(test::await(audioSourceFingerprint(small)), test::await(audioSourceFingerprint(large)));
}

TEST_F(FingerprintTest, BookFingerprintFollowsTheValue) {
  const QString path = write("book.bin", pattern(5000));
  const QString a = test::await(computeAudioFingerprint(path, 1000));
  EXPECT_EQ(a.size(), 64);
  EXPECT_EQ(a, test::await(computeAudioFingerprint(path, 1000)));
  EXPECT_NE(a, test::await(computeAudioFingerprint(path, 1001)));
}

TEST_F(FingerprintTest, EmptyFile) {
  const QString path = write("empty.bin", {});
  EXPECT_EQ(test::await(audioSourceFingerprint(path)), std::nullopt);
  // With no content the hash covers the trailer alone, so an empty file still has a book
  // fingerprint.
  EXPECT_EQ(test::await(computeAudioFingerprint(path, 0)), sha(QByteArray(8, '\0')));
  EXPECT_EQ(test::await(computeAudioFingerprint(path, 0)),
            QStringLiteral("af5570f5a1810b7af78caf4bc70a660f0df51e42baf91d4de5b2328de0e83dfc"));
}

TEST_F(FingerprintTest, UnreadableFiles) {
  const QString missing = dir_.filePath("missing.bin");
  EXPECT_EQ(test::await(audioSourceFingerprint(missing)), std::nullopt);
  // A folder exists but cannot be read as a file, so it counts as unreadable.
  EXPECT_EQ(test::await(audioSourceFingerprint(dir_.path())), std::nullopt);
  EXPECT_THROW(test::await(computeAudioFingerprint(missing, 5)), std::runtime_error);
  const QString locked = write("locked.bin", pattern(100));
  QFile::setPermissions(locked, QFileDevice::Permissions{});
  if (!QFile(locked).open(QIODevice::ReadOnly)) {  // not when running as root
    EXPECT_EQ(test::await(audioSourceFingerprint(locked)), std::nullopt);
    EXPECT_THROW(test::await(computeAudioFingerprint(locked, 5)), std::runtime_error);
  }
}

}  // namespace
}  // namespace vn::audio

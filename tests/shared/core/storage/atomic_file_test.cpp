// Atomic writes and setting aside unreadable store files, on a real temp folder.
#include "shared/core/storage/atomic_file.h"
#include "shared/core/storage/file_digest.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vn::storage {
namespace {

// Each test works in a temporary folder of its own, puts files there with writeFileAtomically,
// runs a storage operation and reads the result back from disk through slurp. Several tests also
// look at the folder listing or the temp name, so a leftover temp file fails them just as wrong
// content does. slurp gives an empty array both for an empty file and for one it cannot open, so
// absence is checked with QFile::exists instead.
QByteArray slurp(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

TEST(AtomicFile, ReplacesTheTargetAndLeavesNoTempBehind) {
  QTemporaryDir dir;
  const QString target = dir.filePath("store.json");
  writeFileAtomically(target, "first");
  writeFileAtomically(target, "second", "worker-2");
  EXPECT_EQ(slurp(target), "second");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"store.json"});
}

TEST(AtomicFile, CopyIntoPlaceReplacesTheTargetThroughTheTempName) {
  QTemporaryDir dir;
  const QString source = dir.filePath("source.bin");
  const QString target = dir.filePath("model.bin");
  // 3 << 20 is 3 * 1,048,576 = 3,145,728 bytes, far more than the three bytes of the old target,
  // so a copy cut short shows up in the comparison.
  writeFileAtomically(source, QByteArray(3 << 20, 'm'));
  writeFileAtomically(target, "old");
  copyIntoPlace(source, target + ".part", target);
  EXPECT_EQ(slurp(target), QByteArray(3 << 20, 'm'));
  EXPECT_FALSE(QFile::exists(target + ".part"));
  // A missing source changes nothing and leaves no temp file.
  EXPECT_THROW(copyIntoPlace(dir.filePath("absent"), target + ".part", target), std::runtime_error);
  EXPECT_EQ(slurp(target).size(), 3 << 20);
  EXPECT_FALSE(QFile::exists(target + ".part"));
}

TEST(FileDigest, StreamsTheSha256OfAFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath("abc");
  writeFileAtomically(path, "abc");
  EXPECT_EQ(sha256HexOfFile(path), QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
  EXPECT_EQ(sha256HexOfFile(dir.filePath("absent")), std::nullopt);
}

TEST(AtomicFile, FailureKeepsTheOldFileAndReportsThePath) {
  QTemporaryDir dir;
  const QString target = dir.filePath("store.json");
  writeFileAtomically(target, "kept");
  // A folder squatting on the temp name makes the write fail before the rename.
  ASSERT_TRUE(QDir(dir.path()).mkdir("store.json.tmp"));
  try {
    // With no third argument the temp name is the target plus ".tmp", which is exactly where the
    // folder made above sits.
    writeFileAtomically(target, "lost");
    FAIL() << "expected a failure";
  } catch (const std::runtime_error& e) {
    // indexOf gives -1 when the text is absent, so the message has to name the temp path; naming
    // only store.json is not enough.
    EXPECT_NE(QString::fromUtf8(e.what()).indexOf("store.json.tmp"), -1) << e.what();
  }
  EXPECT_EQ(slurp(target), "kept");
  // The parent folder "missing" is not created on the way; the write fails instead.
  EXPECT_THROW(writeFileAtomically(dir.filePath("missing/x.json"), "x"), std::runtime_error);
}

TEST(AtomicFile, MovesAFinishedTempFileOverTheTarget) {
  QTemporaryDir dir;
  const QString target = dir.filePath("model.bin");
  writeFileAtomically(target, "old");
  writeFileAtomically(target + ".tmp-1", "new");
  moveIntoPlace(target + ".tmp-1", target);
  EXPECT_EQ(slurp(target), "new");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"model.bin"});

  EXPECT_THROW(moveIntoPlace(dir.filePath("missing.tmp"), target), std::runtime_error);
  writeFileAtomically(target + ".tmp-2", "stray");
  ASSERT_TRUE(QDir(dir.path()).mkdir("blocked"));
  // A folder with something in it cannot be removed by a plain rmdir, so clearing the target first
  // would not let the move through either.
  ASSERT_TRUE(QDir(dir.path()).mkdir("blocked/inside"));
  EXPECT_THROW(moveIntoPlace(target + ".tmp-2", dir.filePath("blocked")), std::runtime_error)
      << "a folder in the way";
  EXPECT_FALSE(QFile::exists(target + ".tmp-2")) << "the temp file goes on failure";
  EXPECT_EQ(slurp(target), "new");
}

TEST(AtomicFile, SetsAsideUnreadableFilesUnderFreshNames) {
  QTemporaryDir dir;
  const QString target = dir.filePath("prefs.json");
  // Nothing to set aside is not an error: the answer is an empty path.
  EXPECT_TRUE(setAsideUnreadable(target).isEmpty());
  writeFileAtomically(target, "{broken");
  const QString first = setAsideUnreadable(target);
  // The first call moved the file away, so the name is free and this write creates it anew.
  writeFileAtomically(target, "{broken again");
  const QString second = setAsideUnreadable(target);
  EXPECT_TRUE(first.startsWith(target + ".unreadable-"));
  EXPECT_NE(first, second);
  EXPECT_FALSE(QFile::exists(target));
  EXPECT_EQ(slurp(first), "{broken");
  EXPECT_EQ(slurp(second), "{broken again");

  // A folder name that holds a placeholder stays the folder the file is in.
  ASSERT_TRUE(QDir(dir.path()).mkpath("50%2 off"));
  // QString::arg reads "%2" as a placeholder, so building the new name by chained arg calls with
  // the path put in first would change the folder part.
  const QString odd = dir.filePath("50%2 off/prefs.json");
  writeFileAtomically(odd, "{odd");
  const QString aside = setAsideUnreadable(odd);
  EXPECT_TRUE(aside.startsWith(odd + ".unreadable-")) << aside.toStdString();
  EXPECT_EQ(slurp(aside), "{odd");
}

}  // namespace
}  // namespace vn::storage

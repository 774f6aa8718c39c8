// Reading back and restoring replaces that a crash cut, on real folders, and
// the move and error tests the bundle code shares.
#include "shared/core/sync/atomic_replace.h"
#include "shared/core/sync/cut_replace.h"

#include "shared/core/platform/file_system_error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vn::sync {
namespace {

class CutReplaceTest : public ::testing::Test {
 protected:
  // The assertion ends only this helper, so a failed open marks the test but lets it run on. The
  // file closes when f goes out of scope.
  void put(const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  QByteArray read(const QString& name) {
    QFile f(dir.filePath(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  QStringList names() { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }
  QString target() { return dir.filePath(QStringLiteral("j.json")); }
  static bool good(const QByteArray& bytes) { return bytes.startsWith("good"); }

  QTemporaryDir dir;
};

// With no target, the highest-numbered temporary is tried first, and the backup is the fallback if
// the content check refuses it. The backup counts only beside a temporary that is not newer: a bad
// temporary 200 over backup 100 gives nothing, and neither does a lone backup. A temporary without
// a number does not block backup 5. An existing target is left as it is.
TEST_F(CutReplaceTest, TheCrashTableDecidesWhatComesBack) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> files;
    CutReplaceRestore result;
    QByteArray content;  // of j.json afterwards
  };
  const std::vector<Case> cases{
      {"between the renames, good temporary", {{"j.json.tmp-100", "good new"}, {"j.json.backup-200", "good old"}},
       CutReplaceRestore::fromTemp, "good new"},
      {"between the renames, bad temporary", {{"j.json.tmp-100", "bad"}, {"j.json.backup-200", "good old"}},
       CutReplaceRestore::fromBackup, "good old"},
      {"temporary newer than the backup", {{"j.json.tmp-200", "bad"}, {"j.json.backup-100", "good old"}},
       CutReplaceRestore::none, "<missing>"},
      {"plain temporary that fails", {{"j.json.tmp", "bad"}, {"j.json.backup-5", "good old"}},
       CutReplaceRestore::fromBackup, "good old"},
      {"only the higher temporary is tried",
       {{"j.json.tmp-100", "good low"}, {"j.json.tmp-150", "bad"}, {"j.json.backup-200", "good old"}},
       CutReplaceRestore::fromBackup, "good old"},
      {"a lone backup", {{"j.json.backup-200", "good old"}}, CutReplaceRestore::none, "<missing>"},
      {"the target is there", {{"j.json", "current"}, {"j.json.tmp-1", "good"}, {"j.json.backup-2", "good"}},
       CutReplaceRestore::none, "current"},
  };
  for (const Case& c : cases) {
    for (const QString& name : names()) QFile::remove(dir.filePath(name));
    for (const auto& [name, bytes] : c.files) put(QString::fromLatin1(name), bytes);
    // Reading must come before restoring, which removes the leftovers. It has to predict the same
    // content that the restore then puts in place.
    const auto expected = readCutReplace(target(), good);
    EXPECT_EQ(restoreCutReplace(target(), good), c.result) << c.name;
    EXPECT_EQ(read(QStringLiteral("j.json")), c.content) << c.name;
    if (c.result != CutReplaceRestore::none) {
      EXPECT_EQ(expected, c.content) << c.name;
    }
    // Whatever the outcome, the temporaries and backups are gone afterwards, even when nothing was
    // restored.
    EXPECT_EQ(names(), c.content == "<missing>" ? QStringList{} : QStringList{QStringLiteral("j.json")}) << c.name;
  }
}

TEST_F(CutReplaceTest, OddNamesAreLeftAloneOrNeverChosen) {
  // A suffix that is not all digits is not taken as a leftover, so the file stays. The long run of
  // nines overflows 64 bits: that backup is cleared away but not chosen, though it passes the
  // content check and the temporary fails it.
  put(QStringLiteral("j.json.backup-12x"), "good");
  put(QStringLiteral("j.json.backup-99999999999999999999999"), "good");
  put(QStringLiteral("j.json.tmp-3"), "bad");
  EXPECT_EQ(restoreCutReplace(target(), good), CutReplaceRestore::none);
  EXPECT_EQ(names(), QStringList{QStringLiteral("j.json.backup-12x")});
  EXPECT_EQ(restoreCutReplace(dir.filePath(QStringLiteral("none/j.json")), good), CutReplaceRestore::none);
}

// The code in the error decides, not its wording: the runtime_error says the right words and still
// does not count. An exceeded quota (EDQUOT) is treated like a full disk.
TEST(SharedFileErrors, OnlyFileSystemErrorsWithTheirCodeCount) {
  const auto fsError = [](int error) {
    return platform::FileSystemError(QStringLiteral("x"), QStringLiteral("p"), platform::OsError::fromErrno(error));
  };
  EXPECT_TRUE(isNoSpace(fsError(ENOSPC)));
  EXPECT_TRUE(isNoSpace(fsError(EDQUOT)));
  EXPECT_FALSE(isNoSpace(fsError(ENOTEMPTY)));
  EXPECT_FALSE(isNoSpace(platform::FileSystemError(QStringLiteral("x"), QStringLiteral("p"))));
  EXPECT_FALSE(isNoSpace(std::runtime_error("No space left on device")));
  EXPECT_TRUE(isFileTooLarge(fsError(EFBIG)));
  EXPECT_FALSE(isFileTooLarge(fsError(ENOSPC)));
}

TEST(MoveFile, RenamesAndCopiesAcrossVolumes) {
  QTemporaryDir here;
  const QString source = here.filePath(QStringLiteral("a"));
  QFile f(source);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("content");
  f.close();
  moveFileNow(source, here.filePath(QStringLiteral("b")));
  EXPECT_FALSE(QFile::exists(source));
  EXPECT_TRUE(QFile::exists(here.filePath(QStringLiteral("b"))));

  // /dev/shm is usually a memory file system of its own; a rename to another file system fails
  // with EXDEV, so the content has to be copied. If both folders report the same st_dev, the rest
  // would repeat the plain rename, so the test is skipped.
  QTemporaryDir other(QStringLiteral("/dev/shm/vn-move-XXXXXX"));
  struct stat a {}, b {};
  if (!other.isValid() || ::stat(QFile::encodeName(here.path()).constData(), &a) != 0 ||
      ::stat(QFile::encodeName(other.path()).constData(), &b) != 0 || a.st_dev == b.st_dev) {
    GTEST_SKIP() << "no second volume";
  }
  const QString across = other.filePath(QStringLiteral("c"));
  moveFileNow(here.filePath(QStringLiteral("b")), across);
  EXPECT_FALSE(QFile::exists(here.filePath(QStringLiteral("b"))));
  // No .part file may remain beside the target once the move is complete.
  EXPECT_FALSE(QFile::exists(across + QStringLiteral(".part")));
  QFile moved(across);
  ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
  EXPECT_EQ(moved.readAll(), QByteArray("content"));
  EXPECT_THROW(moveFileNow(here.filePath(QStringLiteral("gone")), other.filePath(QStringLiteral("d"))),
               platform::FileSystemError);
}

}  // namespace
}  // namespace vn::sync

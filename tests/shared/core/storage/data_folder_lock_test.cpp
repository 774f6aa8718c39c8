// The data folder's hold against another process (Python holding the same
// lock file, flock(1) asking for it), through the folder's own path and a link.
#include "shared/core/storage/data_folder_lock.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vn::storage {
namespace {

class DataFolderLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!QFile::exists(QStringLiteral("/usr/bin/flock")) || QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty()) {
      GTEST_SKIP() << "flock(1) (util-linux) or python3 is not installed";
    }
    ASSERT_TRUE(QDir().mkpath(folder()));
  }
  QString folder() const { return dir_.filePath(QStringLiteral("data")); }
  QString lockFile() const { return QDir(folder()).filePath(QString::fromLatin1(kDataFolderLockName)); }

  // Another process holding the lock file until it is killed; started once
  // it holds it.
  std::unique_ptr<QProcess> otherHolder() {
    auto child = std::make_unique<QProcess>();
    // Python's flock(2), in one process: killing it ends the hold (flock(1)
    // would pass the lock on to the command it starts).
    child->start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import fcntl, sys, time\n"
                                 "f = open(sys.argv[1], 'a')\n"
                                 "fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)\n"
                                 "print('held', flush=True)\n"
                                 "time.sleep(60)\n"),
                  lockFile()});
    EXPECT_TRUE(child->waitForReadyRead(10'000));
    EXPECT_EQ(child->readAll().trimmed(), QByteArray("held"));
    return child;
  }

  QTemporaryDir dir_;
};

TEST_F(DataFolderLockTest, AFolderAnotherLiveProcessHoldsIsNotOursUntilItEnds) {
  ASSERT_TRUE(QFile::link(folder(), dir_.filePath(QStringLiteral("link"))));
  auto other = otherHolder();
  EXPECT_EQ(holdDataFolder(folder()), DataFolderHold::heldElsewhere);
  EXPECT_EQ(dataFolderHold(), DataFolderHold::heldElsewhere);
  EXPECT_EQ(holdDataFolder(dir_.filePath(QStringLiteral("link"))), DataFolderHold::heldElsewhere)
      << "another path to the folder is the same folder";

  other->kill();
  other->waitForFinished(10'000);
  EXPECT_EQ(holdDataFolder(folder()), DataFolderHold::held) << "the hold ended with its process";
  EXPECT_EQ(holdDataFolder(folder()), DataFolderHold::held);

  // Now this process holds it: another one cannot.
  const int asked = QProcess::execute(QStringLiteral("/usr/bin/flock"), {QStringLiteral("-x"), QStringLiteral("-n"), lockFile(),
                                                                         QStringLiteral("true")});
  EXPECT_EQ(asked, 1) << "flock(1) exits 1 when the lock is held";
}

}  // namespace
}  // namespace vn::storage

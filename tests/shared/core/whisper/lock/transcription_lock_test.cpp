// The transcription lock within one process and across processes (a second
// program that holds it and is killed), and the decode cache's room rule.
#include "shared/core/whisper/lock/decode_cache_room.h"
#include "shared/core/whisper/lock/transcription_lock.h"

#include "shared/core/platform/free_disk_space.h"
#include "shared/core/storage/app_paths.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/fixed_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vn::whisperlock {
namespace {

using vn::test::await;

class TranscriptionLockTest : public ::testing::Test {
 protected:
  // The documents root of the test's data folder.
  QString root() const { return paths->appDocumentsRoot(); }
  QCoro::Task<std::unique_ptr<TranscriptionLock>> tryAcquire() const { return TranscriptionLock::tryAcquire(root()); }
  QString lockFile() const { return TranscriptionLock::lockFilePath(root()); }

  // A second window of the application; answers what it got.
  QString startHolder(QProcess& holder) {
    holder.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/vn_transcription_lock_holder"));
    holder.setArguments({root()});
    holder.start();
    if (!holder.waitForStarted(10000) || !holder.waitForReadyRead(10000)) return QStringLiteral("(no answer)");
    return QString::fromUtf8(holder.readLine()).trimmed();
  }

  QTemporaryDir dir;
  std::shared_ptr<storage::AppPaths> paths = vn::test::pathsIn(dir.filePath(QStringLiteral("support")));
};

TEST_F(TranscriptionLockTest, OneHolderInThisProcessAndTheFileStaysEmpty) {
  std::unique_ptr<TranscriptionLock> first = await(tryAcquire());
  ASSERT_TRUE(first);
  EXPECT_EQ(lockFile(), root() + QStringLiteral("/transcription.lock"));
  EXPECT_FALSE(await(tryAcquire()));
  await(first->release());
  EXPECT_FALSE(first->held());
  await(first->release());  // a second release does nothing
  std::unique_ptr<TranscriptionLock> second = await(tryAcquire());
  EXPECT_TRUE(second);
  await(second->release());
  // The release of the first hold did not end the second.
  std::unique_ptr<TranscriptionLock> third = await(tryAcquire());
  ASSERT_TRUE(third);
  EXPECT_FALSE(await(tryAcquire()));
  third.reset();  // dropping a hold releases it
  EXPECT_TRUE(await(tryAcquire()));
  const QFileInfo file(lockFile());
  EXPECT_TRUE(file.exists());
  EXPECT_EQ(file.size(), 0);
}

TEST_F(TranscriptionLockTest, AnotherProcessHoldsItUntilItCrashes) {
  QProcess holder;
  ASSERT_EQ(startHolder(holder), QStringLiteral("held"));
  EXPECT_FALSE(await(tryAcquire()));
  holder.kill();
  ASSERT_TRUE(holder.waitForFinished(10000));
  EXPECT_TRUE(QFile::exists(lockFile()));  // left behind, and it does not block
  std::unique_ptr<TranscriptionLock> mine = await(tryAcquire());
  ASSERT_TRUE(mine);

  QProcess second;
  EXPECT_EQ(startHolder(second), QStringLiteral("none"));
  second.kill();
  second.waitForFinished(10000);
}

TEST_F(TranscriptionLockTest, AnUnwritableDocumentsRootGivesNone) {
  const QString folder = root();
  ASSERT_TRUE(QDir().mkpath(folder));
  const QByteArray name = QFile::encodeName(folder);
  if (::geteuid() != 0) {
    ASSERT_EQ(::chmod(name.constData(), 0500), 0);
    EXPECT_FALSE(await(tryAcquire()));
    ::chmod(name.constData(), 0700);
    return;
  }
  // Root writes into any folder: a second window of the application, started
  // without the power to pass over a folder's permissions, meets the refusal
  // instead. First it may write there, then not.
  const auto unprivileged = [](QProcess& p) {
    p.setChildProcessModifier([] {
      if (::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 ||
          ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0) {
        ::_exit(3);
      }
    });
  };
  ASSERT_EQ(::chmod(name.constData(), 0777), 0);
  QProcess writer;
  unprivileged(writer);
  ASSERT_EQ(startHolder(writer), QStringLiteral("held")) << "the other window takes it in a folder it may write to";
  writer.kill();
  ASSERT_TRUE(writer.waitForFinished(10000));
  ASSERT_TRUE(QFile::remove(lockFile()));

  ASSERT_EQ(::chmod(name.constData(), 0555), 0);
  QProcess refused;
  unprivileged(refused);
  EXPECT_EQ(startHolder(refused), QStringLiteral("none"));
  refused.kill();
  refused.waitForFinished(10000);
  EXPECT_FALSE(QFile::exists(lockFile())) << "nothing was made in the folder";
  ::chmod(name.constData(), 0700);
}

TEST_F(TranscriptionLockTest, ARootThatIsAFileGivesNone) {
  // Stands for a documents root the file system refuses, also when running as root.
  QFile blocker(lockFile());
  ASSERT_TRUE(QFile::remove(blocker.fileName()) || !blocker.exists());
  ASSERT_TRUE(QDir().mkpath(blocker.fileName() + QStringLiteral("/inside")));
  EXPECT_FALSE(await(tryAcquire()));
}

TEST(DecodeCacheRoomTest, TheRule) {
  const qint64 hour = 3'600'000;
  const qint64 needed = hour * 32 + 536'870'912;
  EXPECT_EQ(decodeCacheBytesNeeded(hour), needed);
  struct Case {
    qint64 durationMs;
    std::optional<qint64> freeBytes;
    bool room;
  };
  const Case cases[] = {{hour, needed, true},          {hour, needed - 1, false}, {hour, std::nullopt, true},
                        {0, 0, true},                  {-5, 0, true},             {1, 536'870'912 + 31, false},
                        {1, 536'870'912 + 32, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(hasRoomForDecodeCache(c.durationMs, c.freeBytes), c.room) << c.durationMs << " " << c.freeBytes.value_or(-1);
  }
}

TEST(FreeDiskBytesTest, ARealVolumeAndAMissingPath) {
  QTemporaryDir dir;
  const std::optional<qint64> free = platform::freeDiskBytes(dir.path());
  ASSERT_TRUE(free);
  EXPECT_GT(*free, 0);
  EXPECT_FALSE(platform::freeDiskBytes(dir.filePath(QStringLiteral("missing/deeper"))));
  EXPECT_FALSE(platform::freeDiskBytes(QString()));
}

}  // namespace
}  // namespace vn::whisperlock

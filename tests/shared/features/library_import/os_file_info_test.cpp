// The file information of this system: the online-only mask, free space by
// statvfs, and drive kinds read from mount tables.
#include "shared/features/library_import/os_file_info.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vn::libraryimport {
namespace {

// Runs the mount table parser on a fixed text, the online-only mask on plain numbers, and the
// object from createOsFileInfo on the real file system. The parser works only from a table, a path
// and a predicate for removable devices, so its tests need no real mounts. The predicate here
// matches sdb by prefix, which makes sdb1 a stick and leaves sda1 and sdc1 fixed. The real-path
// test can't know the machine's disks, so it mostly checks bounds and presence.
bool removableSdb(const QString& device) { return device.startsWith(QLatin1String("sdb")); }

// The mount point is the fifth field, and the type and source follow a lone dash. The optional
// fields before the dash vary (none, shared:5, or shared:7 master:2), so the dash has to be found,
// not counted to. \040 is an escaped space that the parser must decode, and the last line must be
// skipped.
const char* const kMountInfo =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "30 22 0:25 / /scratch rw,nosuid shared:5 - tmpfs tmpfs rw\n"
    "31 22 0:40 / /mnt/share rw - cifs //srv/books rw\n"
    "32 22 0:41 / /mnt/nfs rw shared:7 master:2 - nfs4 srv:/export rw\n"
    "33 22 0:42 / /media/user/My\\040Stick rw - vfat /dev/sdb1 rw\n"
    "34 22 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro\n"
    "35 22 0:43 / /home/user/remote rw - fuse.sshfs user@host: rw\n"
    "36 22 0:44 / /mnt/ram rw - ramfs ramfs rw\n"
    "37 22 0:45 / /mnt/dvd ro - udf /dev/sr1 ro\n"
    "38 22 0:46 / /mnt/smb rw - smb3 //srv/x rw\n"
    "39 30 0:47 / /scratch/inner rw - ext4 /dev/sdc1 rw\n"
    "garbage line\n";

TEST(OsFileInfoTest, DriveKindsFromTheMountTable) {
  const struct {
    const char* path;
    DriveKind kind;
  } cases[] = {
      {"/home/user/book.mp3", DriveKind::fixed},
      {"/scratch/a.mp3", DriveKind::ramDisk},
      {"/scratchfile.mp3", DriveKind::fixed},  // a prefix of a mount point is not inside it
      {"/scratch/inner/a.mp3", DriveKind::fixed},
      {"/mnt/share/a.mp3", DriveKind::network},
      {"/mnt/nfs/a/b.mp3", DriveKind::network},
      {"/mnt/smb", DriveKind::network},
      {"/home/user/remote/x.mp3", DriveKind::network},
      {"/media/user/My Stick/a.mp3", DriveKind::removable},
      {"/media/cdrom/a.mp3", DriveKind::optical},
      {"/mnt/dvd/a.mp3", DriveKind::optical},
      {"/mnt/ram/a.mp3", DriveKind::ramDisk},
  };
  for (const auto& c : cases) {
    // The deepest mount wins: /scratch/inner/a.mp3 lies under /, /scratch and /scratch/inner, and
    // takes the ext4 line, not the tmpfs one.
    EXPECT_EQ(driveKindFromMountInfo(QString::fromUtf8(kMountInfo), QString::fromUtf8(c.path), &removableSdb), c.kind)
        << c.path;
  }
  EXPECT_EQ(driveKindFromMountInfo(QString(), "/a", &removableSdb), DriveKind::unknown);
  // Without a predicate no device counts as removable, so the same stick reads as fixed.
  EXPECT_EQ(driveKindFromMountInfo(QString::fromUtf8(kMountInfo), "/media/user/My Stick/a", nullptr),
            DriveKind::fixed);
}

TEST(OsFileInfoTest, LaterMountsOnTheSamePointWin) {
  const QString table =
      "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "40 22 0:50 / /mnt/x rw - ext4 /dev/sda2 rw\n"
      "41 40 0:51 / /mnt/x rw - nfs srv:/x rw\n";
  // Both lines name /mnt/x, so depth can't decide and the later nfs line covers the ext4 one.
  EXPECT_EQ(driveKindFromMountInfo(table, "/mnt/x/a", &removableSdb), DriveKind::network);
}

TEST(OsFileInfoTest, OnlineOnlyMask) {
  EXPECT_FALSE(isOnlineOnly(std::nullopt));
  EXPECT_FALSE(isOnlineOnly(0x20));
  EXPECT_TRUE(isOnlineOnly(0x1000));
  EXPECT_TRUE(isOnlineOnly(0x40000));
  // One matching bit is enough, whatever other bits are set.
  EXPECT_TRUE(isOnlineOnly(0x400000 | 0x20));
}

TEST(OsFileInfoTest, ThisSystemAnswersForRealPaths) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const auto info = createOsFileInfo();
  const std::optional<qint64> free = info->freeBytes(dir.path());
  ASSERT_TRUE(free.has_value());
  EXPECT_GE(*free, 0);
  // freeBytes does not climb to an existing parent, whereas driveKind below answers for a path
  // that is not there yet.
  EXPECT_EQ(info->freeBytes(dir.filePath("absent/x")), std::nullopt);
  EXPECT_EQ(info->attributes(dir.path()), std::nullopt);
  EXPECT_NE(info->driveKind(dir.path()), DriveKind::unknown);
  EXPECT_NE(info->driveKind(dir.filePath("not/yet/there.mp3")), DriveKind::unknown);
  EXPECT_EQ(info->driveKind("\\\\srv\\share\\a.mp3"), DriveKind::network);
  EXPECT_EQ(info->driveKind("relative/a.mp3"), DriveKind::unknown);
  EXPECT_FALSE(isRemovableBlockDevice("../../etc"));
}

TEST(OsFileInfoTest, TheFallbackKnowsNothing) {
  const NoOsFileInfo none;
  EXPECT_EQ(none.attributes("/a"), std::nullopt);
  EXPECT_EQ(none.freeBytes("/a"), std::nullopt);
  EXPECT_EQ(none.driveKind("/a"), DriveKind::fixed);
}

}  // namespace
}  // namespace vn::libraryimport

// The scanner's file system: listings and input paths on real temporary
// trees with links, long Windows paths as strings, buckets and ignored names.
#include "desktop/services/add/import_scanner/scan_file_system.h"

#include <QCoro/QCoroTask>
#include <map>
#include <sys/stat.h>

#include "tests/desktop/services/add/import_scanner/scan_tree_fixture.h"
#include "shared/core/platform/file_system_error.h"
#include "tests/support/await_task.h"
#include "tests/support/native_name_files.h"

namespace vn::importscanner {
namespace {

// Turns names and paths into scan entries and checks the result, first on plain strings and then
// on a temporary tree made by the fixture. Listing a folder reports a link as a link, while
// describing one input path looks through the link to its target. The fixture class waits for the
// asynchronous calls, so the tests read as plain steps. Names that are no valid text need links of
// their own, and the test for them builds a separate file system whose link folder it knows.
QString repeat(const QString& piece, qsizetype length) {
  QString out;
  while (out.size() < length) out += piece;
  return out.left(length);
}

TEST(WindowsExtendedPath, LongDriveAndSharePathsGetTheirPrefix) {
  // The drive part has 3 characters, so 236 more give 239, the greatest length that still stays as
  // it is. One more character brings the prefix.
  const QString drive239 = QStringLiteral("C:\\") + repeat("a", 236);
  ASSERT_EQ(drive239.size(), 239);
  EXPECT_EQ(windowsExtendedPath(drive239), drive239);

  const QString drive240 = QStringLiteral("C:\\") + repeat("b", 237);
  EXPECT_EQ(windowsExtendedPath(drive240), QStringLiteral("\\\\?\\") + drive240);

  // The share part has 15 characters (2 + 6 + 1 + 5 + 1), so 225 more reach 240. The two leading
  // backslashes are replaced by the UNC prefix, not kept behind it.
  const QString share240 = QStringLiteral("\\\\server\\share\\") + repeat("c", 225);
  ASSERT_EQ(share240.size(), 240);
  EXPECT_EQ(windowsExtendedPath(share240), QStringLiteral("\\\\?\\UNC\\server\\share\\") + repeat("c", 225));

  // Forward slashes become backslashes; "." and ".." segments are resolved.
  const QString tail = repeat("d", 240);
  EXPECT_EQ(windowsExtendedPath(QStringLiteral("D:/books/./x/../") + tail),
            QStringLiteral("\\\\?\\D:\\books\\") + tail);
  EXPECT_EQ(windowsExtendedPath(QStringLiteral("//nas/audio/") + tail),
            QStringLiteral("\\\\?\\UNC\\nas\\audio\\") + tail);

  // Left as given: already extended, relative, a drive without a backslash, POSIX.
  const QString unchanged[] = {
      QStringLiteral("\\\\?\\C:\\") + tail,
      QStringLiteral("books/./x/../") + tail,
      QStringLiteral("C:books/") + tail,
      QStringLiteral("/home/ann/books/../") + tail,
  };
  // Each of these is longer than 240 characters, so it is their form and not their length that
  // keeps them unchanged. A failure prints just the first 20 characters, since the rest is the
  // repeated tail.
  for (const QString& path : unchanged) EXPECT_EQ(windowsExtendedPath(path), path) << path.left(20).toStdString();
}

TEST(BucketForName, ExtensionsInAnyCase) {
  // The last extension decides. In ".mp3" nothing stands before the dot, so it counts as a bare
  // name, and the dot in "dir.v1/file" belongs to the folder; both end up in the other bucket.
  const std::map<QString, FileBucket> cases = {
      {"Cover.JPG", FileBucket::image},   {"book.M4B", FileBucket::audio},    {"book.aax", FileBucket::drm},
      {"notes.TXT", FileBucket::sidecar}, {"list.m3u8", FileBucket::sidecar}, {"readme", FileBucket::other},
      {"a.webma", FileBucket::audio},     {"x.m4p", FileBucket::drm},         {"story.epub", FileBucket::ebook},
      {"scan.PDF", FileBucket::ebook},    {"disc.cue", FileBucket::sidecar},  {"pic.bmp", FileBucket::image},
      {".mp3", FileBucket::other},        {"archive.zip", FileBucket::other}, {"dir.v1/file", FileBucket::other},
  };
  for (const auto& [name, bucket] : cases) EXPECT_EQ(bucketForName(name), bucket) << name.toStdString();
}

TEST(IsIgnoredName, HiddenPartialAndSystemNames) {
  for (const char* name : {".DS_Store", "~$notes.docx", "chapter1.mp3.part", "x.TMP", "a.crdownload", "Thumbs.db",
                           "desktop.ini", "@eaDir", "$RECYCLE.BIN", "System Volume Information"}) {
    EXPECT_TRUE(isIgnoredName(name)) << name;
  }
  // Near misses: a marker counts only in its own place. "thumbs.db.mp3" merely begins with a
  // system name, "a~$b.mp3" has the marker in the middle, and "part1.mp3" has no partial-download
  // ending.
  for (const char* name : {"part1.mp3", "Desktop", "thumbs.db.mp3", "a~$b.mp3"}) EXPECT_FALSE(isIgnoredName(name)) << name;
}

class ScanFileSystemTest : public ScanTreeTest {
 protected:
  // An error raised inside the task comes out of this call as an exception, which the EXPECT_THROW
  // checks below depend on.
  std::vector<ScanEntry> list(const QString& folder) { return test::await(fileSystem_->list(folder)); }
  std::optional<ScanEntry> entryOf(const QString& path) { return test::await(fileSystem_->entryOf(path)); }
};

TEST_F(ScanFileSystemTest, ListsChildrenWithoutFollowingLinks) {
  file("book/01.mp3", 1234);
  folder("book/CD1");
  folder("elsewhere");
  file("elsewhere/x.mp3");
  link(at("elsewhere"), "book/to-folder");
  link(at("elsewhere/x.mp3"), "book/to-file");
  // The target is never made; symlink accepts that, and the result is a dangling link.
  link(at("nothing-here"), "book/dangling");

  // Keyed by name, so the checks do not depend on the order of the listing. Five entries are one
  // file, one folder and three links; x.mp3 behind the folder link must not add a sixth.
  std::map<QString, ScanEntry> byName;
  for (const ScanEntry& e : list(at("book"))) byName[e.name] = e;
  ASSERT_EQ(byName.size(), 5u);
  EXPECT_EQ(byName["01.mp3"].kind, ScanEntryKind::file);
  EXPECT_EQ(byName["01.mp3"].size, 1234);
  EXPECT_EQ(byName["01.mp3"].modified, QFileInfo(at("book/01.mp3")).lastModified());
  EXPECT_EQ(byName["CD1"], (ScanEntry{"CD1", ScanEntryKind::directory, 0, std::nullopt}));
  for (const char* l : {"to-folder", "to-file", "dangling"}) {
    // The file behind "to-file" has the fixture's default 100 bytes, so a size of 0 shows that the
    // target was not looked at.
    EXPECT_EQ(byName[l], (ScanEntry{l, ScanEntryKind::link, 0, std::nullopt})) << l;
  }
}

TEST_F(ScanFileSystemTest, AFolderThatCannotBeListedFails) {
  EXPECT_THROW(list(at("missing")), platform::FileSystemError);
  // The path exists here but is a file, which must fail too and not pass as an empty folder.
  EXPECT_THROW(list(file("plain.mp3")), platform::FileSystemError);
  // Root may read a folder whatever its mode, so the rest would prove nothing. The skip leaves the
  // test at this point, after the checks that hold for any user.
  if (runningAsRoot()) GTEST_SKIP() << "permissions do not refuse the superuser";
  const QString locked = folder("locked");
  file("locked/01.mp3");
  // The file inside has to be made before this step, because mode 0 also forbids entering the
  // folder.
  ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
  // EXPECT does not leave the test on failure, so the mode is restored either way and the
  // temporary folder can be removed.
  EXPECT_THROW(list(locked), platform::FileSystemError);
  ::chmod(QFile::encodeName(locked).constData(), 0700);
}

TEST_F(ScanFileSystemTest, DescribesInputPathsFollowingALinkOnce) {
  const QString book = folder("My Book");
  const QString track = file("My Book/01.mp3", 77);
  EXPECT_EQ(entryOf(book), (ScanEntry{"My Book", ScanEntryKind::directory, 0, std::nullopt}));
  const std::optional<ScanEntry> plain = entryOf(track);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->kind, ScanEntryKind::file);
  EXPECT_EQ(plain->size, 77);
  EXPECT_TRUE(plain->modified);

  // A dropped link is what it points at, named by the link.
  EXPECT_EQ(entryOf(link(book, "shortcut")), (ScanEntry{"shortcut", ScanEntryKind::directory, 0, std::nullopt}));
  // The name comes from the link, while kind and size come from the target: 77 bytes, as the track
  // was made.
  const std::optional<ScanEntry> toFile = entryOf(link(track, "track-link.mp3"));
  ASSERT_TRUE(toFile);
  EXPECT_EQ(toFile->kind, ScanEntryKind::file);
  EXPECT_EQ(toFile->size, 77);

  // The link itself exists, but with its target gone there is nothing to describe. Unlike a failed
  // listing, this gives an empty result and no exception.
  EXPECT_FALSE(entryOf(link(at("gone"), "dangling")));
  EXPECT_FALSE(entryOf(at("does-not-exist")));
  // A pipe exists but is neither a file nor a folder. It must not be opened to find that out,
  // since opening a pipe for reading can block until a writer comes.
  const QString fifo = at("pipe");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  EXPECT_FALSE(entryOf(fifo));
}

TEST_F(ScanFileSystemTest, ANameThatIsNoTextIsListedWithALinkToItsRealBytes) {
  const QString book = folder("book");
  file("book/plain.mp3", 5);
  // Latin-1 and stray bytes, which are no UTF-8.
  const QByteArray base = QFile::encodeName(book) + '/';
  // The names go in as raw bytes, because encoding a QString as UTF-8 cannot produce a lone 0xE9
  // or 0xFF.
  test::NativeNameFiles made;
  // In UTF-8, 0xE9 must be followed by two continuation bytes, and here a space follows. The space
  // also ends the hex escape in the literal.
  made.file(base + "caf\xe9 01.mp3", "the real sound");
  const QByteArray disc = made.folder(base + "Disc \xff");
  made.file(disc + "/02.mp3", "second");
  const QString links = at("links");
  // The link folder is a sibling of "book", so it does not turn up in the listings. The test does
  // not create it beforehand.
  const IoScanFileSystem fs([links] { return links; });

  std::map<QString, ScanEntry> byName;
  for (const ScanEntry& e : test::await(fs.list(book))) byName[e.name] = e;
  ASSERT_EQ(byName.size(), 3u);
  EXPECT_FALSE(byName["plain.mp3"].path) << "a name that is text opens where it is";

  const QString shownFile = QStringLiteral("caf\uFFFD 01.mp3");
  // Checked before the lookup with [], which would add an empty entry for a missing name.
  ASSERT_TRUE(byName.count(shownFile)) << "shown with the bad byte replaced";
  const ScanEntry& track = byName[shownFile];
  EXPECT_EQ(track.kind, ScanEntryKind::file);
  EXPECT_EQ(track.size, 14);
  ASSERT_TRUE(track.path);
  EXPECT_TRUE(track.path->startsWith(links + '/'));
  EXPECT_TRUE(track.path->endsWith('/' + shownFile)) << "the link keeps the shown name and its extension";
  // Reading the contents through the link shows that it leads to the real bytes of the name, which
  // the shown name no longer holds.
  QFile opened(*track.path);
  ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
  EXPECT_EQ(opened.readAll(), "the real sound");

  const ScanEntry& folderEntry = byName[QStringLiteral("Disc \uFFFD")];
  EXPECT_EQ(folderEntry.kind, ScanEntryKind::directory);
  ASSERT_TRUE(folderEntry.path);
  const std::vector<ScanEntry> inside = test::await(fs.list(*folderEntry.path));
  ASSERT_EQ(inside.size(), 1u) << "the folder is listed through its link";
  EXPECT_EQ(inside[0].name, "02.mp3");
  // "02.mp3" is text, so below the folder's link it needs no link of its own.
  EXPECT_FALSE(inside[0].path);

  // Listing again gives the same links.
  std::map<QString, ScanEntry> again;
  for (const ScanEntry& e : test::await(fs.list(book))) again[e.name] = e;
  EXPECT_EQ(again, byName);

  // A dropped path given by its bytes opens by the same link; a path that is
  // text comes back as it is.
  EXPECT_EQ(openablePath(base + "caf\xe9 01.mp3", links), *track.path);
  EXPECT_EQ(openablePath(QFile::encodeName(book) + "/plain.mp3", links), book + "/plain.mp3");
}

TEST(ScanPaths, NativeJoinAndParent) {
  EXPECT_EQ(joinScanPath("/books/a", "01.mp3"), "/books/a/01.mp3");
  EXPECT_EQ(joinScanPath("/", "books"), "/books");
  EXPECT_EQ(joinScanPath("/books/", "a"), "/books/a");
  EXPECT_EQ(parentScanPath("/books/a/01.mp3"), "/books/a");
  // The root keeps its slash as a parent, a bare name has an empty parent, and a slash at the end
  // is dropped before the last part is cut off.
  EXPECT_EQ(parentScanPath("/books"), "/");
  EXPECT_EQ(parentScanPath("01.mp3"), "");
  EXPECT_EQ(parentScanPath("/books/a/"), "/books");
}

}  // namespace
}  // namespace vn::importscanner

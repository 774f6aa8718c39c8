// The last path component under Windows rules and under "/" only.
#include "shared/core/storage/path_name.h"

#include <gtest/gtest.h>

#include <vector>

namespace vn::storage {
namespace {

// Paths are split here purely as text and nothing is read from disk, so both styles can be checked
// on one platform. lastPathComponent picks the last name, PathSeparators decides which characters
// split, and pathExtension and pathStem divide that name at its last dot.
TEST(LastPathComponent, WindowsAndPosixPathsGiveTheirFileName) {
  struct Case {
    QString path;
    QString windows;    // both separators
    QString slashOnly;  // "/" alone
  };
  // Separators at the end are dropped before the name is taken, so "/music/book/" gives "book" and
  // "/" gives nothing. With "/" alone a backslash is an ordinary character:
  // "C:\mixed/folder\03.mp3" gives "folder\03.mp3".
  const std::vector<Case> cases = {
      {"C:\\Users\\ann\\Books\\01.mp3", "01.mp3", "C:\\Users\\ann\\Books\\01.mp3"},
      {"\\\\server\\share\\book\\02.m4b", "02.m4b", "\\\\server\\share\\book\\02.m4b"},
      {"D:/covers/k.png", "k.png", "k.png"},
      {"/home/ann/Books/Moby/01.mp3", "01.mp3", "01.mp3"},
      {"C:\\mixed/folder\\03.mp3", "03.mp3", "folder\\03.mp3"},
      {"relative/dir/04.mp3", "04.mp3", "04.mp3"},
      {"plain.json", "plain.json", "plain.json"},
      {"a file with spaces.mp3", "a file with spaces.mp3", "a file with spaces.mp3"},
      {"/music/book/", "book", "book"},
      {"C:\\music\\book\\\\", "book", "C:\\music\\book\\\\"},
      {"/", "", ""},
      {"\\", "", "\\"},
      {"//\\", "", "\\"},
      {"", "", ""},
      {"/music/Zoë 1.opus", "Zoë 1.opus", "Zoë 1.opus"},
  };
  for (const Case& c : cases) {
    // Leaving out the second argument must mean the Windows rules.
    EXPECT_EQ(lastPathComponent(c.path), c.windows) << c.path.toStdString();
    EXPECT_EQ(lastPathComponent(c.path, PathSeparators::windows), c.windows) << c.path.toStdString();
    EXPECT_EQ(lastPathComponent(c.path, PathSeparators::slashOnly), c.slashOnly) << c.path.toStdString();
  }
}

TEST(PathExtensionAndStem, TheLastComponentSplitsAtItsLastDot) {
  struct Case {
    QString path;
    QString extension;
    QString stem;
  };
  // The extension comes back in lower case, the stem keeps its case. A dot that starts the name
  // begins no extension, and a dot in a folder name does not count.
  const std::vector<Case> cases = {
      {"C:\\Books\\Cover.JPG", "jpg", "Cover"},
      {"/music/a.b/01 Intro.mp3", "mp3", "01 Intro"},
      {"a.b\\readme", "", "readme"},
      {"book.tar.gz", "gz", "book.tar"},
      {".nomedia", "", ".nomedia"},
      {"dir/.hidden.mp3", "mp3", ".hidden"},
      {"trailing.", "", "trailing"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pathExtension(c.path), c.extension) << c.path.toStdString();
    EXPECT_EQ(pathStem(c.path), c.stem) << c.path.toStdString();
  }
  // The backslash belongs to the name here, so the stem keeps "a\b".
  EXPECT_EQ(pathStem("a\\b.mp3", PathSeparators::slashOnly), "a\\b");
}

}  // namespace
}  // namespace vn::storage

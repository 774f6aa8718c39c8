// Containment on real locations, and the deletion it guards.
#include "shared/core/storage/path_inside.h"
#include "tests/support/file_bytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vn::storage {
namespace {

// The tests build small real trees with files and symbolic links, then ask isInsideFolder,
// deleteFileInside and childPath about them. The first two take a whole path and judge where it
// leads, while childPath takes a folder and a single name and gives the joined path, or nullopt
// when it refuses the name. Links matter to all three, since a path can be spelt under the folder
// and still lead out of it.
void touch(const QString& path) { vn::test::writeFile(path, "x"); }

TEST(PathInside, ComparesRealLocationsNotSpellings) {
  QTemporaryDir dir;
  const QString books = dir.filePath("books");
  touch(books + "/a.mp3");
  touch(books + "/sub/b.mp3");
  // "books2" begins with "books", so comparing the paths as plain text without a separator would
  // take this file for one inside.
  touch(dir.filePath("books2/c.mp3"));
  touch(dir.filePath("outside.mp3"));
  ASSERT_TRUE(QFile::link(dir.filePath("outside.mp3"), books + "/link.mp3"));
  ASSERT_TRUE(QFile::link(dir.filePath("books2"), books + "/linked-folder"));
  struct Case {
    QString path;
    bool inside;
  };
  // "sub/../a.mp3" leads back to a.mp3 and counts as inside, while "/../outside.mp3" starts with
  // the folder's path and still leads out. The folder is not inside itself, and a missing file is
  // not inside whatever its spelling.
  const Case cases[] = {
      {books + "/a.mp3", true},
      {books + "/sub/b.mp3", true},
      {books + "/sub/../a.mp3", true},
      {books + "/../outside.mp3", false},
      {dir.filePath("books2/c.mp3"), false},
      {books + "/link.mp3", false},
      {books + "/linked-folder/c.mp3", false},
      {books, false},
      {books + "/", false},
      {books + "/missing.mp3", false},
      {QString(), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isInsideFolder(c.path, books), c.inside) << c.path.toStdString();
    EXPECT_EQ(isInsideFolder(c.path, books + "/"), c.inside) << c.path.toStdString() << " (folder with separator)";
  }
  // An empty folder path, or a folder that does not exist, contains nothing, even when the file
  // itself is real.
  EXPECT_FALSE(isInsideFolder(books + "/a.mp3", QString()));
  EXPECT_FALSE(isInsideFolder(books + "/a.mp3", dir.filePath("nope")));
}

TEST(PathInside, DeletesOnlyFilesInside) {
  QTemporaryDir dir;
  const QString books = dir.filePath("books");
  touch(books + "/a.mp3");
  touch(dir.filePath("outside.mp3"));
  ASSERT_TRUE(QFile::link(dir.filePath("outside.mp3"), books + "/link.mp3"));
  // This folder lies inside books, so the refusal below comes from its being a folder and not from
  // its place.
  QDir().mkpath(books + "/folder");
  EXPECT_FALSE(deleteFileInside(books + "/../outside.mp3", books));
  // The entry sits in books, but deletion goes by where the link leads, so it is refused.
  EXPECT_FALSE(deleteFileInside(books + "/link.mp3", books));
  EXPECT_FALSE(deleteFileInside(books + "/folder", books));
  EXPECT_TRUE(QFile::exists(dir.filePath("outside.mp3")));
  EXPECT_TRUE(QDir(books + "/folder").exists());
  EXPECT_TRUE(deleteFileInside(books + "/a.mp3", books));
  EXPECT_FALSE(QFile::exists(books + "/a.mp3"));
  EXPECT_FALSE(deleteFileInside(books + "/a.mp3", books)) << "already gone";
}

TEST(PathInside, AChildNameStaysDirectlyInTheFolder) {
  QTemporaryDir dir;
  // childPath gives back a cleaned folder path, and the expected values below are compared as
  // text, so the folder is cleaned here too.
  const QString books = QDir::cleanPath(dir.filePath("books"));
  touch(books + "/a.mp3");
  touch(books + "/sub/b.mp3");
  touch(dir.filePath("outside.mp3"));
  ASSERT_TRUE(QFile::link(dir.filePath("outside.mp3"), books + "/link-out.mp3"));
  // The target does not exist, so whether this link leads out has to be judged from where it
  // points, not from a file found there.
  ASSERT_TRUE(QFile::link(dir.filePath("nowhere.mp3"), books + "/dangling-out.mp3"));
  ASSERT_TRUE(QFile::link(books + "/a.mp3", books + "/link-in.mp3"));
  ASSERT_TRUE(QFile::link(books + "/not-yet.mp3", books + "/dangling-in.mp3"));
  ASSERT_TRUE(QFile::link(dir.path(), books + "/up"));
  // The columns differ only for links that lead out: reading through link-out.mp3 would reach
  // outside.mp3, while removing the entry touches just the link. A name that does not exist yet,
  // such as new.json, is accepted. Dots inside a name as in "a..b" are fine, but a separator of
  // either kind is refused, even where "sub/../a.mp3" would end up in the folder.
  const struct {
    const char* name;
    bool throughLinks;  // given when read or written through links
    bool entryItself;   // given when the entry itself is removed
  } cases[] = {
      {"a.mp3", true, true},
      {"new.json", true, true},
      {"sub", true, true},
      {".hidden", true, true},
      {"a..b", true, true},
      {"link-in.mp3", true, true},
      {"dangling-in.mp3", true, true},
      {"link-out.mp3", false, true},
      {"dangling-out.mp3", false, true},
      {"up", false, true},
      {"", false, false},
      {".", false, false},
      {"..", false, false},
      {"../outside.mp3", false, false},
      {"sub/b.mp3", false, false},
      {"sub/../a.mp3", false, false},
      {"/etc/passwd", false, false},
      {"a\\..\\b", false, false},
      {"up/outside.mp3", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString name = QString::fromUtf8(c.name);
    // Being an optional, it can share the conditional expressions below with std::nullopt.
    const std::optional<QString> expected = books + "/" + name;
    EXPECT_EQ(childPath(books, name), c.throughLinks ? expected : std::nullopt);
    EXPECT_EQ(childPath(books, name, ChildUse::entryItself), c.entryItself ? expected : std::nullopt);
    // The folder spelt another way gives the same path.
    EXPECT_EQ(childPath(books + "/sub/..", name), c.throughLinks ? expected : std::nullopt);
  }
  // The length is given because the text would otherwise end at the NUL and leave "a", an
  // acceptable name.
  EXPECT_EQ(childPath(books, QString::fromUtf8("a\0b", 3)), std::nullopt) << "a NUL";
  EXPECT_EQ(childPath(QString(), QStringLiteral("a.mp3")), std::nullopt) << "no folder";
  // A folder that is itself a link is judged by its real location.
  ASSERT_TRUE(QFile::link(books, dir.filePath("books-link")));
  // The answer keeps the folder as the caller spelt it, although link-in.mp3 points into books and
  // is only inside once books-link is resolved.
  EXPECT_EQ(childPath(dir.filePath("books-link"), QStringLiteral("link-in.mp3")),
            QDir::cleanPath(dir.filePath("books-link")) + "/link-in.mp3");
  EXPECT_EQ(childPath(dir.filePath("books-link"), QStringLiteral("link-out.mp3")), std::nullopt);
}

}  // namespace
}  // namespace vn::storage

// Containment on real locations, and the deletion it guards.
#include "shared/core/storage/path_inside.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vn::storage {
namespace {

void touch(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("x");
}

TEST(PathInside, ComparesRealLocationsNotSpellings) {
  QTemporaryDir dir;
  const QString books = dir.filePath("books");
  touch(books + "/a.mp3");
  touch(books + "/sub/b.mp3");
  touch(dir.filePath("books2/c.mp3"));
  touch(dir.filePath("outside.mp3"));
  ASSERT_TRUE(QFile::link(dir.filePath("outside.mp3"), books + "/link.mp3"));
  ASSERT_TRUE(QFile::link(dir.filePath("books2"), books + "/linked-folder"));
  struct Case {
    QString path;
    bool inside;
  };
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
  EXPECT_FALSE(isInsideFolder(books + "/a.mp3", QString()));
  EXPECT_FALSE(isInsideFolder(books + "/a.mp3", dir.filePath("nope")));
}

TEST(PathInside, DeletesOnlyFilesInside) {
  QTemporaryDir dir;
  const QString books = dir.filePath("books");
  touch(books + "/a.mp3");
  touch(dir.filePath("outside.mp3"));
  ASSERT_TRUE(QFile::link(dir.filePath("outside.mp3"), books + "/link.mp3"));
  QDir().mkpath(books + "/folder");
  EXPECT_FALSE(deleteFileInside(books + "/../outside.mp3", books));
  EXPECT_FALSE(deleteFileInside(books + "/link.mp3", books));
  EXPECT_FALSE(deleteFileInside(books + "/folder", books));
  EXPECT_TRUE(QFile::exists(dir.filePath("outside.mp3")));
  EXPECT_TRUE(QDir(books + "/folder").exists());
  EXPECT_TRUE(deleteFileInside(books + "/a.mp3", books));
  EXPECT_FALSE(QFile::exists(books + "/a.mp3"));
  EXPECT_FALSE(deleteFileInside(books + "/a.mp3", books)) << "already gone";
}

}  // namespace
}  // namespace vn::storage

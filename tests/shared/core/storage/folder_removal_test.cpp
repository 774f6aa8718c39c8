// Removing a folder tree never follows a link: inside the tree, or the path
// itself.
#include "shared/core/storage/folder_removal.h"
#include "tests/support/file_bytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vn::storage {
namespace {

void put(const QString& path) { vn::test::writeFile(path, "x"); }

TEST(FolderRemoval, LinksAreRemovedAsLinksAndTheirTargetsStay) {
  QTemporaryDir dir;
  const QString outside = dir.filePath("outside");
  put(outside + "/precious.txt");
  const QString tree = dir.filePath("tree");
  put(tree + "/a/b/file.txt");
  ASSERT_TRUE(QFile::link(outside, tree + "/a/link-to-folder"));
  ASSERT_TRUE(QFile::link(outside + "/precious.txt", tree + "/link-to-file"));
  EXPECT_TRUE(removeFolderTree(tree));
  EXPECT_FALSE(QFileInfo::exists(tree));
  EXPECT_TRUE(QFileInfo::exists(outside + "/precious.txt"));

  // The path itself a link: only the link goes.
  const QString link = dir.filePath("link");
  ASSERT_TRUE(QFile::link(outside, link));
  EXPECT_TRUE(removeFolderTree(link));
  EXPECT_FALSE(QFileInfo(link).isSymLink());
  EXPECT_TRUE(QFileInfo::exists(outside + "/precious.txt"));

  EXPECT_TRUE(removeFolderTree(dir.filePath("never-there")));
  EXPECT_FALSE(removeFolderTree(QString()));
}

}  // namespace
}  // namespace vn::storage

// Free space near a path, network paths and volume roots in Windows syntax,
// and the same questions for this system's own paths.
#include "shared/features/library_import/volume_paths.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vn::libraryimport {
namespace {

// Answers only for one path, counting the questions.
class OneAnswer : public NoOsFileInfo {
 public:
  explicit OneAnswer(QString answers) : answers_(std::move(answers)) {}
  std::optional<qint64> freeBytes(const QString& path) const override {
    ++questions;
    // The match is exact, so a question about a folder below the path gets no answer and the
    // search has to climb.
    return path == answers_ ? std::optional<qint64>(4096) : std::nullopt;
  }
  // Mutable because freeBytes is const and still has to count.
  mutable int questions = 0;

 private:
  QString answers_;
};

TEST(VolumePathsTest, FreeBytesNearStopsAfterEightQuestions) {
  OneAnswer info("/data");
  EXPECT_EQ(freeBytesNear(info, "/data/1/2/3/4/5/6/7"), 4096);  // the eighth question answers
  EXPECT_EQ(info.questions, 8);
  OneAnswer far("/data");
  // The path itself is the first question and each parent costs one more. From eight levels below
  // /data the eighth question is /data/1, so /data is never asked.
  EXPECT_EQ(freeBytesNear(far, "/data/1/2/3/4/5/6/7/8"), std::nullopt);
  EXPECT_EQ(far.questions, 8);
  OneAnswer none("/elsewhere");
  EXPECT_EQ(freeBytesNear(none, "/a/b"), std::nullopt);
  EXPECT_EQ(none.questions, 3);  // /a/b, /a, / (the root is its own parent)

  QTemporaryDir dir;
  // The file and two folders are absent, so the temporary folder answers at the fourth question.
  const std::optional<qint64> real = freeBytesNear(*systemFileInfo(), dir.filePath("not/yet/there.mp3"));
  ASSERT_TRUE(real.has_value());
  EXPECT_GT(*real, 0);
}

TEST(VolumePathsTest, ParentsByPosixRules) {
  // A trailing slash is ignored, and a bare name has the parent "." instead of an empty one.
  for (const auto& [path, parent] : std::vector<std::pair<QString, QString>>{
           {"/a/b", "/a"}, {"/a/b/", "/a"}, {"/a", "/"}, {"/", "/"}, {"a", "."}, {"a/b", "a"}}) {
    EXPECT_EQ(platformParentOf(path), parent) << path.toStdString();
  }
}

TEST(VolumePathsTest, WindowsNetworkPathsAndVolumeRoots) {
  EXPECT_TRUE(isUncPath("\\\\?\\UNC\\srv\\books"));
  EXPECT_FALSE(isUncPath("\\\\?\\D:\\Books"));
  EXPECT_TRUE(isUncPath("\\\\srv\\books"));
  EXPECT_TRUE(isUncPath("//srv/books"));
  EXPECT_FALSE(isUncPath("D:\\Books"));
  EXPECT_FALSE(isUncPath("/home/books"));

  // Both slashes count and repeated ones collapse, so \/srv\\share gives \\srv\share\. A server
  // without a share has no root, a drive letter keeps its case, and a digit is not a drive.
  const std::vector<std::pair<QString, std::optional<QString>>> roots{
      {"//srv/books/a.mp3", "\\\\srv\\books\\"},
      {"\\\\?\\D:\\Books\\a.mp3", "D:\\"},
      {"\\\\?\\UNC\\srv\\share\\x", "\\\\srv\\share\\"},
      {"\\\\srv", std::nullopt},
      {"\\\\srv\\", std::nullopt},
      {"e:", "e:\\"},
      {"C:/Users", "C:\\"},
      {"\\/srv\\\\share", "\\\\srv\\share\\"},
      {"books\\a.mp3", std::nullopt},
      {"1:\\x", std::nullopt},
  };
  for (const auto& [path, root] : roots) EXPECT_EQ(volumeRootOf(path), root) << path.toStdString();
}

TEST(VolumePathsTest, PosixVolumeRootsAndNetworkFileSystems) {
  QTemporaryDir dir;
  // The file and its folder don't exist, so the root has to come from an existing folder above
  // them.
  const std::optional<QString> root = posixVolumeRootOf(dir.filePath("missing/file.mp3"));
  ASSERT_TRUE(root.has_value());
  EXPECT_TRUE(QDir(dir.path()).absolutePath().startsWith(*root));
  // Holds as long as the temporary folder lies on a local file system.
  EXPECT_FALSE(isPosixNetworkPath(dir.path()));
}

}  // namespace
}  // namespace vn::libraryimport

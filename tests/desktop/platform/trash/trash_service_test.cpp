// The freedesktop trash under a private data home: files and folders move
// into Trash/files with their .trashinfo, missing paths are dropped, relative
// and untrashable paths are reported and left in place.
#include "desktop/platform/trash/trash_service.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace vn::trash {
namespace {

class TrashServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.isValid());
    savedHome_ = qgetenv("HOME");
    savedData_ = qgetenv("XDG_DATA_HOME");
    // Home and data home on the same volume as the files, so the home trash is used.
    qputenv("HOME", home_.path().toUtf8());
    qputenv("XDG_DATA_HOME", home_.filePath("data").toUtf8());
    ASSERT_TRUE(QDir(home_.path()).mkpath("data"));
    ASSERT_TRUE(QDir(home_.path()).mkpath("books/folder"));
  }
  void TearDown() override {
    qputenv("HOME", savedHome_);
    if (savedData_.isNull()) qunsetenv("XDG_DATA_HOME");
    else qputenv("XDG_DATA_HOME", savedData_);
  }
  QString write(const QString& name) {
    const QString path = home_.filePath("books/" + name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("audio");
    return path;
  }
  QString trashDir(const char* sub) const { return home_.filePath(QStringLiteral("data/Trash/") + sub); }

  QTemporaryDir home_;
  QByteArray savedHome_;
  QByteArray savedData_;
};

TEST_F(TrashServiceTest, MovesFilesAndFoldersWithTheirTrashInfo) {
  const QString a = write("a.mp3");
  const QString b = write("folder/b.mp3");
  const QString folder = home_.filePath("books/folder");
  const QStringList notMoved = moveToDesktopTrash({a, home_.filePath("books/gone.mp3"), folder});
  EXPECT_TRUE(notMoved.isEmpty()) << notMoved.join(", ").toStdString();
  EXPECT_FALSE(QFile::exists(a));
  EXPECT_FALSE(QFile::exists(b));
  EXPECT_TRUE(QFile::exists(trashDir("files/a.mp3")));
  EXPECT_TRUE(QFile::exists(trashDir("files/folder/b.mp3")));
  QFile info(trashDir("info/a.mp3.trashinfo"));
  ASSERT_TRUE(info.open(QIODevice::ReadOnly));
  const QByteArray text = info.readAll();
  EXPECT_TRUE(text.startsWith("[Trash Info]"));
  EXPECT_TRUE(text.contains("\nPath=" + QUrl::toPercentEncoding(a, "/") + "\n"));
  EXPECT_TRUE(text.contains("DeletionDate="));
}

TEST_F(TrashServiceTest, TwoFilesOfOneNameBothKept) {
  const QString first = write("same.mp3");
  EXPECT_TRUE(moveToDesktopTrash({first}).isEmpty());
  const QString second = write("same.mp3");
  EXPECT_TRUE(moveToDesktopTrash({second}).isEmpty());
  EXPECT_TRUE(QFile::exists(trashDir("files/same.mp3")));
  EXPECT_TRUE(QFile::exists(trashDir("files/same.mp3.2")));
  EXPECT_TRUE(QFile::exists(trashDir("info/same.mp3.2.trashinfo")));
}

// A name that holds a placeholder keeps it when a number is added to it.
TEST_F(TrashServiceTest, ASecondNameWithAPercentPlaceholderKeepsItsName) {
  const QString first = write("100%2 done.mp3");
  EXPECT_TRUE(moveToDesktopTrash({first}).isEmpty());
  const QString second = write("100%2 done.mp3");
  EXPECT_TRUE(moveToDesktopTrash({second}).isEmpty());
  EXPECT_TRUE(QFile::exists(trashDir("files/100%2 done.mp3")));
  EXPECT_TRUE(QFile::exists(trashDir("files/100%2 done.mp3.2")));
  EXPECT_TRUE(QFile::exists(trashDir("info/100%2 done.mp3.2.trashinfo")));
}

TEST_F(TrashServiceTest, RelativeAndUntrashablePathsAreReportedAndKept) {
  const QString kept = write("kept.mp3");
  // A trash that cannot be made (a plain file in its place): the move fails
  // and the file must stay, not be deleted.
  QFile blocker(home_.filePath("data/Trash"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const QStringList notMoved = moveToDesktopTrash({"books/kept.mp3", "", kept});
  EXPECT_EQ(notMoved, (QStringList{"books/kept.mp3", "", kept}));
  EXPECT_TRUE(QFile::exists(kept));
  EXPECT_FALSE(QDir("files").exists());  // nothing lands beside the working folder
}

TEST_F(TrashServiceTest, NamesNeedingEscapesKeepTheirOriginalPath) {
  const QString odd = write("a b%c.mp3");
  EXPECT_TRUE(moveToDesktopTrash({odd}).isEmpty());
  QFile info(trashDir("info/a b%c.mp3.trashinfo"));
  ASSERT_TRUE(info.open(QIODevice::ReadOnly));
  const QByteArray text = info.readAll();
  EXPECT_TRUE(text.contains("a%20b%25c.mp3"));
  EXPECT_EQ(QUrl::fromPercentEncoding(text.mid(text.indexOf("Path=") + 5).split('\n').first()), odd);
}

TEST_F(TrashServiceTest, TheServiceAnswersThroughItsTask) {
  const QString a = write("task.mp3");
  const auto service = createTrashService();
  const QStringList notMoved = QCoro::waitFor(service->moveToTrash({a}));
  EXPECT_TRUE(notMoved.isEmpty());
  EXPECT_FALSE(QFile::exists(a));
}

}  // namespace
}  // namespace vn::trash


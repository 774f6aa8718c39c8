// Folder grants over a grants file of the test's own: coverage and keys,
// the file's exact form and atomic writes, unreadable and newer files, and
// paths the permission layer cannot remember.
#include "shared/features/library_import/folder_grants.h"

#include "tests/support/await_task.h"
#include "tests/support/data_folder/app_log_lines.h"
#include "tests/support/data_folder/scoped_app_log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace vn::libraryimport {
namespace {

using vn::test::await;

// Refuses one path, remembers the others as themselves.
class RefusingAccess : public FolderAccess {
 public:
  QCoro::Task<QString> remember(QString path) override {
    if (path.endsWith("refused")) throw std::runtime_error("the permission layer refused");
    co_return path;
  }
};

class FolderGrantsTest : public ::testing::Test {
 protected:
  void SetUp() override { log_.emplace(dir_.filePath("support")); }
  QString file() const { return dir_.filePath("support/folder-grants.json"); }
  std::shared_ptr<FolderGrantStore> fileStore() {
    const QString path = file();
    return std::make_shared<FolderGrantStore>([path] { return path; });
  }
  FolderGrants grantsOver(std::shared_ptr<FolderGrantStore> store) {
    return FolderGrants(std::make_shared<RefusingAccess>(), std::move(store), [this] { return ++now_; });
  }
  void writeFile(const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(file()).absolutePath());
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  QByteArray fileText() {
    QFile f(file());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QStringList paths(const FolderGrants& grants) {
    QStringList out;
    for (const FolderGrant& g : grants.grants()) out << g.path;
    return out;
  }
  QStringList folderEntries() { return QDir(dir_.filePath("support")).entryList(QDir::Files, QDir::Name); }

  QTemporaryDir dir_;
  std::optional<vn::test::ScopedAppLog> log_;
  qint64 now_ = 1714557600000;
};

TEST_F(FolderGrantsTest, CoveredPathsAddNothingButAreTouched) {
  FolderGrants grants = grantsOver(fileStore());
  await(grants.grantAll({"/media/Books"}));
  await(grants.grantAll({"/media/Books/Author", "/media/Books/./Author//", ""}));
  EXPECT_EQ(paths(grants), QStringList{"/media/Books"});
  EXPECT_EQ(grants.touchedKeys(), (std::set<QString>{"/media/Books"}));

  // A narrower folder first, then the broader: both; the other way round: one.
  FolderGrants second = grantsOver(FolderGrantStore::memoryOnly());
  await(second.grantAll({"/d/Books/Author", "/d/Books"}));
  EXPECT_EQ(paths(second), (QStringList{"/d/Books/Author", "/d/Books"}));
  FolderGrants third = grantsOver(FolderGrantStore::memoryOnly());
  await(third.grantAll({"/d/Books", "/d/Books/Author"}));
  EXPECT_EQ(paths(third), QStringList{"/d/Books"});
}

TEST_F(FolderGrantsTest, KeysFollowThisFileSystemsRules) {
  EXPECT_EQ(grantKey("/a//b/./c/"), "/a/b/c");
  EXPECT_EQ(grantKey("/a/b/../c"), "/a/c");
  EXPECT_NE(grantKey("/media/books"), grantKey("/media/Books"));  // case-sensitive: two folders
  FolderGrants grants = grantsOver(FolderGrantStore::memoryOnly());
  await(grants.grantAll({"/media/books", "/media/Books"}));
  EXPECT_EQ(paths(grants).size(), 2);
}

TEST_F(FolderGrantsTest, TheFileIsCompactVersionOneAndWrittenWhole) {
  FolderGrants grants = grantsOver(fileStore());
  await(grants.grantAll({"/music/a", "/music/refused", "/music/b"}));
  EXPECT_EQ(fileText(),
            R"({"version":1,"migrated":false,"grants":[{"token":"/music/a","path":"/music/a","createdAtMs":1714557600001},)"
            R"({"token":"/music/b","path":"/music/b","createdAtMs":1714557600002}]})");
  EXPECT_TRUE(vn::test::appLogText(dir_.filePath("support")).contains("\"feature\":\"folder grants: remember\""));
  EXPECT_EQ(folderEntries(), QStringList{"folder-grants.json"});  // no temporary file left

  // A new store reads it back; entries that do not qualify are dropped.
  writeFile(R"({"version":1,"migrated":true,"grants":[{"token":"","path":"/x","createdAtMs":1},)"
            R"({"token":"/y","path":"/y","createdAtMs":"2"},{"token":"/z","path":"/z","createdAtMs":3}]})");
  auto store = fileStore();
  await(store->load());
  ASSERT_EQ(store->grants().size(), 1u);
  EXPECT_EQ(store->grants()[0], (FolderGrant{"/z", "/z", 3}));
  EXPECT_TRUE(store->migrated());
}

TEST_F(FolderGrantsTest, ANewerFileIsLeftAsItIs) {
  writeFile(R"({ "version": 2 })");
  auto store = fileStore();
  FolderGrants grants = grantsOver(store);
  await(grants.grantAll({"/music"}));
  EXPECT_TRUE(store->readOnly());
  EXPECT_TRUE(store->migrated());
  EXPECT_EQ(paths(grants), QStringList{"/music"});
  EXPECT_EQ(fileText(), R"({ "version": 2 })");
  EXPECT_TRUE(vn::test::appLogText(dir_.filePath("support")).contains(
      "the grants file is version 2, newer than 1: left as it is, grants kept in memory for this launch"));
}

TEST_F(FolderGrantsTest, AnUnreadableFileIsMovedAsideBeforeTheFirstWrite) {
  writeFile("this is not json");
  auto store = fileStore();
  await(store->load());
  EXPECT_TRUE(store->grants().empty());
  EXPECT_FALSE(store->migrated());
  EXPECT_EQ(fileText(), "this is not json");  // kept until a write
  EXPECT_TRUE(vn::test::appLogText(dir_.filePath("support")).contains("\"feature\":\"folder grants: load\""));
  FolderGrants grants = grantsOver(store);
  await(grants.grantAll({"/music"}));
  const QStringList entries = folderEntries();
  ASSERT_EQ(entries.size(), 2);
  EXPECT_TRUE(entries[1].startsWith("folder-grants.json.damaged-")) << entries.join(", ").toStdString();
  QFile aside(dir_.filePath("support/" + entries[1]));
  ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
  EXPECT_EQ(aside.readAll(), "this is not json");
  EXPECT_TRUE(fileText().startsWith(R"({"version":1,"migrated":false,"grants":[{"token":"/music")"));

  // A wrong version or shape is unreadable too.
  writeFile(R"({"version":1,"grants":{}})");
  auto other = fileStore();
  await(other->load());
  EXPECT_TRUE(other->grants().empty());
}

TEST_F(FolderGrantsTest, AFailedWriteIsLoggedAndTheGrantStaysInMemory) {
  // The grants file's folder is a file: every write fails.
  QFile blocker(dir_.filePath("blocked"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const QString path = dir_.filePath("blocked/folder-grants.json");
  auto store = std::make_shared<FolderGrantStore>([path] { return path; });
  FolderGrants grants = grantsOver(store);
  await(grants.grantAll({"/one"}));
  EXPECT_EQ(paths(grants), QStringList{"/one"});
  EXPECT_TRUE(vn::test::appLogText(dir_.filePath("support")).contains("\"feature\":\"folder grants: save\""));
  EXPECT_THROW(await(store->save(store->grants())), std::runtime_error);
}

}  // namespace
}  // namespace vn::libraryimport

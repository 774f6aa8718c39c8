// The preference store on a real file: value types, persistence, unreadable
// files, write failures and the shared instance.
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/set_aside_preferences.h"
#include "shared/core/storage/path_source.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/fixed_paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace vn::prefs {
namespace {

// A file that cannot be opened reads as empty. The contents compared here are never empty, so a
// missing copy still fails its check.
QByteArray slurp(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// GoogleTest builds a new fixture for each test, so each gets its own folder and no preferences
// file to begin with.
class PreferenceStoreTest : public ::testing::Test {
 protected:
  QString path() const { return dir_.filePath("preferences.json"); }
  QTemporaryDir dir_;
};

TEST_F(PreferenceStoreTest, KeepsFiveTypesAcrossReopening) {
  {
    // This store is gone at the end of the block, so the checks after it see only what reached the
    // disk.
    auto store = PreferenceStore::openFile(path());
    test::await(store->setBool("flag", true));
    test::await(store->setInt("count", 5));
    // A whole number is chosen on purpose: written carelessly, 3.0 would come back from JSON as
    // the integer 3.
    test::await(store->setDouble("speed", 3.0));
    test::await(store->setString("name", QString::fromUtf8("Zoë")));
    test::await(store->setStringList("list", {"a", "b"}));
    test::await(store->setString("gone", "x"));
    test::await(store->remove("gone"));
  }
  auto store = PreferenceStore::openFile(path());
  EXPECT_EQ(store->getBool("flag"), true);
  EXPECT_EQ(store->getInt("count"), 5);
  EXPECT_EQ(store->getDouble("speed"), 3.0);
  EXPECT_EQ(store->getInt("speed"), std::nullopt) << "a double stays a double";
  // The conversion goes one way only: the integer 5 can be read as 5.0, but the double 3.0 cannot
  // be read as an integer.
  EXPECT_EQ(store->getDouble("count"), 5.0) << "an integer reads as a double";
  EXPECT_EQ(store->getString("name"), QString::fromUtf8("Zoë"));
  EXPECT_EQ(store->getStringList("list"), (QStringList{"a", "b"}));
  EXPECT_EQ(store->getString("flag"), std::nullopt) << "another type reads as absent";
  EXPECT_FALSE(store->containsKey("gone"));
  // The keys come back sorted, not in the order they were set.
  EXPECT_EQ(store->keys(), (QStringList{"count", "flag", "list", "name", "speed"}));
  // Saving must leave no temporary file behind.
  EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{"preferences.json"});
}

TEST_F(PreferenceStoreTest, UnreadableFileIsSetAsideAndTheStoreStartsEmpty) {
  // This is well-formed JSON, but nested 10,000 arrays deep, and it must be treated as unreadable
  // like the others. "[1,2]" and "\"text\"" are valid too, yet not the object a store needs.
  const QByteArray deep = "{\"a\":" + QByteArray(10000, '[') + QByteArray(10000, ']') + "}";
  for (const QByteArray& bad : {QByteArray("{not json"), QByteArray("[1,2]"), QByteArray("\"text\""), deep}) {
    // The fixture lasts for the whole loop, so the folder is emptied each time; otherwise the copy
    // from the round before would be counted as well.
    QDir(dir_.path()).removeRecursively();
    QDir().mkpath(dir_.path());
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bad);
    // Closing flushes the bytes, so the store finds the complete text.
    f.close();
    auto store = PreferenceStore::openFile(path());
    EXPECT_TRUE(store->keys().isEmpty());
    const QStringList aside = QDir(dir_.path()).entryList({"preferences.json.unreadable-*"});
    // The end of the copy's name varies, hence the wildcard. The check is fatal because the next
    // lines use the first entry.
    ASSERT_EQ(aside.size(), 1) << bad.toStdString();
    EXPECT_EQ(slurp(dir_.filePath(aside[0])), bad) << "nothing is lost";
    EXPECT_EQ(preferencesSetAsideFrom(path()), dir_.filePath(aside[0])) << "the copy the user is told of";
    test::await(store->setBool("fresh", true));
    const auto next = PreferenceStore::openFile(path());
    EXPECT_EQ(next->getBool("fresh"), true);
    EXPECT_EQ(preferencesSetAsideFrom(path()), std::nullopt) << "a file that reads cleanly is not told of again";
  }
}

TEST_F(PreferenceStoreTest, FailedWriteFailsItsTaskButKeepsTheValueInMemory) {
  auto store = PreferenceStore::openFile(path());
  test::await(store->setBool("a", true));
  // A non-empty folder where the file belongs makes the rename fail.
  QFile::remove(path());
  ASSERT_TRUE(QDir().mkpath(path() + "/blocker"));
  // The error belongs to the write alone: the value is already in memory by then and stays
  // readable.
  EXPECT_THROW(test::await(store->setBool("b", true)), std::runtime_error);
  EXPECT_EQ(store->getBool("b"), true);
  // NaN has no form in JSON, so it is refused as an argument, with a different exception, and
  // unlike the failed write above it leaves nothing in memory.
  EXPECT_THROW(test::await(store->setDouble("nan", std::nan(""))), std::invalid_argument);
  EXPECT_FALSE(store->containsKey("nan"));
}

TEST_F(PreferenceStoreTest, BurstOfWritesAllCompleteWithTheLastValuesOnDisk) {
  auto store = PreferenceStore::openFile(path());
  std::vector<QCoro::Task<void>> writes;
  // All fifty writes are started before any is awaited, so they pile up; the last call, with 49,
  // must win.
  for (int i = 0; i < 50; ++i) writes.push_back(store->setInt("n", i));
  for (auto& w : writes) test::await(std::move(w));
  // A second store reads from the disk, so this does not merely repeat the first one's memory.
  EXPECT_EQ(PreferenceStore::openFile(path())->getInt("n"), 49);
}

TEST_F(PreferenceStoreTest, InMemoryStoreWritesNoFile) {
  auto store = PreferenceStore::inMemory({{"seed", PrefValue(qint64(1))}});
  // The task has to complete although there is no file to write.
  test::await(store->setString("k", "v"));
  EXPECT_EQ(store->getInt("seed"), 1);
  EXPECT_EQ(store->filePath(), std::nullopt);
  EXPECT_TRUE(QDir(dir_.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(PreferenceStoreTest, TheDataFolderStoreLivesInTheSupportFolderOfItsPaths) {
  const auto paths = test::pathsIn(dir_.filePath("support"));
  QDir().mkpath(dir_.filePath("support"));
  auto store = PreferenceStore::openInDataFolder(*paths);
  EXPECT_EQ(store->filePath(), dir_.filePath("support/preferences.json"));
  test::await(store->setString("user_name", "Ann"));
  // The write was awaited, so a second store can find it on disk while the first is still open.
  EXPECT_EQ(PreferenceStore::openInDataFolder(*paths)->getString("user_name"), "Ann")
      << "the next run reads what this one wrote";
}

}  // namespace
}  // namespace vn::prefs

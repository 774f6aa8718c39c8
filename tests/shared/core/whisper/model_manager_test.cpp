// Model files on a real folder: the installed test, the copy from the assets
// through a temp name, the cleaned error texts and the earlier files.
#include "shared/core/whisper/models/model_manager.h"
#include "tests/support/await_task.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace vn::whisper {
namespace {

using test::await;

// Points ModelManager at a temporary folder, where models/ takes the installed files and bundle/
// stands for the application's assets. Tests plant files of a chosen length with writeSized(),
// await the manager's tasks and then look at what the folder holds. Contents play no part, only
// names and lengths. The sources keep a pointer to the fixture, so a manager must not outlive its
// test.
class ModelFilesTest : public ::testing::Test {
 protected:
  ModelSources sources() const {
    ModelSources s = ModelSources::application([this] {
      QDir().mkpath(folder());
      return folder();
    });
    s.assetFile = [this](const QString& asset) { return dir_.filePath(QStringLiteral("bundle/") + asset); };
    return s;
  }
  QString folder() const { return dir_.filePath(QStringLiteral("models")); }
  QString inFolder(const QString& name) const { return QDir(folder()).filePath(name); }
  static void writeSized(const QString& path, qint64 size) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Opening for writing empties an existing file, and resize() then fills up with zeros, so the
    // length is exact whatever was there before.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(size));
  }

  QTemporaryDir dir_;
};

TEST_F(ModelFilesTest, InstalledMeansLongerThanHalfTheNominalSize) {
  ModelManager manager(sources());
  EXPECT_EQ(await(manager.modelFile(EngineModel::tiny)), inFolder("ggml-tiny.en-q5_1.bin"));
  EXPECT_FALSE(await(manager.isInstalled(EngineModel::tiny)));
  // Widened to 64 bits before the multiplication, since 2048 MiB and more would overflow an int.
  // The limit itself still counts as missing; one byte more is installed.
  const qint64 half = qint64(engineModelSpec(EngineModel::tiny).nominalMiB) * 1048576 / 2;
  writeSized(inFolder("ggml-tiny.en-q5_1.bin"), half);
  EXPECT_FALSE(await(manager.isInstalled(EngineModel::tiny))) << "exactly half is not installed";
  writeSized(inFolder("ggml-tiny.en-q5_1.bin"), half + 1);
  EXPECT_TRUE(await(manager.isInstalled(EngineModel::tiny)));
  QDir().mkpath(inFolder("ggml-base.en-q5_1.bin"));
  EXPECT_FALSE(await(manager.isInstalled(EngineModel::base))) << "a folder is no model";
}

TEST_F(ModelFilesTest, AnAssetIsCopiedThroughATempNameAndRenamed) {
  ModelManager manager(sources());
  EXPECT_FALSE(await(manager.ensureFromAsset(EngineModel::base))) << "no such asset";
  EXPECT_TRUE(QDir(folder()).entryList(QDir::Files).isEmpty()) << "nothing half-written is left";

  // The full nominal size, so that the copy passes the installed test, which the 10 bytes planted
  // below do not.
  const qint64 size = qint64(engineModelSpec(EngineModel::base).nominalMiB) * 1048576;
  writeSized(dir_.filePath("bundle/assets/models/ggml-base.en-q5_1.bin"), size);
  // A partial file from an earlier crash is replaced, not counted.
  writeSized(inFolder("ggml-base.en-q5_1.bin"), 10);
  EXPECT_TRUE(await(manager.ensureFromAsset(EngineModel::base)));
  EXPECT_EQ(QFileInfo(inFolder("ggml-base.en-q5_1.bin")).size(), size);
  EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{"ggml-base.en-q5_1.bin"});
  EXPECT_TRUE(await(manager.ensureFromAsset(EngineModel::base))) << "installed already";
}

TEST_F(ModelFilesTest, AFailedCopyLeavesNoFile) {
  ModelSources s = sources();
  // Unlike the fixture's callback this one does not create the folder it names, so the copy has
  // nowhere to go. The last check shows that the manager does not create it either.
  s.folder = [this] { return dir_.filePath(QStringLiteral("no-such-folder")); };
  writeSized(dir_.filePath("bundle/assets/models/ggml-tiny.en-q5_1.bin"), 100);
  ModelManager manager(s);
  EXPECT_FALSE(await(manager.ensureFromAsset(EngineModel::tiny)));
  EXPECT_FALSE(QFileInfo::exists(dir_.filePath("no-such-folder")));
}

TEST(ModelErrors, CleanedTexts) {
  const std::pair<const char*, const char*> cases[] = {
      {"HttpException: Connection closed while receiving data, uri = https://h/x.bin",
       "Connection closed while receiving data"},
      {"SocketException: Connection refused (OS Error: 111), address = h, port = 443",
       "Connection refused (OS Error: 111), address = h, port = 443"},
      {"Exception: size 12 does not match", "size 12 does not match"},
      {"  plain text  ", "plain text"},
      {"HttpException: , uri = https://h", "Download failed"},
      {"", "Download failed"},
      {"Exception: HttpException: twice", "HttpException: twice"},
  };
  for (const auto& [raw, cleaned] : cases) EXPECT_EQ(ModelManager::cleanError(QString::fromUtf8(raw)), cleaned) << raw;
}

TEST_F(ModelFilesTest, TheEarlierFileAndItsPartGo) {
  writeSized(inFolder("ggml-large-v3-turbo.bin"), 5);
  writeSized(inFolder("ggml-large-v3-turbo.bin.part"), 5);
  writeSized(inFolder("ggml-large-v3-turbo-q5_0.bin"), 5);
  // Removes the file under the earlier name and its .part, and must leave the present file, whose
  // name begins the same way.
  deleteEarlierModelFiles(folder(), EngineModel::turbo);
  EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{"ggml-large-v3-turbo-q5_0.bin"});
  // A second call finds nothing to delete and has to pass quietly.
  deleteEarlierModelFiles(folder(), EngineModel::turbo);
}

}  // namespace
}  // namespace vn::whisper

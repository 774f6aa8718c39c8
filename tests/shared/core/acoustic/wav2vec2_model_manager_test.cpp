// The alignment model file: installing the bundled asset through ".part",
// verification by length then digest, and the three unavailable messages.
#include "shared/core/acoustic/wav2vec2_model_manager.h"

#include "shared/core/acoustic/wav2vec2_model_unavailable.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/storage/file_digest.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/fixed_paths.h"
#include "tests/support/data_folder/scoped_app_log.h"
#include "tests/support/scoped_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vn::acoustic {
namespace {

// Runs a real model manager over a temporary folder to pin down when it installs, rejects,
// replaces or reuses the model file. The fixture writes a made-up asset, takes its length and
// digest as the expected pair, and passes both to a manager through sources(), whose callbacks
// count how often the folder and the asset are asked for. Tests damage or remove one of these,
// await requireVerifiedModel(), and compare the returned path, the message or the bytes left on
// disk. The last two tests use no fixture.
QByteArray slurp(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE returns from this helper only, so a caller runs on after a failed open; the test is
// still marked as failed.
void spit(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// Gives the message of the unavailable error, or an empty string if the task succeeds, so
// comparing with a real message also fails on success. Any other exception passes through to the
// test.
QString messageOf(QCoro::Task<QString>&& task) {
  try {
    test::await(std::move(task));
  } catch (const Wav2Vec2ModelUnavailable& e) {
    return QString::fromUtf8(e.what());
  }
  return {};
}

class Wav2Vec2ModelManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_.emplace(dir_.filePath("data"), false);
    asset_ = dir_.filePath("asset.onnx");
    bytes_ = QByteArray(300000, '\0');
    // The low byte of i * 7 + 3 gives 3, 10, 17 and so on, so neighbouring bytes differ and a
    // shifted or cut copy does not compare equal.
    for (int i = 0; i < bytes_.size(); ++i) bytes_[i] = static_cast<char>(i * 7 + 3);
    spit(asset_, bytes_);
    spec_.expectedBytes = bytes_.size();
    // The expected digest is in upper case, so the manager has to accept that form for any install
    // here to succeed.
    spec_.expectedSha256 = QString::fromLatin1(storage::sha256HexOfFile(asset_).value()).toUpper();
  }

  Wav2Vec2ModelSources sources() {
    Wav2Vec2ModelSources s;
    s.folder = [this] {
      ++folderCalls_;
      QDir().mkpath(dir_.filePath("models"));
      return dir_.filePath("models");
    };
    s.assetFile = [this] {
      ++assetCalls_;
      return asset_;
    };
    // The spec is copied now, while the callbacks read the fixture when called. A test that
    // changes spec_ must do so before it calls sources().
    s.spec = spec_;
    return s;
  }

  QString installed() const { return dir_.filePath("models/wav2vec2-base-960h-int8.onnx"); }

  // Declared before log_, so the log, which writes below this folder, is destroyed before the
  // folder is removed.
  QTemporaryDir dir_;
  std::optional<test::ScopedAppLog> log_;
  QString asset_;
  QByteArray bytes_;
  Wav2Vec2ModelSpec spec_;
  int folderCalls_ = 0;
  int assetCalls_ = 0;
};

TEST_F(Wav2Vec2ModelManagerTest, FirstRunInstallsTheAssetAndReportsOneFullProgress) {
  Wav2Vec2ModelManager manager(sources());
  std::vector<Wav2Vec2ModelDownloadProgress> reports;
  const QString path = test::await(manager.requireVerifiedModel(
      [&](Wav2Vec2ModelDownloadProgress p) -> QCoro::Task<void> {
        reports.push_back(p);
        co_return;
      }));
  EXPECT_EQ(path, installed());
  EXPECT_EQ(slurp(path), bytes_);
  EXPECT_FALSE(QFile::exists(path + ".part"));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].receivedBytes, bytes_.size());
  EXPECT_DOUBLE_EQ(reports[0].fraction(), 1.0);
}

TEST_F(Wav2Vec2ModelManagerTest, BadInstalledFilesAreReplacedFromTheAsset) {
  QByteArray changed = bytes_;
  changed[1000] = static_cast<char>(changed[1000] ^ 1);
  // The first file has 1000 bytes instead of 300000 and fails on length. The second keeps its
  // length with one bit flipped (byte 1000 goes from 91 to 90), so only the digest can tell.
  for (const QByteArray& bad : {bytes_.left(1000), changed}) {
    QDir().mkpath(dir_.filePath("models"));
    spit(installed(), bad);
    // Each pass needs a new manager, because one that has verified the file once returns it again
    // without reading it.
    Wav2Vec2ModelManager manager(sources());
    EXPECT_EQ(test::await(manager.requireVerifiedModel()), installed());
    EXPECT_EQ(slurp(installed()), bytes_);
  }
}

TEST_F(Wav2Vec2ModelManagerTest, AnAssetThatFailsTooLeavesNoFile) {
  QByteArray changed = bytes_;
  // Byte 5 goes from 38 to 39. The length still matches, so the copy is refused by its digest,
  // which spec_ took from the unchanged bytes.
  changed[5] = static_cast<char>(changed[5] ^ 1);
  spit(asset_, changed);
  Wav2Vec2ModelManager manager(sources());
  EXPECT_EQ(messageOf(manager.requireVerifiedModel()), QStringLiteral("The Wav2Vec2 model failed integrity verification."));
  EXPECT_FALSE(QFile::exists(installed()));
}

TEST_F(Wav2Vec2ModelManagerTest, AMissingAssetIsReportedAndLeavesABreadcrumb) {
  QFile::remove(asset_);
  Wav2Vec2ModelManager manager(sources());
  EXPECT_EQ(messageOf(manager.requireVerifiedModel()),
            QStringLiteral("The bundled Wav2Vec2 alignment model is missing from this build."));
  // contains() on a string list matches a whole entry, so the breadcrumb must carry the error's
  // type name and nothing more.
  EXPECT_TRUE(diagnostics::AppLog::breadcrumbs().contains(
      QStringLiteral("ebook-model: bundled copy failed (vn::platform::FileSystemError)")))
      << diagnostics::AppLog::breadcrumbs().join('\n').toStdString();
}

TEST_F(Wav2Vec2ModelManagerTest, AnUnconfiguredDigestFailsBeforeTouchingAnyFile) {
  // Empty, too short, 64 characters with a non-hex one, and too long: the third would pass a check
  // of length alone.
  for (const QString& digest : {QString(), QString(63, 'a'), QString(63, 'a') + 'g', QString(65, 'a')}) {
    spec_.expectedSha256 = digest;
    Wav2Vec2ModelManager manager(sources());
    EXPECT_EQ(messageOf(manager.requireVerifiedModel()),
              QStringLiteral("The Wav2Vec2 model checksum is not configured for this build."));
  }
  // The counters add up over all four passes, so zero means that no pass asked for a path.
  EXPECT_EQ(folderCalls_, 0);
  EXPECT_EQ(assetCalls_, 0);
}

TEST_F(Wav2Vec2ModelManagerTest, AVerifiedFileIsRememberedWhileItExists) {
  Wav2Vec2ModelManager manager(sources());
  int reports = 0;
  auto count = [&](Wav2Vec2ModelDownloadProgress) -> QCoro::Task<void> {
    ++reports;
    co_return;
  };
  test::await(manager.requireVerifiedModel(count));
  // After one success only the file's existence counts: the changed bytes are returned as they
  // are, without a second report. Removing the file brings a new install and the second report.
  spit(installed(), "changed behind our back");
  EXPECT_EQ(test::await(manager.requireVerifiedModel(count)), installed());
  EXPECT_EQ(test::await(manager.requireVerifiedModel(count)), installed()) << "remembered for every later call";
  EXPECT_EQ(reports, 1);
  QFile::remove(installed());
  EXPECT_EQ(test::await(manager.requireVerifiedModel(count)), installed());
  EXPECT_EQ(slurp(installed()), bytes_);
  EXPECT_EQ(reports, 2);
}

TEST_F(Wav2Vec2ModelManagerTest, AThrowingProgressCallbackDoesNotFailTheRequest) {
  Wav2Vec2ModelManager manager(sources());
  auto throwing = [](Wav2Vec2ModelDownloadProgress) -> QCoro::Task<void> {
    throw std::runtime_error("listener broke");
    // Never reached, but it makes the lambda a coroutine, so the exception is kept in the task and
    // appears when the manager awaits it, not at the call.
    co_return;
  };
  EXPECT_EQ(test::await(manager.requireVerifiedModel(throwing)), installed());
}

TEST(Wav2Vec2ModelDownloadProgress, FractionIsClamped) {
  // A total of zero or less gives 0.0 instead of a division, and 150 of 100 is held at 1.0.
  EXPECT_DOUBLE_EQ((Wav2Vec2ModelDownloadProgress{5, 0}.fraction()), 0.0);
  EXPECT_DOUBLE_EQ((Wav2Vec2ModelDownloadProgress{0, -3}.fraction()), 0.0);
  EXPECT_DOUBLE_EQ((Wav2Vec2ModelDownloadProgress{50, 100}.fraction()), 0.5);
  EXPECT_DOUBLE_EQ((Wav2Vec2ModelDownloadProgress{150, 100}.fraction()), 1.0);
}

TEST(Wav2Vec2ModelSources, ApplicationInstallsIntoTheModelsFolder) {
  QTemporaryDir dir;
  test::ScopedEnv env;
  // Set before the paths are asked for the models folder, so the file is expected below "m" and
  // not below "support".
  env.set("VARNOLET_MODELS_DIR", QFile::encodeName(dir.filePath("m")));
  const std::shared_ptr<storage::AppPaths> paths = test::pathsIn(dir.filePath("support"));
  const Wav2Vec2ModelSources sources = Wav2Vec2ModelSources::application([paths] { return paths->models(); });
  const Wav2Vec2ModelManager manager(sources);
  EXPECT_EQ(manager.modelFile(), QDir(dir.filePath("m")).filePath("wav2vec2-base-960h-int8.onnx"));
  EXPECT_TRUE(QDir(dir.filePath("m")).exists());
  // A build without a shipped model says so; one with it carries its pair.
  const Wav2Vec2ModelSpec spec = Wav2Vec2ModelSpec::build();
  EXPECT_EQ(spec.isReleaseConfigured(), spec.expectedBytes > 0);
  if (spec.isReleaseConfigured()) {
    EXPECT_EQ(QFileInfo(sources.assetFile()).size(), spec.expectedBytes);
    // The temporary manager lives until the end of the full expression, so it outlasts the awaited
    // task.
    EXPECT_EQ(test::await(Wav2Vec2ModelManager(sources).requireVerifiedModel()), manager.modelFile());
  }
}

}  // namespace
}  // namespace vn::acoustic

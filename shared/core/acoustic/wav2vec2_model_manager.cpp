// Installing the bundled alignment model and verifying it by length and digest.
#include "shared/core/acoustic/wav2vec2_model_manager.h"

#include "shared/core/acoustic/wav2vec2_model_unavailable.h"
#include "shared/core/assets/app_assets.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/storage/atomic_file.h"
#include "shared/core/storage/file_digest.h"
#include "shared/core/util/async/worker_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

// The shipped model's length and digest; the build sets both from the asset
// it embeds, and leaves them unset when it ships none.
#ifndef VN_WAV2VEC2_MODEL_BYTES
#define VN_WAV2VEC2_MODEL_BYTES 0
#endif
#ifndef VN_WAV2VEC2_MODEL_SHA256
#define VN_WAV2VEC2_MODEL_SHA256 ""
#endif

namespace vn::acoustic {

namespace {

// Length first, so a truncated file is refused without reading it.
bool hasExpectedDigest(const QString& path, const Wav2Vec2ModelSpec& spec) {
  const QFileInfo info(path);
  if (!info.isFile() || info.size() != spec.expectedBytes) return false;
  const auto digest = storage::sha256HexOfFile(path);
  return digest && QString::fromLatin1(*digest) == spec.expectedSha256.toLower();
}

// What a verification on the pool finds.
enum class FileCheck { absent, passed, failed };

FileCheck checkFile(const QString& path, const Wav2Vec2ModelSpec& spec) {
  if (!QFileInfo::exists(path)) return FileCheck::absent;
  if (hasExpectedDigest(path, spec)) return FileCheck::passed;
  QFile::remove(path);  // errors ignored: the next check sees what is left
  return FileCheck::failed;
}

// Errors are logged as a breadcrumb, never passed on: the check after it
// finds no file or a file that fails.
void copyBundledModel(const QString& asset, const QString& target) {
  try {
    if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
      throw std::runtime_error("Cannot create the models folder");
    }
    storage::copyIntoPlace(asset, target + QStringLiteral(".part"), target);
  } catch (...) {
    diagnostics::AppLog::breadcrumb(QStringLiteral("ebook-model: bundled copy failed (%1)")
                                        .arg(diagnostics::AppLog::errorTypeName(std::current_exception())));
  }
}

QCoro::Task<void> notifyProgress(const Wav2Vec2ModelProgressCallback& onProgress, qint64 bytes) {
  if (!onProgress) co_return;
  try {
    co_await onProgress(Wav2Vec2ModelDownloadProgress{bytes, bytes});
  } catch (...) {
    // A listener's failure is not the model's.
  }
}

qint64 sizeOf(const QString& path) { return QFileInfo(path).size(); }

}  // namespace

Wav2Vec2ModelSpec Wav2Vec2ModelSpec::build() {
  return Wav2Vec2ModelSpec{VN_WAV2VEC2_MODEL_BYTES, QStringLiteral(VN_WAV2VEC2_MODEL_SHA256)};
}

bool Wav2Vec2ModelSpec::isReleaseConfigured() const {
  static const QRegularExpression hex(QStringLiteral("^[a-fA-F0-9]{64}$"));
  return hex.match(expectedSha256).hasMatch();
}

double Wav2Vec2ModelDownloadProgress::fraction() const {
  if (totalBytes < 1) return 0;
  return std::clamp(static_cast<double>(receivedBytes) / static_cast<double>(totalBytes), 0.0, 1.0);
}

Wav2Vec2ModelSources Wav2Vec2ModelSources::application(std::function<QString()> folder) {
  Wav2Vec2ModelSources s;
  s.folder = std::move(folder);
  s.assetFile = [] { return assets::AppAssets::resolve(QString::fromLatin1(kAssetPath)); };
  s.spec = Wav2Vec2ModelSpec::build();
  return s;
}

Wav2Vec2ModelManager::Wav2Vec2ModelManager(Wav2Vec2ModelSources sources) : sources_(std::move(sources)) {}

QString Wav2Vec2ModelManager::modelFile() const {
  return QDir(sources_.folder()).filePath(QString::fromLatin1(Wav2Vec2ModelSources::kFileName));
}

QCoro::Task<QString> Wav2Vec2ModelManager::requireVerifiedModel(Wav2Vec2ModelProgressCallback onProgress) {
  const Wav2Vec2ModelSpec spec = sources_.spec;
  if (!spec.isReleaseConfigured()) {
    throw Wav2Vec2ModelUnavailable("The Wav2Vec2 model checksum is not configured for this build.");
  }
  if (verified_ && QFileInfo::exists(*verified_)) {
    // A copy: QCoro moves from a co_returned lvalue, which would empty the
    // remembered path and verify the whole file again next time.
    QString path = *verified_;
    co_return path;
  }
  verified_.reset();

  const QString file = modelFile();
  // Built before the await: a lambda temporary inside a co_await expression
  // is destroyed twice by GCC 12.
  QCoro::Task<FileCheck> firstCheck = async::onWorker([file, spec] { return checkFile(file, spec); });
  if (co_await std::move(firstCheck) == FileCheck::passed) {
    co_await notifyProgress(onProgress, sizeOf(file));
    verified_ = file;
    co_return file;
  }

  const QString asset = sources_.assetFile();
  QCoro::Task<FileCheck> installed = async::onWorker([asset, file, spec] {
    if (!QFileInfo::exists(file)) copyBundledModel(asset, file);
    return checkFile(file, spec);
  });
  const FileCheck check = co_await std::move(installed);
  if (check == FileCheck::absent) {
    throw Wav2Vec2ModelUnavailable("The bundled Wav2Vec2 alignment model is missing from this build.");
  }
  if (check == FileCheck::failed) throw Wav2Vec2ModelUnavailable("The Wav2Vec2 model failed integrity verification.");
  co_await notifyProgress(onProgress, sizeOf(file));
  verified_ = file;
  co_return file;
}

}  // namespace vn::acoustic

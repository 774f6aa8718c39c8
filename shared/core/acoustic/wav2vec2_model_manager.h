// Wav2Vec2ModelManager: hands out the path of a verified wav2vec2 alignment
// model file. The model ships as an asset and is copied on first use into the
// models folder (through "<file>.part" and a rename); it is never downloaded.
// A file is verified by its length first and only then by its streamed
// SHA-256, and a file that fails is always deleted so the next request
// installs a fresh copy.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace vn::acoustic {

// The build constants of the shipped model: its length and SHA-256.
struct Wav2Vec2ModelSpec {
  qint64 expectedBytes = 0;
  QString expectedSha256;  // 64 hexadecimal characters when configured

  // The constants this build was made with (from the shipped asset).
  static Wav2Vec2ModelSpec build();
  // The digest constant is 64 hexadecimal characters.
  bool isReleaseConfigured() const;
};

// Stands for the installation from the asset.
struct Wav2Vec2ModelDownloadProgress {
  qint64 receivedBytes = 0;
  qint64 totalBytes = 0;
  // 0 when the total is below 1, else received / total within [0, 1].
  double fraction() const;
};

// May complete later; whatever it throws is ignored.
using Wav2Vec2ModelProgressCallback = std::function<QCoro::Task<void>(Wav2Vec2ModelDownloadProgress)>;

// Where the model comes from and goes to; the defaults are the application's,
// the folder is always given by the creator.
struct Wav2Vec2ModelSources {
  static constexpr const char* kAssetPath = "assets/ml/wav2vec2-base-960h-int8.onnx";
  static constexpr const char* kFileName = "wav2vec2-base-960h-int8.onnx";

  std::function<QString()> folder;     // e.g. AppPaths::models, created when missing
  std::function<QString()> assetFile;  // a readable path of the bundled asset
  Wav2Vec2ModelSpec spec;

  // The application's bundled asset with its length and digest, installing
  // into `folder`.
  static Wav2Vec2ModelSources application(std::function<QString()> folder);
};

// Main thread; the file work runs on the thread pool.
class Wav2Vec2ModelManager {
 public:
  explicit Wav2Vec2ModelManager(Wav2Vec2ModelSources sources);

  // The installed model's path, whether or not it exists.
  QString modelFile() const;

  // The verified model file. Throws Wav2Vec2ModelUnavailable: "The Wav2Vec2
  // model checksum is not configured for this build.", "The bundled Wav2Vec2
  // alignment model is missing from this build." or "The Wav2Vec2 model
  // failed integrity verification.". A file verified earlier by this manager
  // is returned at once while it exists.
  QCoro::Task<QString> requireVerifiedModel(Wav2Vec2ModelProgressCallback onProgress = {});

 private:
  Wav2Vec2ModelSources sources_;
  std::optional<QString> verified_;
};

}  // namespace vn::acoustic

// ModelManager: where each speech model's file lies, whether it is installed,
// copying a model from the application's assets, and downloading one with
// resume. A download goes to "<file>.part", and only a file that passes its
// model's checks (exact size and pinned digest where known, else the
// expected size and the ggml header) is renamed into place.
//
// Stateless apart from its sources; main thread only.
#pragma once

#include "shared/core/prefs/engine_models/engine_model.h"
#include "shared/core/whisper/ggml_signature.h"
#include "shared/core/whisper/models/model_download_state.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vn::whisper {

// Where a manager finds the model folder, the download addresses, what each
// file must be, and the bundled assets. The defaults are the application's;
// the folder is always given by the creator.
struct ModelSources {
  std::function<QString()> folder;                             // e.g. AppPaths::models
  std::function<QStringList(EngineModel)> urls;                // engineModelUrls
  std::function<ModelFileExpectation(EngineModel)> expectation; // modelFileExpectation
  // The readable path of an asset ("assets/models/<file>"); the application's
  // resource by default.
  std::function<QString(const QString& assetPath)> assetFile;
  // The pauses before the second and the third attempt.
  std::vector<std::chrono::milliseconds> retryDelays{std::chrono::seconds(2), std::chrono::seconds(4)};

  // The application's sources over the model folder `folder`.
  static ModelSources application(std::function<QString()> folder);
};

// One download's stream of events: at most three attempts, ending after one
// success or after the last failure (exactly one error event). cancel()
// stops it and keeps the ".part" file.
class ModelDownloadRun : public QObject {
  Q_OBJECT
 public:
  // What the download and the run share; defined with the download.
  struct Control;

  ~ModelDownloadRun() override;
  bool isEnded() const { return ended_; }
  // Stops the download; completes once it has ended. No event follows.
  QCoro::Task<void> cancel();

 signals:
  void event(const vn::whisper::ModelDownload& event);
  void ended();

 private:
  friend class ModelManager;
  ModelDownloadRun();
  std::shared_ptr<Control> control_;
  bool ended_ = false;
};

class ModelManager {
 public:
  static constexpr int kAttempts = 3;

  explicit ModelManager(ModelSources sources);

  // The model's file in the model folder (the folder is created when missing).
  QCoro::Task<QString> modelFile(EngineModel model) const;
  // The file exists and is longer than half the nominal size.
  QCoro::Task<bool> isInstalled(EngineModel model) const;
  // True when installed, or when the bundled asset "assets/models/<file>" was
  // copied in (through a temp name, then one rename); false on any failure.
  QCoro::Task<bool> ensureFromAsset(EngineModel model) const;
  // Starts a download; events arrive on the run's signals from the next turn
  // of the event loop.
  std::shared_ptr<ModelDownloadRun> download(EngineModel model) const;

  // The error text users' logs see: cut before ", uri = ", without a leading
  // "HttpException: ", "SocketException: " or "Exception: ", trimmed;
  // "Download failed" when nothing is left.
  static QString cleanError(const QString& text);

  const ModelSources& sources() const { return sources_; }

 private:
  QString fileIn(const QString& folder, EngineModel model) const;
  static QCoro::Task<void> runDownload(ModelSources sources, EngineModel model, std::shared_ptr<ModelDownloadRun::Control> control);

  ModelSources sources_;
};

// Deletes the model's earlier file and its ".part" in `folder`; errors are ignored.
void deleteEarlierModelFiles(const QString& folder, EngineModel model);

}  // namespace vn::whisper

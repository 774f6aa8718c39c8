// How the speed test service makes its runner: the collaborators the runner
// takes from the rest of the application (the store, the model files and
// their downloads, the engine's threads and card health, the crash hook),
// the model sizes it plans with, and making a model ready for a test.
#pragma once

#include "shared/core/prefs/engine_models/engine_model.h"
#include "shared/core/services/registry.h"
#include "shared/core/util/async/promise.h"
#include "shared/core/whisper/speed/speed_test_runner.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <variant>

namespace vn::whisper {
class ModelDownloadController;
class ModelManager;
}  // namespace vn::whisper

namespace vn::transcription {

using SpeedTestStatusCallback = std::function<void(const whisper::SpeedTestStatus&)>;
// A new runner whose statuses go to the callback. Fails with a state error
// "no speed test store attached" before the store is open.
using SpeedTestRunnerFactory = std::function<std::shared_ptr<whisper::SpeedTestRunner>(SpeedTestStatusCallback)>;
extern const services::Provider<SpeedTestRunnerFactory> speedTestRunnerFactoryProvider;

// The byte sizes of the model files, for the card memory rule: the file's
// length once its lookup has arrived and the file holds at least a byte,
// else the model's nominal size.
class ModelSizes {
 public:
  // Starts the lookup of every model's file.
  static std::shared_ptr<ModelSizes> over(std::shared_ptr<whisper::ModelManager> manager);
  qint64 of(whisper::EngineModel model) const;
  // Remembers where a model's file lies.
  void remember(whisper::EngineModel model, const QString& file) { files_[model] = file; }

 private:
  std::map<whisper::EngineModel, QString> files_;
};

// Makes the model available for a test: installed, copied from the assets or
// downloaded, reporting the download's progress. False when `stopped`
// completed first; a download this call started is then cancelled, one that
// was already running is left alone. A failed download passes its error on.
QCoro::Task<bool> ensureSpeedTestModel(std::shared_ptr<whisper::ModelDownloadController> downloads,
                                       whisper::EngineModel model, std::function<void(double)> onProgress,
                                       async::Promise<std::monostate> stopped);

}  // namespace vn::transcription

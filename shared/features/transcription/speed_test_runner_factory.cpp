// The speed test runner's collaborators from the application.
#include "shared/features/transcription/speed_test_runner_factory.h"

#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/core/util/async/shared_task.h"
#include "shared/core/util/async/wait_any.h"
#include "shared/core/whisper/engine/desktop_engine.h"
#include "shared/core/whisper/engine_threads.h"
#include "shared/core/whisper/models/model_download_controller.h"
#include "shared/core/whisper/models/model_manager.h"
#include "shared/features/transcription/speed_test_crash.h"

#include <QFileInfo>
#include <QObject>

#include <stdexcept>

namespace vn::transcription {

using whisper::EngineModel;

namespace {

// Builds the speed test runner out of application services and gets a model ready for it. The
// provider starts one file lookup per engine model, then hands out a factory; each call of that
// factory fills the runner's parts with callbacks that share the download controller, the model
// manager, the engine and the sizes. The runner's model callback ends in ensureSpeedTestModel,
// which races the installation against the runner's stop signal. A lookup holds the sizes weakly,
// so one that ends late writes nothing once they are gone.
QCoro::Task<void> lookUp(std::weak_ptr<ModelSizes> sizes, std::shared_ptr<whisper::ModelManager> manager,
                         EngineModel model) {
  try {
    QCoro::Task<QString> finding = manager->modelFile(model);
    const QString file = co_await std::move(finding);
    if (auto kept = sizes.lock()) kept->remember(model, file);
  } catch (...) {
    // The nominal size serves.
    diagnostics::ignoreFailure("transcribe.speed.modelSize");
  }
}

// A download of another model counts as none, so its progress is not reported as this model's.
bool downloadingModel(const whisper::ModelDownloadState& state, EngineModel model) {
  return state.downloading && state.model == model;
}

}  // namespace

std::shared_ptr<ModelSizes> ModelSizes::over(std::shared_ptr<whisper::ModelManager> manager) {
  auto sizes = std::make_shared<ModelSizes>();
  // The returned tasks are dropped on purpose: a QCoro coroutine starts when called and runs on
  // without its Task. Nobody awaits them, which is why lookUp swallows its own errors. The map may
  // still be empty when this returns.
  for (EngineModel model : whisper::kEngineModels) lookUp(sizes, manager, model);
  return sizes;
}

qint64 ModelSizes::of(EngineModel model) const {
  const auto it = files_.find(model);
  if (it != files_.end()) {
    // The file is looked at afresh on each call, so a file that was removed or is still empty
    // falls through to the nominal size.
    const QFileInfo info(it->second);
    if (info.isFile() && info.size() >= 1) return info.size();
  }
  // MiB to bytes in 64 bits: 500 MiB gives 524288000, and 2048 MiB gives 2147483648, which a
  // 32-bit int could not hold.
  return qint64(whisper::engineModelSpec(model).nominalMiB) * (qint64(1) << 20);
}

QCoro::Task<bool> ensureSpeedTestModel(std::shared_ptr<whisper::ModelDownloadController> downloads,
                                       EngineModel model, std::function<void(double)> onProgress,
                                       async::Promise<std::monostate> stopped) {
  // Shared with the listener below, so after each await this coroutine sees the state of the last
  // change.
  auto latest = std::make_shared<whisper::ModelDownloadState>(downloads->state());
  auto follow = [downloads, latest, model, onProgress] {
    *latest = downloads->state();
    if (downloadingModel(*latest, model) && onProgress) onProgress(latest->progress);
  };
  // Called once by hand, because a download already under way would otherwise show no progress
  // until its next change; it also sets the state that the next line judges.
  follow();
  const bool runningAtFirst = downloadingModel(*latest, model);
  // Context object of the connection: when the coroutine ends, by return or by exception, its
  // destruction disconnects the listener.
  auto listening = std::make_unique<QObject>();
  QObject::connect(downloads.get(), &services::NotifierBase::changed, listening.get(), follow);

  QCoro::Task<void> ensuring = downloads->ensureInstalled(model);
  co_await std::move(ensuring);
  // True only when no download of this model ran before ensureInstalled and one is running after
  // it. This decides below whether a stop may cancel it.
  const bool startedHere = !runningAtFirst && downloadingModel(*latest, model);

  async::SharedTask<EngineModel> installed(downloads->waitFor(model));
  const std::shared_ptr<async::AsyncGate> installedGate = installed.gate();
  const std::shared_ptr<async::AsyncGate> stopGate = stopped.gate();
  // The gates are passed as raw pointers; the two shared pointers above keep them alive across the
  // await.
  QCoro::Task<bool> first = async::waitForAny({installedGate.get(), stopGate.get()});
  const bool any = co_await std::move(first);
  (void)any;
  // Asks for the installation's state, not for which gate opened first, so a model that is ready
  // counts even if the stop arrived as well.
  if (!installed.isReady()) {
    if (startedHere) {
      QCoro::Task<void> cancelling = downloads->cancel();
      co_await std::move(cancelling);
    }
    co_return false;
  }
  // Awaited for its error rather than its value: a failed installation throws here and reaches the
  // caller.
  QCoro::Task<EngineModel> waiting = installed.wait();
  const EngineModel ready = co_await std::move(waiting);
  (void)ready;
  co_return true;
}

const services::Provider<SpeedTestRunnerFactory> speedTestRunnerFactoryProvider{
    "speedTestRunnerFactoryProvider", [](services::Ref& ref) -> SpeedTestRunnerFactory {
      const std::shared_ptr<whisper::ModelManager> watched = ref.watch(whisper::modelManagerProvider);
      const std::shared_ptr<ModelSizes> sizes = ModelSizes::over(watched);
      // The factory outlives this call, so it keeps the registry and not the ref, and reads the
      // engine, manager and downloads anew for each runner.
      services::Registry* registry = &ref.registry();
      return [registry, sizes](SpeedTestStatusCallback onStatus) -> std::shared_ptr<whisper::SpeedTestRunner> {
        const std::shared_ptr<whisper::DesktopEngine> engine = registry->read(whisper::desktopEngineProvider);
        std::shared_ptr<whisper::SpeedTestStore> store = engine->speedTestStore();
        if (!store) throw std::logic_error("no speed test store attached");
        const std::shared_ptr<whisper::ModelManager> manager = registry->read(whisper::modelManagerProvider);
        const std::shared_ptr<whisper::ModelDownloadController> downloads =
            registry->notifier(whisper::modelDownloadControllerProvider);
        // The runner's own stop signal, known once the runner exists.
        auto made = std::make_shared<std::weak_ptr<whisper::SpeedTestRunner>>();

        whisper::SpeedTestRunnerParts parts;
        parts.store = std::move(store);
        parts.threads = whisper::speedTestThreadCount();
        // Holds the runner weakly through `made`: a strong pointer would form a cycle, since the
        // runner owns its parts and the parts own this callback.
        parts.ensureModel = [downloads, made](EngineModel model, std::function<void(double)> onProgress) {
          async::Promise<std::monostate> stopped;
          if (auto runner = made->lock()) {
            stopped = runner->stopSignal();
          } else {
            // Without a runner the signal is complete from the start, so the wait ends at once and
            // a model not yet installed gives false.
            stopped.complete(std::monostate{});
          }
          return ensureSpeedTestModel(downloads, model, std::move(onProgress), stopped);
        };
        parts.modelBytes = [sizes](EngineModel model) { return sizes->of(model); };
        parts.modelPath = [manager](EngineModel model) { return manager->modelFile(model); };
        parts.markCardBad = [engine](const QString& reason, const whisper::HardwareDevice& device) {
          engine->markGpuUnhealthy(reason, device.name);
        };
        parts.forgetChoice = [engine] { engine->forgetChoice(); };
        parts.onStatus = std::move(onStatus);
        parts.crashIfAsked = [](const QString& label) { crashIfAsked(label); };
        // The runner needs its parts first, so `made` is filled only after construction; until
        // then the model callback would see no runner and act as if stopped.
        auto runner = std::make_shared<whisper::SpeedTestRunner>(std::move(parts));
        *made = runner;
        return runner;
      };
    }};

}  // namespace vn::transcription

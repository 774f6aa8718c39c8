// ModelDownloadController: at most one model download at a time for the whole
// application, its state for the screens, its entry among the background
// jobs ("model:<id>"), and waiting until a model is installed. A waiter is
// completed only by its own model: by that model's download finishing (or
// failing), or by the model turning out installed.
//
// Main thread only.
#pragma once

#include "shared/core/services/registry.h"
#include "shared/core/whisper/models/model_download_state.h"
#include "shared/core/whisper/models/model_manager.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <stdexcept>
#include <vector>

namespace vn::background {
class BackgroundProgressController;
}
namespace vn::notifications {
class NotificationService;
}

namespace vn::whisper {

// Why a wait for a model ended without it: the download's raw error text, or
// "controller disposed".
class ModelDownloadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ModelDownloadController : public services::Notifier<ModelDownloadState> {
 public:
  ModelDownloadController(std::shared_ptr<ModelManager> manager,
                          std::shared_ptr<background::BackgroundProgressController> background,
                          std::shared_ptr<notifications::NotificationService> notifications);
  ~ModelDownloadController() override;

  // Starts the model's download unless that model is downloading already;
  // another model's running download is stopped first.
  QCoro::Task<void> start(EngineModel model);
  // The model once it is installed: at once when it is, else when its
  // download finishes (started here when no download of it runs). Throws
  // ModelDownloadError when that download fails or the controller goes.
  QCoro::Task<EngineModel> waitFor(EngineModel model);
  // Installed from the file or the assets, or else its download started.
  QCoro::Task<void> ensureInstalled(EngineModel model);
  // Stops the running download; waiters stay pending.
  QCoro::Task<void> cancel();
  // Stops the download without waiting and fails every waiter.
  void dispose();

  static QString backgroundId(EngineModel model) { return QStringLiteral("model:") + engineModelId(model); }

 private:
  struct Waiter;
  void subscribe(EngineModel model);
  void onEvent(EngineModel model, const ModelDownload& event);
  void onFailure(EngineModel model, const QString& error);
  void completeWaiters(EngineModel model, const std::optional<QString>& error);
  void continueWithWaitedModel();
  QString failureText() const;

  std::shared_ptr<ModelManager> manager_;
  std::shared_ptr<background::BackgroundProgressController> background_;
  std::shared_ptr<notifications::NotificationService> notifications_;
  std::shared_ptr<ModelDownloadRun> run_;
  std::vector<std::shared_ptr<Waiter>> waiters_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool disposed_ = false;
};

extern const services::Provider<std::shared_ptr<ModelManager>> modelManagerProvider;
// Lives for the whole process.
extern const services::NotifierProvider<ModelDownloadController> modelDownloadControllerProvider;

}  // namespace vn::whisper

// The download controller's state table, its background entry and waiters.
#include "shared/core/whisper/models/model_download_controller.h"

#include "shared/core/background/background_progress_controller.h"
#include "shared/core/background/background_progress_providers.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/notifications/notification_service.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/core/util/async/async_gate.h"

#include <QCoro/QCoroSignal>
#include <QMetaObject>

namespace vn::whisper {

// Runs one download at a time and turns its events into published state, a background job entry
// and answers to coroutines that wait for a model. start() stops the current run, publishes a
// fresh state and subscribes to a new run, whose events go through onEvent() and whose end hands
// over to the next waited model. waitFor() parks a waiter that completeWaiters() later opens with
// a result or an error. Coroutines and callbacks that may outlive the controller hold a weak
// pointer to alive_ and test it before touching a member.
struct ModelDownloadController::Waiter {
  explicit Waiter(EngineModel m) : model(m) {}
  EngineModel model;
  // None means the model is installed; set before the gate opens, because the resumed waitFor()
  // reads it.
  std::optional<QString> error;
  async::AsyncGate gate;
};

namespace {

constexpr char kHomeRoute[] = "/home";

}  // namespace

ModelDownloadController::ModelDownloadController(std::shared_ptr<ModelManager> manager,
                                                 std::shared_ptr<background::BackgroundProgressController> background,
                                                 std::shared_ptr<notifications::NotificationService> notifications)
    : services::Notifier<ModelDownloadState>(ModelDownloadState{}),
      manager_(std::move(manager)),
      background_(std::move(background)),
      notifications_(std::move(notifications)) {}

ModelDownloadController::~ModelDownloadController() { dispose(); }

QCoro::Task<void> ModelDownloadController::start(EngineModel model) {
  if (disposed_) co_return;
  if (state().downloading && state().model == model) co_return;
  // The wait below can outlast the controller, so alive is tested before disposed_: reading a
  // member of a destroyed controller would be invalid.
  const std::weak_ptr<bool> alive = alive_;
  // A start that overlaps this one may subscribe while this one waits: the
  // last start wins.
  while (run_) {
    // Taken out of run_ and disconnected before the wait, so no late event of the old run
    // overwrites the new state. An overlapping start may fill run_ meanwhile, and the loop then
    // stops that run as well.
    std::shared_ptr<ModelDownloadRun> running = std::move(run_);
    QObject::disconnect(running.get(), nullptr, this, nullptr);
    co_await running->cancel();
    if (alive.expired() || disposed_) co_return;
  }
  setState(ModelDownloadState{model, true, 0.0, 0, 0, false, std::nullopt});
  subscribe(model);
}

void ModelDownloadController::subscribe(EngineModel model) {
  run_ = manager_->download(model);
  ModelDownloadRun* run = run_.get();
  QObject::connect(run, &ModelDownloadRun::event, this,
                   [this, model](const ModelDownload& event) { onEvent(model, event); });
  // The raw pointer serves only to compare identity; a shared pointer stored in the run's own
  // connection would keep the run alive.
  QObject::connect(run, &ModelDownloadRun::ended, this, [this, run] {
    if (run_.get() == run) {
      // Released on the next turn: the run is still emitting this signal.
      QMetaObject::invokeMethod(this, [finished = std::move(run_)] {}, Qt::QueuedConnection);
    }
    continueWithWaitedModel();
  });
}

void ModelDownloadController::onEvent(EngineModel model, const ModelDownload& event) {
  if (disposed_) return;
  if (event.error) {
    onFailure(model, *event.error);
    return;
  }
  const QString id = backgroundId(model);
  if (event.finished) {
    setState(state().copyWith({.downloading = false, .progress = event.fraction, .receivedBytes = event.received,
                               .totalBytes = event.total, .installed = true}));
    if (background_) background_->remove(id);
    if (notifications_) notifications_->notifyModelReady(engineModelId(model));
    completeWaiters(model, std::nullopt);
    return;
  }
  setState(state().copyWith(
      {.downloading = true, .progress = event.fraction, .receivedBytes = event.received, .totalBytes = event.total}));
  if (!background_) return;
  // Retry and cancel are handed to the job entry and may be called after this controller is gone,
  // so both test alive before using it.
  const std::weak_ptr<bool> alive = alive_;
  background::BgJobExtras extras;
  extras.onRetry = [this, alive, model] {
    if (!alive.expired()) start(model);
  };
  background_->upsert(
      id, background::BgKind::model,
      [this, alive] {
        if (!alive.expired()) cancel();
      },
      QString::fromLatin1(kHomeRoute), engineModelLabel(model), std::move(extras));
}

void ModelDownloadController::onFailure(EngineModel model, const QString& error) {
  diagnostics::AppLog::error(QStringLiteral("model-download"),
                             QStringLiteral("model=") + engineModelId(model) + u' ' + error);
  // The screens get the notification text, while the log and the waiters get the raw error.
  setState(state().copyWith({.downloading = false, .error = failureText()}));
  if (background_) {
    const std::weak_ptr<bool> alive = alive_;
    background_->fail(backgroundId(model), [this, alive, model] {
      if (!alive.expired()) start(model);
    });
  }
  completeWaiters(model, error);
}

QString ModelDownloadController::failureText() const {
  try {
    if (notifications_) return notifications_->copy().localizations->modelDownloadFailed();
  } catch (...) {
    // The notification texts could not be read: English below.
  }
  return notifications::NotificationCopy::english().localizations->modelDownloadFailed();
}

void ModelDownloadController::completeWaiters(EngineModel model, const std::optional<QString>& error) {
  // Taken out first: a waiter added while these complete waits for the next download.
  std::vector<std::shared_ptr<Waiter>> done;
  std::erase_if(waiters_, [&](const std::shared_ptr<Waiter>& w) {
    if (w->model != model) return false;
    done.push_back(w);
    return true;
  });
  for (const auto& waiter : done) {
    waiter->error = error;
    waiter->gate.open();
  }
}

void ModelDownloadController::continueWithWaitedModel() {
  // A download that replaced another leaves that model's waiters: serve them next.
  if (disposed_ || run_ || waiters_.empty()) return;
  // Example: a coroutine waits for model A when start(B) replaces A's download; once B ends, A's
  // waiter is at the front and A starts again. A model that just failed had its waiters completed
  // before its run ended, so it is not retried from here.
  start(waiters_.front()->model);
}

QCoro::Task<EngineModel> ModelDownloadController::waitFor(EngineModel model) {
  auto manager = manager_;
  const std::weak_ptr<bool> alive = alive_;
  if (co_await manager->isInstalled(model)) co_return model;
  if (alive.expired() || disposed_) throw ModelDownloadError("controller disposed");
  auto waiter = std::make_shared<Waiter>(model);
  // Queued before start(), so that the download's result finds this waiter. When another model is
  // downloading, the start below replaces it, and that model's waiters stay queued.
  waiters_.push_back(waiter);
  if (!state().downloading || state().model != model) start(model);
  // A gate that is already open gets no wait, since its signal may have fired before anyone
  // listened.
  if (!waiter->gate.isOpen()) co_await qCoro(&waiter->gate, &async::AsyncGate::done);
  if (waiter->error) throw ModelDownloadError(waiter->error->toStdString());
  co_return model;
}

QCoro::Task<void> ModelDownloadController::ensureInstalled(EngineModel model) {
  auto manager = manager_;
  const std::weak_ptr<bool> alive = alive_;
  bool present = co_await manager->isInstalled(model);
  if (!present) present = co_await manager->ensureFromAsset(model);
  if (alive.expired() || disposed_) co_return;
  if (present) {
    setState(state().copyWith({.model = std::optional(model), .downloading = false, .installed = true}));
    completeWaiters(model, std::nullopt);
    co_return;
  }
  co_await start(model);
}

QCoro::Task<void> ModelDownloadController::cancel() {
  const std::weak_ptr<bool> alive = alive_;
  if (std::shared_ptr<ModelDownloadRun> running = std::move(run_)) {
    // With the run disconnected, its end does not reach continueWithWaitedModel(), so waiters stay
    // parked until a later download or dispose() completes them.
    QObject::disconnect(running.get(), nullptr, this, nullptr);
    co_await running->cancel();
    if (alive.expired()) co_return;
  }
  if (disposed_) co_return;
  setState(state().copyWith({.downloading = false}));
  if (state().model && background_) background_->remove(backgroundId(*state().model));
}

void ModelDownloadController::dispose() {
  if (disposed_) return;
  disposed_ = true;
  // Expires the weak copies, so coroutines and callbacks that test them stop before using the
  // controller.
  alive_.reset();
  if (run_) {
    // Dropping the run stops its download without waiting.
    QObject::disconnect(run_.get(), nullptr, this, nullptr);
    run_.reset();
  }
  // Moved out first, so code resumed by an opened gate cannot change the list while it is walked.
  std::vector<std::shared_ptr<Waiter>> all = std::move(waiters_);
  waiters_.clear();
  for (const auto& waiter : all) {
    waiter->error = QStringLiteral("controller disposed");
    waiter->gate.open();
  }
}

const services::Provider<std::shared_ptr<ModelManager>> modelManagerProvider{
    "modelManagerProvider", [](services::Ref& ref) {
      std::shared_ptr<storage::AppPaths> paths = ref.read(storage::appPathsProvider);
      // The folder is asked for through paths at each use rather than fixed here, and the captured
      // pointer keeps paths alive.
      return std::make_shared<ModelManager>(ModelSources::application([paths] { return paths->models(); }));
    }};

const services::NotifierProvider<ModelDownloadController> modelDownloadControllerProvider{
    "modelDownloadControllerProvider", [](services::Ref& ref) {
      return std::make_shared<ModelDownloadController>(ref.read(modelManagerProvider),
                                                       ref.read(background::backgroundProgressControllerProvider),
                                                       ref.read(notifications::notificationServiceProvider));
    }};

}  // namespace vn::whisper

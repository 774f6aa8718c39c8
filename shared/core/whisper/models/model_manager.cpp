// Model files: where they lie, the half-size installed test, the copy from
// the bundled assets, and the run object of a download.
#include "shared/core/whisper/models/model_manager.h"

#include "shared/core/assets/app_assets.h"
#include "shared/core/net/http_client.h"
#include "shared/core/storage/atomic_file.h"
#include "shared/core/util/async/async_gate.h"
#include "shared/core/util/async/worker_task.h"

#include <QCoro/QCoroSignal>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace vn::whisper {

namespace {

// Copies `source` to "<target>.tmp-<µs>", flushes it, and renames it over
// `target`, so a crash midway never leaves a partial model file behind.
bool copyIntoPlace(const QString& source, const QString& target) {
  const QString tmp = target + QStringLiteral(".tmp-") +
                      QString::number(QDateTime::currentMSecsSinceEpoch() * 1000);
  try {
    storage::copyIntoPlace(source, tmp, target);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

ModelSources ModelSources::application(std::function<QString()> folder) {
  ModelSources s;
  s.folder = std::move(folder);
  s.urls = engineModelUrls;
  s.expectation = [](EngineModel model) { return modelFileExpectation(model); };
  s.assetFile = [](const QString& assetPath) { return assets::AppAssets::resolve(assetPath); };
  return s;
}

ModelManager::ModelManager(ModelSources sources) : sources_(std::move(sources)) {}

QString ModelManager::fileIn(const QString& folder, EngineModel model) const {
  return QDir(folder).filePath(engineModelFileName(model));
}

QCoro::Task<QString> ModelManager::modelFile(EngineModel model) const {
  co_return fileIn(sources_.folder(), model);
}

QCoro::Task<bool> ModelManager::isInstalled(EngineModel model) const {
  const QFileInfo info(fileIn(sources_.folder(), model));
  const auto half = static_cast<qint64>(static_cast<double>(engineModelSpec(model).nominalMiB) * 1048576.0 * 0.5);
  co_return info.isFile() && info.size() > half;
}

QCoro::Task<bool> ModelManager::ensureFromAsset(EngineModel model) const {
  if (co_await isInstalled(model)) co_return true;
  QString source;
  QString target;
  try {
    source = sources_.assetFile(QStringLiteral("assets/models/") + engineModelFileName(model));
    target = fileIn(sources_.folder(), model);
  } catch (const std::exception&) {
    co_return false;
  }
  // Built before the await: a lambda temporary inside a co_await expression
  // is destroyed twice by GCC 12.
  QCoro::Task<bool> copying = async::onWorker([source, target] { return copyIntoPlace(source, target); });
  const bool copied = co_await std::move(copying);
  co_return copied;
}

QString ModelManager::cleanError(const QString& text) {
  QString cleaned = text;
  const qsizetype uri = cleaned.indexOf(QStringLiteral(", uri = "));
  if (uri >= 0) cleaned.truncate(uri);
  for (const char* prefix : {"HttpException: ", "SocketException: ", "Exception: "}) {
    if (cleaned.startsWith(QLatin1String(prefix))) {
      cleaned.remove(0, static_cast<qsizetype>(qstrlen(prefix)));
      break;
    }
  }
  cleaned = cleaned.trimmed();
  return cleaned.isEmpty() ? QStringLiteral("Download failed") : cleaned;
}

// ---- the run of one download ----

struct ModelDownloadRun::Control {
  QPointer<ModelDownloadRun> run;
  bool cancelled = false;
  std::function<void()> abort;  // stops what the download waits for now
  async::AsyncGate done;         // the download has returned

  void send(const ModelDownload& e) {
    if (!cancelled && run) emit run->event(e);
  }
  void stop() {
    cancelled = true;
    if (abort) abort();
  }
};

ModelDownloadRun::ModelDownloadRun() : control_(std::make_shared<Control>()) { control_->run = this; }

ModelDownloadRun::~ModelDownloadRun() { control_->stop(); }

QCoro::Task<void> ModelDownloadRun::cancel() {
  auto control = control_;
  control->stop();
  if (!control->done.isOpen()) co_await qCoro(&control->done, &async::AsyncGate::done);
}

namespace {

// A download may run for hours on a slow line; only silence ends it early.
constexpr std::chrono::hours kDownloadTotalTimeout{24};
constexpr std::chrono::seconds kDownloadIdleTimeout{60};

qint64 fileLength(const QString& path) {
  const QFileInfo info(path);
  return info.isFile() ? info.size() : 0;
}

// Waits `delay`, or less when the download is stopped meanwhile.
QCoro::Task<void> pause(std::shared_ptr<ModelDownloadRun::Control> control, std::chrono::milliseconds delay) {
  async::AsyncGate gate;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, &gate, &async::AsyncGate::open);
  control->abort = [&gate] { gate.open(); };
  timer.start(delay);
  if (!gate.isOpen()) co_await qCoro(&gate, &async::AsyncGate::done);
  control->abort = nullptr;
}

ModelDownload failedEvent(qint64 received, QString error) {
  return ModelDownload{0.0, received, 0, false, std::move(error)};
}

}  // namespace

// One attempt: a fresh client, one download request that resumes the part,
// and the model's checks before the part may become the model file. Answers
// the error event of a failed attempt, or none on success.
namespace {

QCoro::Task<std::optional<ModelDownload>> attemptDownload(const QUrl& url, QString target,
                                                          ModelFileExpectation expected,
                                                          std::shared_ptr<ModelDownloadRun::Control> control) {
  const QString part = net::HttpClient::partPathFor(target);
  if (url.scheme() != QLatin1String("https")) {
    co_return failedEvent(fileLength(part), QStringLiteral("Model downloads use HTTPS only, not ") + url.toDisplayString());
  }
  net::HttpClient client;
  auto token = std::make_shared<net::HttpCancelToken>();
  control->abort = [token] { token->cancel(); };
  net::DownloadRequest request;
  request.http.url = url;
  request.http.totalTimeout = kDownloadTotalTimeout;
  request.http.idleTimeout = kDownloadIdleTimeout;
  request.http.maxBodyBytes = expected.largestSize();
  request.http.cancel = token;
  // One event per piece of body that arrived: a report without new bytes
  // (the answer's head) sends none.
  auto lastReceived = std::make_shared<qint64>(fileLength(part));
  request.http.onProgress = [control, lastReceived](const net::HttpProgress& p) {
    if (p.received == 0 || p.received == *lastReceived) return;
    *lastReceived = p.received;
    const bool known = !p.indeterminate();
    control->send(ModelDownload{p.fraction(), p.received, known ? *p.total : p.received, false, std::nullopt});
  };
  request.targetPath = target;
  if (expected.exactSize || expected.sha256) request.expectedSize = expected.sizeBytes;
  if (expected.sha256) request.expectedSha256 = expected.sha256->toHex();
  // Size and header, before the part is renamed into place.
  request.verify = [expected](const QString& path) { return expected.checkFile(path); };
  const net::HttpResult<net::DownloadedFile> result = co_await client.download(std::move(request));
  control->abort = nullptr;
  if (result.ok()) co_return std::nullopt;
  const net::HttpError& error = result.error();
  if (error.kind == net::HttpErrorKind::httpStatus) co_return failedEvent(0, QStringLiteral("HTTP %1").arg(error.status));
  co_return failedEvent(fileLength(part), ModelManager::cleanError(error.message));
}

}  // namespace

QCoro::Task<void> ModelManager::runDownload(ModelSources sources, EngineModel model,
                                            std::shared_ptr<ModelDownloadRun::Control> control) {
  // Whatever happens below, a cancel() waiting on this download is released.
  struct Done {
    std::shared_ptr<ModelDownloadRun::Control> control;
    ~Done() {
      if (!control->cancelled && control->run) {
        control->run->ended_ = true;
        emit control->run->ended();
      }
      control->done.open();
    }
  } done{control};
  if (control->cancelled) co_return;

  QString folder;
  try {
    folder = sources.folder();
  } catch (const std::exception& e) {
    control->send(failedEvent(0, cleanError(QString::fromUtf8(e.what()))));
    co_return;
  }
  const QString target = QDir(folder).filePath(engineModelFileName(model));
  const QStringList urls = sources.urls(model);
  const ModelFileExpectation expected = sources.expectation(model);
  std::optional<ModelDownload> failure = failedEvent(0, QStringLiteral("Download failed"));
  for (int attempt = 0; attempt < kAttempts && !urls.isEmpty(); ++attempt) {
    if (attempt > 0) {
      const auto index = static_cast<std::size_t>(attempt - 1);
      if (index < sources.retryDelays.size()) co_await pause(control, sources.retryDelays[index]);
      if (control->cancelled) co_return;
    }
    const QUrl url(urls[attempt % urls.size()]);
    failure = co_await attemptDownload(url, target, expected, control);
    if (control->cancelled) co_return;
    if (!failure) {
      deleteEarlierModelFiles(folder, model);
      const qint64 size = fileLength(target);
      control->send(ModelDownload{1.0, size, size, true, std::nullopt});
      co_return;
    }
  }
  control->send(*failure);
}

std::shared_ptr<ModelDownloadRun> ModelManager::download(EngineModel model) const {
  std::shared_ptr<ModelDownloadRun> run(new ModelDownloadRun());
  auto control = run->control_;
  // From the next turn, so the caller connects to the run first.
  QTimer::singleShot(0, &control->done, [sources = sources_, model, control] {
    runDownload(sources, model, control);
  });
  return run;
}

void deleteEarlierModelFiles(const QString& folder, EngineModel model) {
  const QString earlier = engineModelEarlierFileName(model);
  if (earlier == engineModelFileName(model)) return;
  const QDir dir(folder);
  QFile::remove(dir.filePath(earlier));
  QFile::remove(dir.filePath(earlier + QStringLiteral(".part")));
}

}  // namespace vn::whisper

// The update state machine and the providers behind it.
#include "desktop/features/updates/update_controller.h"

#include "shared/core/diagnostics/app_log.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/services/inert_defaults.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/core/storage/file_digest.h"
#include "shared/core/util/async/worker_task.h"
#include "shared/features/transcription/transcribe_jobs_providers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>
#include <QUrlQuery>

#include <stdexcept>

namespace vn::updates {

using diagnostics::AppLog;
using services::Ref;

namespace {

// Runs an update as one chain of published states. A check goes from idle, up to date or error
// through checking to ready, up to date or error; an install goes from ready through downloading
// and downloaded to installing, then starts the installer and asks the app to quit. Each step
// tests the current state when it begins, so a call that does not fit is ignored. Failures are
// turned into an error state, and the host, version, client, folder, launcher and quit action come
// from providers.
constexpr std::chrono::seconds kCheckLimit{10};
// A character limit used as a byte limit. UTF-8 needs at least one byte for each UTF-16 unit, so a
// body within the cap cannot decode to more characters than the limit.
constexpr qint64 kManifestCap = UpdateManifest::kMaxChars;

QUrl manifestUrl(const QString& host) {
  QUrl url;
  url.setScheme(QStringLiteral("https"));
  url.setHost(host);
  url.setPath(QStringLiteral("/windows/latest.json"));
  QUrlQuery query;
  // The current time in milliseconds makes each address differ, so a cache that goes by the full
  // address does not answer with an older manifest.
  query.addQueryItem(QStringLiteral("t"), QString::number(QDateTime::currentMSecsSinceEpoch()));
  url.setQuery(query);
  return url;
}

QString strictUtf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8);
  QString text = decoder(bytes);
  // The decoder replaces bad bytes and carries on, so the error has to be asked for after the
  // conversion; without this the altered text would go on to the parser.
  if (decoder.hasError()) throw std::runtime_error("the manifest is not valid UTF-8");
  return text;
}

// The file about to be started is the one that was verified: the update
// folder is the user's own, and the digest is taken once more right before.
QCoro::Task<void> checkStillVerified(QString file, QString sha256) {
  // Hashing reads the whole file, so it runs on a worker while the caller's thread stays free. The
  // path is captured by value for that thread.
  auto hashing = async::onWorker([file] { return storage::sha256HexOfFile(file); });
  const std::optional<QByteArray> digest = co_await std::move(hashing);
  // A missing digest counts as a mismatch. The comparison is of hex text and is case-sensitive, so
  // both sides must use the same letter case.
  if (!digest || QString::fromLatin1(*digest) != sha256) {
    throw std::runtime_error("the installer " + file.toStdString() + " no longer matches its download");
  }
}

QCoro::Task<void> startDetached(QString file, QStringList arguments) {
  // Downloads arrive without the execute bit; only the owner gets it.
  QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QProcess process;
  process.setProgram(file);
  process.setArguments(arguments);
  process.setWorkingDirectory(QFileInfo(file).absolutePath());
  // A detached process outlives the local QProcess and the app, which is about to quit. An
  // exception here is kept in the task and thrown again where launch() awaits it.
  if (!process.startDetached()) {
    throw std::runtime_error("Cannot start " + file.toStdString() + ": " + process.errorString().toStdString());
  }
  // Nothing here waits; this statement is what makes the function a coroutine, as the launcher's
  // type needs a task.
  co_return;
}

}  // namespace

const services::Provider<QString> updateHostProvider{
    "updateHostProvider", [](Ref&) { return QString::fromLatin1(kDefaultUpdateHost); }};

// The built-in version has to parse: value() throws on an empty optional.
const services::Provider<sync::AppVersion> currentAppVersionProvider{
    "currentAppVersionProvider",
    [](Ref&) { return sync::AppVersion::tryParse(QString::fromLatin1(sync::kDesktopAppVersion)).value(); }};

const services::Provider<std::shared_ptr<UpdateClient>> updateClientProvider{
    "updateClientProvider", [](Ref&) { return std::make_shared<UpdateClient>(); }};

// Hands out a function, so the path is worked out at each call and not when the provider is first
// read.
const services::Provider<UpdateFolder> updateDirProvider{
    "updateDirProvider", [](Ref& ref) -> UpdateFolder {
      return [paths = ref.read(storage::appPathsProvider)] {
        return QDir(paths->privateTemp()).filePath(QStringLiteral("Varnolet"));
      };
    }};

const services::Provider<InstallerLauncher> installerLauncherProvider{
    "installerLauncherProvider", [](Ref&) -> InstallerLauncher { return startDetached; }};

// The default finishes at once and closes nothing; the app closes after an install only where this
// provider is overridden.
const services::Provider<AppQuit> appQuitProvider{
    "appQuitProvider", [](Ref&) -> AppQuit { return []() -> QCoro::Task<void> { co_return; }; }};
VN_INERT_DEFAULT(appQuitProvider)

const QStringList& installerArguments() {
  static const QStringList arguments{QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"),
                                     QStringLiteral("/NORESTART"), QStringLiteral("/CLOSEAPPLICATIONS"),
                                     QStringLiteral("/UPDATE")};
  return arguments;
}

QCoro::Task<void> UpdateController::check() {
  const UpdateState& now = state();
  // Refusing the other states also keeps the clean-up below from starting while a download runs or
  // while a downloaded installer waits to be launched.
  if (!std::holds_alternative<UpdateIdle>(now) && !std::holds_alternative<UpdateUpToDate>(now) &&
      !std::holds_alternative<UpdateError>(now)) {
    co_return;
  }
  // Published before the first wait, so a second check finds it and leaves.
  setState(UpdateChecking{});
  // Cleaning is a side job: its failure is logged and the check goes on.
  try {
    auto cleaning = UpdateDownloader::cleanStale(registry_.read(updateDirProvider)());
    co_await std::move(cleaning);
  } catch (const std::exception& e) {
    AppLog::error(QStringLiteral("update:clean"), e);
  }
  auto verdict = fetchVerdict();
  // fetchVerdict() turns each std::exception into an error state, so such a failure does not leave
  // the row stuck on checking.
  setState(co_await std::move(verdict));
}

QCoro::Task<UpdateState> UpdateController::fetchVerdict() {
  try {
    const QString host = registry_.read(updateHostProvider);
    net::HttpRequest request;
    request.url = manifestUrl(host);
    // The same ten seconds bound the whole request and any silence within it, so the total is what
    // limits a slow but steady answer.
    request.totalTimeout = kCheckLimit;
    request.idleTimeout = kCheckLimit;
    request.maxBodyBytes = kManifestCap;
    auto fetching = registry_.read(updateClientProvider)->fetch(std::move(request));
    const net::HttpResult<net::HttpResponse> result = co_await std::move(fetching);
    // An answer that is not 200 means the server is not serving releases
    // now, which is not worth a log line.
    if (!result.ok() && result.error().kind == net::HttpErrorKind::httpStatus) co_return UpdateError{};
    if (result.ok() && result.value().status != 200) co_return UpdateError{};
    // Failures other than an HTTP status are thrown, to share the log line and the error state
    // with a manifest that cannot be decoded or parsed.
    if (!result.ok()) throw std::runtime_error(result.error().message.toStdString());
    const UpdateManifest manifest = UpdateManifest::parse(strictUtf8(result.value().body), host);
    if (isNewer(manifest.version, registry_.read(currentAppVersionProvider))) co_return UpdateReady{manifest};
    co_return UpdateUpToDate{};
  } catch (const std::exception& e) {
    AppLog::error(QStringLiteral("update:check"), e);
  }
  co_return UpdateError{};
}

QCoro::Task<void> UpdateController::install() {
  // The releases carry a Windows installer only: elsewhere it is never
  // fetched or started, the row just says that a newer version exists.
  if (registry_.read(platform::vnPlatformProvider) != platform::VnPlatform::windows) co_return;
  // The pointer looks into the state, which download() replaces at once. The manifest is therefore
  // passed by value, and the pointer is not used after the call.
  if (const auto* ready = std::get_if<UpdateReady>(&state())) {
    auto downloading = download(ready->manifest);
    co_await std::move(downloading);
  }
  // Called whatever the download's outcome: after a cancel the state is ready and after a failure
  // it is an error, and launch() leaves at once in both. From UpdateDownloaded this is the first
  // step, so a kept file is not fetched twice.
  auto launching = launch();
  co_await std::move(launching);
}

// Only raises a flag. The downloader asks for it through a callback, and download() publishes the
// new state once the transfer has ended, so the row still shows downloading for a moment.
void UpdateController::cancel() {
  if (std::holds_alternative<UpdateDownloading>(state())) cancelRequested_ = true;
}

void UpdateController::progress(const UpdateManifest& manifest, qint64 received, qint64 total) {
  const UpdateDownloading next{manifest, received, total};
  // Publishes just when the shown percent changes, so many small chunks within one percent do not
  // make each watcher refresh. The byte counts in the state can lag behind for that reason.
  if (const auto* now = std::get_if<UpdateDownloading>(&state()); now && now->percent() == next.percent()) return;
  setState(next);
}

QCoro::Task<void> UpdateController::download(UpdateManifest manifest) {
  // Cleared before the new state is published; a flag left from an earlier cancel would stop this
  // attempt too.
  cancelRequested_ = false;
  setState(UpdateDownloading{manifest, 0, manifest.size});
  UpdateDownloader downloader(registry_.read(updateClientProvider), UpdateDownloader::kStallLimit);
  std::optional<QString> file;
  std::exception_ptr failure;
  try {
    // Both callbacks use this controller, so it must live until the download has ended.
    auto fetching = downloader.download(
        manifest, registry_.read(updateDirProvider)(), [this] { return cancelRequested_; },
        [this, manifest](qint64 received, qint64 total) { progress(manifest, received, total); });
    file = co_await std::move(fetching);
  } catch (...) {
    failure = std::current_exception();
  }
  // Tested before the failure, so a download that ends with an exception because of the cancel is
  // not logged or shown as an error. If the file was finished just before the cancel took effect,
  // it is deleted and the state returns to ready.
  if (cancelRequested_) {
    if (file) QFile::remove(*file);
    setState(UpdateReady{manifest});
    co_return;
  }
  if (failure) {
    AppLog::error(QStringLiteral("update:download"), failure);
    setState(UpdateError{UpdateErrorKind::badDownload, manifest});
    co_return;
  }
  // The file is set here: a path without one has thrown and returned above.
  setState(UpdateDownloaded{manifest, *file});
}

QCoro::Task<void> UpdateController::launch() {
  const auto* downloaded = std::get_if<UpdateDownloaded>(&state());
  // With a transcription running the state stays downloaded, so a later press can launch the same
  // file.
  if (!downloaded || registry_.read(transcription::transcriptionRunningProvider)) co_return;
  // Copied before setState() replaces the state that the pointer looks into.
  const UpdateManifest manifest = downloaded->manifest;
  const QString file = downloaded->file;
  setState(UpdateInstalling{manifest});
  std::exception_ptr failure;
  try {
    // The check is awaited before the launcher is called, so a mismatch throws past the start and
    // the installer does not run.
    auto checking = checkStillVerified(file, manifest.sha256);
    co_await std::move(checking);
    auto starting = registry_.read(installerLauncherProvider)(file, installerArguments());
    co_await std::move(starting);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    AppLog::error(QStringLiteral("update:launch"), failure);
    setState(UpdateError{UpdateErrorKind::installerFailed, manifest});
    co_return;
  }
  // The installer goes on by itself; the app closes the way it always does.
  auto quitting = registry_.read(appQuitProvider)();
  co_await std::move(quitting);
}

const services::NotifierProvider<UpdateController> updateControllerProvider{
    "updateControllerProvider", [](Ref& ref) { return std::make_shared<UpdateController>(ref.registry()); }};

}  // namespace vn::updates

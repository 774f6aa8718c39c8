// The installer download over the app's HTTP client, its checks, and the
// quiet deletes that keep the update folder empty after a failure.
#include "desktop/features/updates/update_downloader.h"

#include "shared/core/storage/file_digest.h"
#include "shared/core/util/async/worker_task.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace vn::updates {

namespace {

using net::HttpErrorKind;

// The download has no overall limit of its own; only silence ends it.
constexpr std::chrono::hours kNoTotalLimit{24};
constexpr int kDeleteAttempts = 3;
constexpr std::chrono::milliseconds kDeleteRetry{100};

const char* kindName(DownloadErrorKind kind) {
  switch (kind) {
    case DownloadErrorKind::network: return "network";
    case DownloadErrorKind::mismatch: return "mismatch";
    case DownloadErrorKind::cancelled: return "cancelled";
    case DownloadErrorKind::io: return "io";
  }
  return "network";
}

std::string describe(DownloadErrorKind kind, const std::optional<QString>& message) {
  std::string text = std::string("DownloadError(") + kindName(kind) + ")";
  if (message) text += ": " + message->toStdString();
  return text;
}

DownloadError fromHttp(const net::HttpError& error, const UpdateManifest& manifest, std::chrono::milliseconds stall) {
  switch (error.kind) {
    case HttpErrorKind::cancelled: return DownloadError(DownloadErrorKind::cancelled);
    case HttpErrorKind::tooLarge:
      return DownloadError(DownloadErrorKind::mismatch, QStringLiteral("over %1 bytes").arg(manifest.size));
    case HttpErrorKind::checksum: return DownloadError(DownloadErrorKind::mismatch, error.message);
    case HttpErrorKind::httpStatus:
      return DownloadError(DownloadErrorKind::network, QStringLiteral("HTTP %1").arg(error.status));
    case HttpErrorKind::timeout:
      return DownloadError(DownloadErrorKind::network,
                           QStringLiteral("no data for %1 s")
                               .arg(std::chrono::duration_cast<std::chrono::seconds>(stall).count()));
    case HttpErrorKind::file: return DownloadError(DownloadErrorKind::io, error.message);
    default: return DownloadError(DownloadErrorKind::network, error.message);
  }
}

bool isPresent(const QString& path) {
  const QFileInfo info(path);
  return info.exists() || info.isSymLink();
}

}  // namespace

QCoro::Task<net::HttpResult<net::HttpResponse>> UpdateClient::fetch(net::HttpRequest request) {
  return http_.fetch(std::move(request));
}

QCoro::Task<net::HttpResult<net::DownloadedFile>> UpdateClient::download(net::DownloadRequest request) {
  return http_.download(std::move(request));
}

DownloadError::DownloadError(DownloadErrorKind kind, std::optional<QString> message)
    : std::runtime_error(describe(kind, message)), kind_(kind), message_(std::move(message)) {}

UpdateDownloader::UpdateDownloader(std::shared_ptr<UpdateClient> client, std::chrono::milliseconds stallLimit)
    : client_(std::move(client)), stallLimit_(stallLimit) {}

QString UpdateDownloader::installerPath(const QString& folder, const UpdateManifest& manifest) {
  return QDir(folder).filePath(QStringLiteral("Varnolet-Setup-") + manifest.version.toString() +
                               QStringLiteral(".exe"));
}

QCoro::Task<QString> UpdateDownloader::download(UpdateManifest manifest, QString folder,
                                                std::function<bool()> isCancelled,
                                                std::function<void(qint64, qint64)> onProgress) {
  if (!QDir().mkpath(folder)) throw DownloadError(DownloadErrorKind::io, "Cannot create the folder " + folder);
  const QString target = installerPath(folder, manifest);
  const QString part = net::HttpClient::partPathFor(target);
  // The client would resume a part it finds; an installer always starts over.
  for (const QString& earlier : {part, target}) {
    if (isPresent(earlier) && !QFile::remove(earlier)) {
      throw DownloadError(DownloadErrorKind::io, "Cannot replace " + earlier);
    }
  }

  auto token = std::make_shared<net::HttpCancelToken>();
  std::exception_ptr cancelFailure;
  const auto poll = [&] {
    try {
      if (isCancelled && isCancelled()) token->cancel();
    } catch (...) {
      cancelFailure = std::current_exception();
      token->cancel();
    }
  };
  // A silent server sends no progress, so the cancel request is also looked at on a beat.
  QTimer beat;
  beat.setInterval(kCancelPoll);
  QObject::connect(&beat, &QTimer::timeout, poll);
  beat.start();

  net::DownloadRequest request;
  request.targetPath = target;
  request.http.url = manifest.url;
  request.http.maxBodyBytes = manifest.size;
  request.http.idleTimeout = stallLimit_;
  request.http.totalTimeout = kNoTotalLimit;
  request.http.cancel = token;
  request.http.onProgress = [&](const net::HttpProgress& progress) {
    if (onProgress) onProgress(progress.received, manifest.size);
    poll();
  };
  request.verify = [&manifest](const QString& partPath) -> std::optional<QString> {
    const qint64 received = QFileInfo(partPath).size();
    if (received < manifest.size) return QStringLiteral("%1 bytes, expected %2").arg(received).arg(manifest.size);
    return std::nullopt;
  };
  auto fetching = client_->download(std::move(request));
  const net::HttpResult<net::DownloadedFile> result = co_await std::move(fetching);
  beat.stop();

  std::optional<DownloadError> failure;
  if (!result.ok()) {
    failure = fromHttp(result.error(), manifest, stallLimit_);
  } else {
    auto hashing = async::onWorker([target] { return storage::sha256HexOfFile(target); });
    const std::optional<QByteArray> digest = co_await std::move(hashing);
    if (!digest) {
      failure = DownloadError(DownloadErrorKind::io, "Cannot read " + target);
    } else if (QString::fromLatin1(*digest) != manifest.sha256) {
      failure = DownloadError(DownloadErrorKind::mismatch, QStringLiteral("sha256 differs"));
    }
  }
  if (failure || cancelFailure) {
    auto deletingPart = deleteQuietly(part);
    co_await std::move(deletingPart);
    auto deletingTarget = deleteQuietly(target);
    co_await std::move(deletingTarget);
    if (cancelFailure) std::rethrow_exception(cancelFailure);
    throw *failure;
  }
  co_return target;
}

QCoro::Task<void> UpdateDownloader::deleteQuietly(QString path) {
  for (int attempt = 1;; ++attempt) {
    if (!isPresent(path) || QFile::remove(path) || attempt == kDeleteAttempts) co_return;
    co_await QCoro::sleepFor(kDeleteRetry);
  }
}

QCoro::Task<void> UpdateDownloader::cleanStale(QString folder) {
  const QDir dir(folder);
  if (!dir.exists()) co_return;
  const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& entry : entries) {
    if (entry.isDir()) continue;
    auto deleting = deleteQuietly(entry.filePath());
    co_await std::move(deleting);
  }
}

}  // namespace vn::updates

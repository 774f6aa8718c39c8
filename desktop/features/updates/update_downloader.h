// Bringing one installer to disk: the update server's client, the download
// with its size and digest checks, and the clean-up of the update folder.
#pragma once

#include "desktop/features/updates/update_manifest.h"
#include "shared/core/net/http_client.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vn::updates {

// The update check's and the download's one way to the update server.
class UpdateClient {
 public:
  virtual ~UpdateClient() = default;
  virtual QCoro::Task<net::HttpResult<net::HttpResponse>> fetch(net::HttpRequest request);
  virtual QCoro::Task<net::HttpResult<net::DownloadedFile>> download(net::DownloadRequest request);

 private:
  net::HttpClient http_;
};

enum class DownloadErrorKind { network, mismatch, cancelled, io };

// what() is "DownloadError(<kind>)" and, with a message, ": <message>".
class DownloadError : public std::runtime_error {
 public:
  DownloadError(DownloadErrorKind kind, std::optional<QString> message = std::nullopt);
  DownloadErrorKind kind() const { return kind_; }
  const std::optional<QString>& message() const { return message_; }

 private:
  DownloadErrorKind kind_;
  std::optional<QString> message_;
};

class UpdateDownloader {
 public:
  static constexpr std::chrono::seconds kStallLimit{30};
  // How often a silent download looks at the cancel request.
  static constexpr std::chrono::milliseconds kCancelPoll{1000};

  UpdateDownloader(std::shared_ptr<UpdateClient> client, std::chrono::milliseconds stallLimit = kStallLimit);

  // "Varnolet-Setup-<version>.exe" inside `folder`.
  static QString installerPath(const QString& folder, const UpdateManifest& manifest);

  // Streams the manifest's installer into a fresh file in `folder` (created
  // when missing), never more than its size, and checks its length and
  // SHA-256 before answering its path. Nothing resumes: every download starts
  // from the first byte, and one that fails or is cancelled leaves no file.
  // Throws DownloadError.
  QCoro::Task<QString> download(UpdateManifest manifest, QString folder, std::function<bool()> isCancelled,
                                std::function<void(qint64 received, qint64 total)> onProgress);

  // Deletes every file directly inside `folder` (folders are left alone);
  // nothing when it does not exist.
  static QCoro::Task<void> cleanStale(QString folder);
  // Deletes `path`; a failure is tried again twice, 100 ms apart, and then
  // left as it is without a word.
  static QCoro::Task<void> deleteQuietly(QString path);

 private:
  std::shared_ptr<UpdateClient> client_;
  std::chrono::milliseconds stallLimit_;
};

}  // namespace vn::updates

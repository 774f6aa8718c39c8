// Streaming a download into "<target>.part", resuming it by Range, checking
// it and moving it into place.
#include "shared/core/net/http_client.h"

#include "shared/core/net/http_exchange.h"
#include "shared/core/storage/atomic_file.h"
#include "shared/core/storage/file_digest.h"
#include "shared/core/util/async/worker_task.h"

#include <QCoro/QCoroSignal>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace vn::net {

namespace {

// Fetches a file into a part beside the target and renames it over the target once the checks
// pass. Each round of download() measures the part, asks for the bytes after it, and lets a
// PartFileSink judge the head and write the body. The sink's outcome then picks the next step:
// check the file, start over once, or fail. Sizes are compared first, then the digest, then the
// caller's own checks run. Each failure goes through one lambda, which asks keepsPart() whether
// the part stays for a later attempt.
struct ContentRange {
  std::optional<qint64> start;  // none for "bytes */total"
  std::optional<qint64> total;  // none for ".../*"
};

// "bytes 100-199/200", "bytes 100-199/*" or "bytes */200".
std::optional<ContentRange> parseContentRange(const QByteArray& value) {
  static const QRegularExpression pattern(QStringLiteral(R"(^\s*bytes\s+(?:(\d+)-(\d+)|\*)/(\d+|\*)\s*$)"),
                                          QRegularExpression::CaseInsensitiveOption);
  const auto match = pattern.match(QString::fromLatin1(value));
  if (!match.hasMatch()) return std::nullopt;
  ContentRange range;
  if (match.hasCaptured(1)) range.start = match.captured(1).toLongLong();
  if (match.captured(3) != QLatin1String("*")) range.total = match.captured(3).toLongLong();
  return range;
}

HttpError fileError(const QString& what, const QString& path, const platform::OsError& os) {
  HttpError error(HttpErrorKind::file, QStringLiteral("%1 %2: %3").arg(what, path, os.message));
  error.osError = os;
  return error;
}

// Receives one answer into the part file.
class PartFileSink final : public detail::HttpSink {
 public:
  enum class Outcome { body, complete, restart, status };

  PartFileSink(QString part, qint64 offset, const DownloadRequest& request)
      : part_(std::move(part)), offset_(offset), request_(request), file_(part_) {}

  // Decides from the status and Content-Range alone, before any byte is written. The part is
  // opened only for a 200 or a matching 206, so every other status leaves it as it was.
  Verdict onHead(const detail::HttpHead& head) override {
    status_ = head.status;
    const auto range = parseContentRange(head.header("Content-Range"));
    if (status_ == 416) {
      const std::optional<qint64> total = range ? range->total : std::nullopt;
      const bool whole = offset_ > 0 && ((total && *total == offset_) ||
                                         (!total && request_.expectedSize && *request_.expectedSize == offset_));
      outcome_ = whole ? Outcome::complete : offset_ > 0 ? Outcome::restart : Outcome::status;
      return {std::nullopt, true};
    }
    if (status_ == 206) {
      // Appending anywhere but at our end would corrupt the file.
      if (!range || !range->start || *range->start != offset_) {
        outcome_ = Outcome::restart;
        return {std::nullopt, true};
      }
      // A 206 that starts at zero is written like a fresh download, truncating the file.
      resumed_ = offset_ > 0;
      // The total is that of the whole file, not of this answer: offset 600 with a Content-Length
      // of 500 gives 1100.
      total_ = range->total ? range->total
                            : head.contentLength ? std::optional<qint64>(offset_ + *head.contentLength) : std::nullopt;
    } else if (status_ == 200) {
      // The server sent the file from its beginning, so the old bytes no longer count towards
      // size, progress or the cap, and the open below truncates them.
      offset_ = 0;
      total_ = head.contentLength;
    } else {
      outcome_ = Outcome::status;
      return {std::nullopt, true};
    }
    if (total_ && *total_ > request_.http.maxBodyBytes) return {tooLarge(), false};
    // A wrong size is caught before the body is transferred; the checksum kind makes download()
    // delete the part.
    if (total_ && request_.expectedSize && *total_ != *request_.expectedSize) {
      return {HttpError{HttpErrorKind::checksum,
                        QStringLiteral("The server's file is %1 bytes, not the expected %2")
                            .arg(*total_)
                            .arg(*request_.expectedSize)},
              false};
    }
    // Unbuffered, so a full disk shows up in the write() that hit it, with its errno, and no bytes
    // wait in QFile when close() calls fsync.
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered |
                                     (resumed_ ? QIODevice::Append : QIODevice::Truncate);
    errno = 0;
    if (!file_.open(mode)) {
      return {fileError(QStringLiteral("Cannot open"), part_,
                        platform::OsError::fromFileError(file_.error(), errno, file_.errorString())),
              false};
    }
    return {};
  }

  std::optional<HttpError> onChunk(const QByteArray& bytes) override {
    // The exchange caps only the bytes of its own answer. With a limit of 1000 and 900 bytes
    // already on disk, a 200-byte chunk passes there and is refused here.
    if (offset_ + written_ + bytes.size() > request_.http.maxBodyBytes) return tooLarge();
    errno = 0;
    if (file_.write(bytes) != bytes.size()) {
      return fileError(QStringLiteral("Cannot write"), part_,
                       platform::OsError::fromFileError(file_.error(), errno, file_.errorString()));
    }
    written_ += bytes.size();
    return std::nullopt;
  }

  HttpProgress progress(qint64 bodyReceived, std::optional<qint64>) const override {
    return {offset_ + bodyReceived, total_};
  }

  // Flushes the part to disk and closes it.
  std::optional<HttpError> close() {
    // The file was never opened when onHead() stopped or refused the answer, so there is nothing
    // to flush.
    if (!file_.isOpen()) return std::nullopt;
    errno = 0;
    if (::fsync(file_.handle()) != 0) {
      // Read errno before closing, which may overwrite it.
      const auto os = platform::OsError::fromErrno(errno);
      file_.close();
      return fileError(QStringLiteral("Cannot flush"), part_, os);
    }
    file_.close();
    return std::nullopt;
  }

  Outcome outcome() const { return outcome_; }
  int status() const { return status_; }
  bool resumed() const { return resumed_; }
  std::optional<qint64> total() const { return total_; }
  qint64 size() const { return offset_ + written_; }

 private:
  HttpError tooLarge() const {
    return {HttpErrorKind::tooLarge,
            QStringLiteral("The download is larger than the limit of %1 bytes").arg(request_.http.maxBodyBytes)};
  }

  QString part_;
  qint64 offset_;
  // A reference: the request must outlive the sink. In download() both live in the coroutine's
  // frame, the request for longer.
  const DownloadRequest& request_;
  QFile file_;
  // Stays `body` when onHead() returns an error too, so the exchange's error has to be looked at
  // before the outcome.
  Outcome outcome_ = Outcome::body;
  int status_ = 0;
  bool resumed_ = false;
  // Empty when the server gives no length, in which case a body cut short cannot be noticed by
  // comparing with it.
  std::optional<qint64> total_;
  qint64 written_ = 0;
};

// Whether a part is worth keeping after this failure.
bool keepsPart(const HttpError& error) {
  // Keeps the part where the same request may succeed later: a 503 or 429 keeps it, a 404 deletes
  // it. A kind not listed here loses the part.
  switch (error.kind) {
    case HttpErrorKind::offline:
    case HttpErrorKind::network:
    case HttpErrorKind::timeout:
    case HttpErrorKind::cancelled:
    case HttpErrorKind::file:
      return true;
    case HttpErrorKind::httpStatus:
      return error.status == 408 || error.status == 429 || error.status >= 500;
    default:
      return false;
  }
}

// A missing file and an empty one both give 0, which download() treats as nothing to resume.
qint64 sizeOf(const QString& path) {
  const QFileInfo info(path);
  return info.isFile() ? info.size() : 0;
}

// SHA-256 of a file in hex, on a pool thread; empty when it cannot be read.
QCoro::Task<QByteArray> sha256Of(const QString& path) {
  return async::onWorker([path] {
    return storage::sha256HexOfFile(path).value_or(QByteArray());
  });
}

bool cancelled(const DownloadRequest& request) { return request.http.cancel && request.http.cancel->isCancelled(); }

}  // namespace

QCoro::Task<HttpResult<DownloadedFile>> HttpClient::download(DownloadRequest request) {
  const QString part = partPathFor(request.targetPath);
  bool startedOver = false;
  // A caller's own Accept-Encoding is left alone. Setting the header by hand also stops Qt from
  // decompressing the body itself.
  bool hasEncoding = false;
  for (const auto& header : request.http.headers) hasEncoding |= header.first.compare("Accept-Encoding", Qt::CaseInsensitive) == 0;
  // Byte offsets must be those of the file itself, never of a compressed form.
  if (!hasEncoding) request.http.headers.append(qMakePair(QByteArray("Accept-Encoding"), QByteArray("identity")));
  const QList<QPair<QByteArray, QByteArray>> baseHeaders = request.http.headers;

  auto fail = [&part](HttpError error) -> HttpResult<DownloadedFile> {
    if (!keepsPart(error)) QFile::remove(part);
    return error;
  };

  while (true) {
    qint64 offset = sizeOf(part);
    // A part longer than the file may be cannot be its beginning. One of exactly the expected size
    // is kept: the range then starts at the end, and a 416 can confirm that it is complete.
    if (offset > request.http.maxBodyBytes || (request.expectedSize && offset > *request.expectedSize)) {
      QFile::remove(part);
      offset = 0;
    }
    // Rebuilt each round, so that a Range header from the first attempt does not linger after the
    // part was deleted.
    request.http.headers = baseHeaders;
    if (offset > 0) request.http.headers.append(qMakePair(QByteArray("Range"), "bytes=" + QByteArray::number(offset) + "-"));

    PartFileSink sink(part, offset, request);
    detail::HttpExchange exchange(*manager_, request.http, sink);
    exchange.start();
    co_await qCoro(&exchange, &detail::HttpExchange::done);
    // Close before looking at any error: a part that is kept has then been flushed, and one that
    // is deleted is no longer open. The exchange's error is reported ahead of a flush error.
    const std::optional<HttpError> closing = sink.close();
    if (exchange.error()) co_return fail(*exchange.error());
    if (closing) co_return fail(*closing);

    const QString host = request.http.url.host();
    if (sink.outcome() == PartFileSink::Outcome::restart) {
      QFile::remove(part);
      // One restart only. The second round normally finds no part and sends no Range, so a server
      // that still answers with an unusable 206 would otherwise loop forever.
      if (startedOver) {
        co_return fail({HttpErrorKind::httpStatus,
                        QStringLiteral("%1 would not resume the download (HTTP %2)").arg(host, QString::number(sink.status())),
                        sink.status()});
      }
      startedOver = true;
      continue;
    }
    if (sink.outcome() == PartFileSink::Outcome::status) {
      co_return fail({HttpErrorKind::httpStatus, QStringLiteral("%1 answered HTTP %2").arg(host, QString::number(sink.status())),
                      sink.status()});
    }
    // Measured on disk, which also covers the `complete` outcome, where nothing was written in
    // this round.
    const qint64 size = sizeOf(part);
    if (sink.outcome() == PartFileSink::Outcome::body && sink.total() && size != *sink.total()) {
      co_return fail({HttpErrorKind::network,
                      QStringLiteral("The connection to %1 closed before the download finished (%2 of %3 bytes)")
                          .arg(host, QString::number(size), QString::number(*sink.total()))});
    }
    // Comes before the expected size because the kinds differ: a `network` error keeps the short
    // part for resuming, while the `checksum` error below deletes it.
    if (request.declaredSize && size < *request.declaredSize) {
      co_return fail({HttpErrorKind::network, QStringLiteral("%1 sent %2 of the %3 bytes the file has")
                                                  .arg(host)
                                                  .arg(size)
                                                  .arg(*request.declaredSize)});
    }
    if (request.expectedSize && size != *request.expectedSize) {
      co_return fail({HttpErrorKind::checksum, QStringLiteral("The downloaded file is %1 bytes, not the expected %2")
                                                   .arg(size)
                                                   .arg(*request.expectedSize)});
    }
    if (!request.expectedSha256.isEmpty()) {
      QCoro::Task<QByteArray> hashing = sha256Of(part);
      const QByteArray digest = co_await std::move(hashing);
      // The exchange is over by now, so a cancel during the hashing is noticed only by asking the
      // token. The part is kept.
      if (cancelled(request)) co_return fail({HttpErrorKind::cancelled, QStringLiteral("The request was cancelled")});
      // An empty digest means the file could not be read, which says nothing about its contents,
      // so this is a `file` error and the part survives.
      if (digest.isEmpty()) {
        co_return fail(fileError(QStringLiteral("Cannot read"), part,
                                 platform::OsError::fromMessage(QStringLiteral("The file could not be read"))));
      }
      if (digest.compare(request.expectedSha256.trimmed(), Qt::CaseInsensitive) != 0) {
        co_return fail({HttpErrorKind::checksum,
                        QStringLiteral("The downloaded file does not match its SHA-256 checksum")});
      }
    }
    if (request.verify) {
      if (const std::optional<QString> why = request.verify(part)) co_return fail({HttpErrorKind::checksum, *why});
    }
    if (request.verifyLater) {
      QCoro::Task<std::optional<QString>> checking = request.verifyLater(part);
      const std::optional<QString> why = co_await std::move(checking);
      if (cancelled(request)) co_return fail({HttpErrorKind::cancelled, QStringLiteral("The request was cancelled")});
      if (why) co_return fail({HttpErrorKind::checksum, *why});
    }
    errno = 0;
    // rename() replaces an existing target in one step, where QFile::rename() would refuse. If it
    // fails the part stays, and the next attempt can finish through a 416.
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(request.targetPath).constData()) != 0) {
      co_return fail(fileError(QStringLiteral("Cannot move the download to"), request.targetPath,
                               platform::OsError::fromErrno(errno)));
    }
    storage::syncFolderOf(request.targetPath);
    // A part that was already whole counts as resumed, although this call received none of it.
    co_return DownloadedFile{request.targetPath, size, sink.resumed() || sink.outcome() == PartFileSink::Outcome::complete};
  }
}

}  // namespace vn::net

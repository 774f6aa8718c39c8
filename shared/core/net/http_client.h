// The HTTP client of the app, over QNetworkAccessManager, for everything that
// fetches (model downloads, catalogues, covers, the sync server). The registry
// holds the app's shared one (httpClientProvider).
//
// Every request carries the user agent "Varnolet/<version>" unless it names
// its own, and the limits of its HttpRequest: a total and an idle timeout, a
// body cap (over it: a `tooLarge` error and nothing kept), and a redirect
// limit that follows only http and https (never from https down to http, and
// without Authorization or Cookie headers once the server changes).
// Failures are HttpError values with English messages, never exceptions.
//
// download() streams into "<target>.part" and resumes it with a Range
// request: 206 appends, 200 starts again from zero, 416 with a complete part
// is done, any other 416 deletes the part and starts over once. An expected
// size and SHA-256, when given, are checked before the part is renamed over
// the target, so the target only ever holds a whole, verified file. The part
// is kept where resuming makes sense (a dropped connection, a timeout, a
// server error, a full disk, a cancel) and deleted where it does not (too
// large, wrong checksum, a refused redirect, other client errors).
//
// Main thread only. The client must outlive the requests it runs.
#pragma once

#include "shared/core/net/http_error.h"
#include "shared/core/net/http_request.h"
#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>
#include <QNetworkReply>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace vn::net {

struct HttpResponse {
  int status = 0;
  QList<QNetworkReply::RawHeaderPair> headers;
  QByteArray body;
  QUrl finalUrl;  // after redirects

  // The value of a header, matched without regard to case; empty when absent.
  QByteArray header(const QByteArray& name) const;
};

struct DownloadRequest {
  HttpRequest http;  // http.maxBodyBytes caps the whole file
  QString targetPath;
  std::optional<qint64> expectedSize;
  QByteArray expectedSha256;  // hex, either case; empty: not checked
  // A check of the caller's own on the finished part, after size and
  // digest, before the rename: none when it passes, else why not (a
  // `checksum` error; the part is deleted).
  std::function<std::optional<QString>(const QString& partPath)> verify;
  // The same, for a check that waits (a probe of the audio), after `verify`.
  std::function<QCoro::Task<std::optional<QString>>(QString partPath)> verifyLater;
  // The length another source (a catalogue) gives the file, where the
  // answer may not know it or say less: a body that ends short of it is an
  // interrupted download (`network`), kept to be resumed with a range. A
  // longer file is taken: the other source may be out of date.
  std::optional<qint64> declaredSize;
};

struct DownloadedFile {
  QString path;
  qint64 size = 0;
  bool resumed = false;  // part of it came from an earlier attempt
  bool operator==(const DownloadedFile&) const = default;
};

class HttpClient : public QObject {
 public:
  explicit HttpClient(QObject* parent = nullptr);
  ~HttpClient() override;

  // "Varnolet/" and the app's version.
  static QByteArray userAgent();

  // The whole answer in memory. A status outside 200-299 is an `httpStatus`
  // error that carries the (capped) body.
  QCoro::Task<HttpResult<HttpResponse>> fetch(HttpRequest request);
  // The whole answer in memory, whatever its status, with its headers: only
  // an exchange that ends without a whole answer is an error.
  QCoro::Task<HttpResult<HttpResponse>> send(HttpRequest request);

  QCoro::Task<HttpResult<DownloadedFile>> download(DownloadRequest request);

  static QString partPathFor(const QString& targetPath) { return targetPath + QStringLiteral(".part"); }

 private:
  QNetworkAccessManager* manager_;
};

// The app's shared client, made on first read and kept for the registry's
// lifetime; a caller holds its pointer while its requests run.
extern const services::Provider<std::shared_ptr<HttpClient>> httpClientProvider;

}  // namespace vn::net

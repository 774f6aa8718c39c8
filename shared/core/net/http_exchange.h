// One request/answer over a QNetworkAccessManager with the limits of an
// HttpRequest enforced: total and idle timers, the body cap, http/https-only
// redirects, cancellation. The body goes to a sink as it arrives; what the
// status means is the caller's business. Internal to this folder.
#pragma once

#include "shared/core/net/http_error.h"
#include "shared/core/net/http_request.h"

#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <optional>

class QNetworkAccessManager;

namespace vn::net::detail {

// The answer's status line and headers.
struct HttpHead {
  int status = 0;
  QList<QNetworkReply::RawHeaderPair> headers;
  QUrl finalUrl;
  std::optional<qint64> contentLength;

  QByteArray header(const QByteArray& name) const;
};

// Receives the answer. Returning an error from either call ends the exchange
// with that error; `stop` ends it at once without one.
class HttpSink {
 public:
  struct Verdict {
    std::optional<HttpError> error;
    bool stop = false;
  };
  virtual ~HttpSink() = default;
  virtual Verdict onHead(const HttpHead& head) = 0;
  virtual std::optional<HttpError> onChunk(const QByteArray& bytes) = 0;
  // Progress as the sink counts it (a download adds what it already had).
  virtual HttpProgress progress(qint64 bodyReceived, std::optional<qint64> contentLength) const = 0;
};

class HttpExchange : public QObject {
  Q_OBJECT

 public:
  HttpExchange(QNetworkAccessManager& manager, const HttpRequest& request, HttpSink& sink);
  ~HttpExchange() override;

  // Sends the request; `done` follows once, always from the event loop.
  void start();

  const std::optional<HttpError>& error() const { return error_; }
  const std::optional<HttpHead>& head() const { return head_; }
  // Whether the sink stopped the exchange after the head.
  bool stopped() const { return stopped_; }

 signals:
  void done();

 private:
  void onMetaData();
  void onReadyRead();
  void onFinished();
  void send(const QUrl& url);
  void follow(const QUrl& target, int status);
  void fail(HttpError error);
  void failOffline(const QString& where, const QString& reason);
  void finish();
  void detach();
  QString host() const;

  QNetworkAccessManager& manager_;
  HttpRequest request_;
  HttpSink& sink_;
  QPointer<QNetworkReply> reply_;
  QTimer total_;
  QTimer idle_;
  std::optional<HttpHead> head_;
  std::optional<HttpError> error_;
  qint64 received_ = 0;
  int redirects_ = 0;
  bool stopped_ = false;
  bool finished_ = false;
};

// The user agent every request carries unless it names its own.
QByteArray defaultUserAgent();

}  // namespace vn::net::detail

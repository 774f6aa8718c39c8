// The exchange's state machine over one QNetworkReply.
#include "shared/core/net/http_exchange.h"

#include "shared/core/platform/version.h"

#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace vn::net::detail {

namespace {

// Drives one request from start() to a single `done` signal, across redirects. Each hop gets its
// own reply: its head goes through onMetaData(), which follows a redirect or offers the answer to
// the sink, and its bytes go through onReadyRead() to the same sink. onFinished() picks up what is
// left and tells a whole answer from a broken one. All endings meet in finish(), most failures by
// way of fail(), and detach() lets go of the current reply before another is sent or the exchange
// ends.
bool isWebScheme(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool isOfflineError(QNetworkReply::NetworkError error) {
  switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
      return true;
    default:
      return false;
  }
}

// Qt reports an HTTP status of 400 and above as an error of its own; those
// are answers, not transport failures.
bool isStatusError(QNetworkReply::NetworkError error) {
  // The enum range also spans two protocol errors, which are real failures and are therefore taken
  // out. A 404 falls inside it, as ContentNotFoundError.
  return error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownServerError &&
         error != QNetworkReply::ProtocolUnknownError && error != QNetworkReply::ProtocolFailure;
}

bool isFollowedRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Names under .invalid never resolve (RFC 6761), so a resolver could only
// answer "not found", and one with no server to ask waits out its time-out first.
bool isInvalidName(const QString& host) {
  return host.compare(QLatin1String("invalid"), Qt::CaseInsensitive) == 0 ||
         host.endsWith(QLatin1String(".invalid"), Qt::CaseInsensitive);
}

// Rounds up and never shows zero: 1500 ms reads as 2 s, and 200 ms as 1 s.
qint64 seconds(std::chrono::milliseconds ms) { return std::max<qint64>(1, (ms.count() + 999) / 1000); }

}  // namespace

QByteArray defaultUserAgent() { return QByteArray("Varnolet/") + platform::kVersionText; }

QByteArray HttpHead::header(const QByteArray& name) const {
  for (const auto& [key, value] : headers) {
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  }
  return {};
}

HttpExchange::HttpExchange(QNetworkAccessManager& manager, const HttpRequest& request, HttpSink& sink)
    : manager_(manager), request_(request), sink_(sink) {
  total_.setSingleShot(true);
  idle_.setSingleShot(true);
  connect(&total_, &QTimer::timeout, this, [this] {
    fail({HttpErrorKind::timeout, QStringLiteral("The request to %1 took longer than %2 s")
                                      .arg(host(), QString::number(seconds(request_.totalTimeout)))});
  });
  connect(&idle_, &QTimer::timeout, this, [this] {
    fail({HttpErrorKind::timeout,
          QStringLiteral("%1 sent nothing for %2 s").arg(host(), QString::number(seconds(request_.idleTimeout)))});
  });
}

// Destroying an exchange in mid-flight cuts its reply loose, so no later signal reaches the dead
// object or its sink.
HttpExchange::~HttpExchange() { detach(); }

QString HttpExchange::host() const {
  // Names the hop being talked to, not the first address. detach() clears the reply, so messages
  // are built before it runs.
  const QUrl url = reply_ ? reply_->url() : request_.url;
  return url.host().isEmpty() ? url.toDisplayString() : url.host();
}

void HttpExchange::start() {
  if (!isWebScheme(request_.url) || request_.url.host().isEmpty()) {
    return fail({HttpErrorKind::unsupportedUrl,
                 QStringLiteral("Only http and https addresses can be fetched: %1").arg(request_.url.toDisplayString())});
  }
  if (request_.cancel) {
    if (request_.cancel->isCancelled()) return fail({HttpErrorKind::cancelled, QStringLiteral("The request was cancelled")});
    connect(request_.cancel.get(), &HttpCancelToken::cancelled, this,
            [this] { fail({HttpErrorKind::cancelled, QStringLiteral("The request was cancelled")}); });
  }
  // Started here and not in send(), so one total limit spans all the redirects, while the idle
  // timer starts afresh with each hop.
  total_.start(request_.totalTimeout);
  send(request_.url);
}

void HttpExchange::send(const QUrl& url) {
  // Qt's own words for a host that is not found.
  if (isInvalidName(url.host())) return failOffline(url.host(), QStringLiteral("Host %1 not found").arg(url.host()));
  QNetworkRequest request(url);
  // Redirects are followed here, not by Qt, so every hop passes our checks.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setHeader(QNetworkRequest::UserAgentHeader, defaultUserAgent());
  // Set after the default user agent, so a caller's own User-Agent replaces it.
  for (const auto& [name, value] : request_.headers) request.setRawHeader(name, value);
  reply_ = request_.method == "GET" ? manager_.get(request)
                                    : manager_.sendCustomRequest(request, request_.method, request_.body);
  connect(reply_, &QNetworkReply::metaDataChanged, this, &HttpExchange::onMetaData);
  connect(reply_, &QNetworkReply::readyRead, this, &HttpExchange::onReadyRead);
  connect(reply_, &QNetworkReply::finished, this, &HttpExchange::onFinished);
  // While a large body is going up the server has nothing to say; progress in sending therefore
  // counts as activity too.
  connect(reply_, &QNetworkReply::uploadProgress, this, [this] { idle_.start(request_.idleTimeout); });
  // Runs from the moment of sending, so a connection that never gets established also ends in the
  // idle timeout.
  idle_.start(request_.idleTimeout);
}

void HttpExchange::follow(const QUrl& target, int status) {
  // A copy, because the checks below compare against it and the reply is about to be let go.
  const QUrl from = reply_->url();
  if (!isWebScheme(target)) {
    return fail({HttpErrorKind::redirect,
                 QStringLiteral("Refused a redirect from %1 to a %2: address").arg(host(), target.scheme())});
  }
  if (from.scheme().toLower() == QLatin1String("https") && target.scheme().toLower() == QLatin1String("http")) {
    return fail({HttpErrorKind::redirect,
                 QStringLiteral("Refused a redirect from %1 to an unencrypted http: address").arg(host())});
  }
  // With a limit of 5 the fifth redirect is followed and the sixth refused.
  if (++redirects_ > request_.maxRedirects) {
    return fail({HttpErrorKind::redirect,
                 QStringLiteral("Too many redirects from %1 (more than %2)").arg(host(), QString::number(request_.maxRedirects))});
  }
  // As browsers do: 303, and 301/302 after a POST, go on as a GET without a body.
  if (status == 303 || ((status == 301 || status == 302) && request_.method == "POST")) {
    request_.method = "GET";
    request_.body.clear();
  }
  // Credentials meant for one server never travel to another.
  if (target.host().compare(from.host(), Qt::CaseInsensitive) != 0 || target.port() != from.port()) {
    request_.headers.removeIf([](const auto& header) {
      return header.first.compare("Authorization", Qt::CaseInsensitive) == 0 ||
             header.first.compare("Cookie", Qt::CaseInsensitive) == 0;
    });
  }
  // Has to come before send(), which overwrites the pointer to the old reply.
  detach();
  send(target);
}

void HttpExchange::onMetaData() {
  // Qt may emit metaDataChanged more than once for a reply, and onReadyRead() calls this as well;
  // the sink must see one head only.
  if (head_ || finished_) return;
  const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid() || status.toInt() < 200) return;  // informational: not the answer yet
  idle_.start(request_.idleTimeout);
  // A redirect status without a Location, or a 304, goes to the sink as an ordinary answer.
  if (isFollowedRedirect(status.toInt()) && reply_->hasRawHeader("Location")) {
    return follow(reply_->url().resolved(QUrl::fromEncoded(reply_->rawHeader("Location"))), status.toInt());
  }
  HttpHead head;
  head.status = status.toInt();
  head.headers = reply_->rawHeaderPairs();
  head.finalUrl = reply_->url();
  bool known = false;
  const qint64 length = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
  if (known && length >= 0) head.contentLength = length;
  head_ = head;
  // Refused before the sink hears of it, so a download does not open or truncate its part for a
  // body that is too large.
  if (head.contentLength && *head.contentLength > request_.maxBodyBytes) {
    return fail({HttpErrorKind::tooLarge, QStringLiteral("The answer from %1 is larger than the limit of %2 bytes")
                                              .arg(host(), QString::number(request_.maxBodyBytes))});
  }
  HttpSink::Verdict verdict = sink_.onHead(*head_);
  if (verdict.error) return fail(std::move(*verdict.error));
  // The sink has learnt enough from the head. The exchange ends without an error and the body goes
  // unread.
  if (verdict.stop) {
    stopped_ = true;
    detach();
    return finish();
  }
  if (request_.onProgress) request_.onProgress(sink_.progress(0, head_->contentLength));
}

void HttpExchange::onReadyRead() {
  if (finished_ || !reply_) return;
  // Remembered because onMetaData() may replace the reply on a redirect. The old one is deleted
  // only later, so its address cannot be reused in the meantime and the comparison holds.
  const QNetworkReply* reply = reply_;
  if (!head_) onMetaData();
  if (finished_ || !head_ || reply != reply_) return;  // failed, or followed a redirect
  const QByteArray bytes = reply_->readAll();
  if (bytes.isEmpty()) return;
  idle_.start(request_.idleTimeout);
  received_ += bytes.size();
  // Needed besides the check on the declared length: a server may declare none, and a decoded body
  // can outgrow it.
  if (received_ > request_.maxBodyBytes) {
    return fail({HttpErrorKind::tooLarge, QStringLiteral("The answer from %1 is larger than the limit of %2 bytes")
                                              .arg(host(), QString::number(request_.maxBodyBytes))});
  }
  if (auto error = sink_.onChunk(bytes)) return fail(std::move(*error));
  if (request_.onProgress) request_.onProgress(sink_.progress(received_, head_->contentLength));
}

void HttpExchange::onFinished() {
  if (finished_ || !reply_) return;
  const QNetworkReply* reply = reply_;
  onReadyRead();  // whatever arrived with the end
  if (finished_ || reply != reply_) return;
  const QNetworkReply::NetworkError error = reply_->error();
  const QString text = reply_->errorString();
  // An HTTP error status counts as an answer only once its head has been taken in; without one, it
  // is reported as a failed connection.
  if (error != QNetworkReply::NoError && !(head_ && isStatusError(error))) {
    if (isOfflineError(error)) return failOffline(host(), text);
    return fail({HttpErrorKind::network, QStringLiteral("The connection to %1 failed: %2").arg(host(), text)});
  }
  if (!head_) return fail({HttpErrorKind::network, QStringLiteral("%1 sent no answer").arg(host())});
  // Bodies Qt decodes (gzip) are longer than their declared length.
  if (head_->contentLength && head_->header("Content-Encoding").isEmpty() && received_ < *head_->contentLength) {
    return fail({HttpErrorKind::network,
                 QStringLiteral("The connection to %1 closed before the whole answer arrived (%2 of %3 bytes)")
                     .arg(host(), QString::number(received_), QString::number(*head_->contentLength))});
  }
  detach();
  finish();
}

void HttpExchange::fail(HttpError error) {
  // The first failure wins; a later one cannot replace the error or signal `done` again.
  if (finished_) return;
  error_ = std::move(error);
  detach();
  finish();
}

void HttpExchange::failOffline(const QString& where, const QString& reason) {
  fail({HttpErrorKind::offline,
        QStringLiteral("Cannot reach %1. Check the internet connection. (%2)").arg(where, reason)});
}

void HttpExchange::finish() {
  if (finished_) return;
  // Set at once although `done` is queued, so handlers that run in between return early. Queuing
  // also lets a caller begin to wait after start() has already failed.
  finished_ = true;
  total_.stop();
  idle_.stop();
  // Later, so whoever awaits `done` never resumes inside a reply's signal.
  QMetaObject::invokeMethod(this, [this] { emit done(); }, Qt::QueuedConnection);
}

void HttpExchange::detach() {
  if (!reply_) return;
  QNetworkReply* reply = reply_;
  // Cleared first, so a nested call finds nothing left to do.
  reply_ = nullptr;
  reply->disconnect(this);
  if (request_.cancel) request_.cancel->disconnect(this);
  // Later: aborting inside one of the reply's own signals upsets its state.
  QMetaObject::invokeMethod(
      reply, [reply] { if (reply->isRunning()) reply->abort(); }, Qt::QueuedConnection);
  // Posted after the abort above, so the reply is stopped before it is deleted.
  reply->deleteLater();
}

}  // namespace vn::net::detail

// The client object and whole-answer fetches.
#include "shared/core/net/http_client.h"

#include "shared/core/net/http_exchange.h"

#include <QCoro/QCoroSignal>
#include <QNetworkAccessManager>

namespace vn::net {

namespace {

// Runs one exchange per request and gathers its body in memory. send() does the work and returns
// the answer whatever its status; fetch() calls it and turns a status outside 200-299 into an
// error. The sink never asks to stop, so a body is read to its end unless the exchange fails.
class MemorySink final : public detail::HttpSink {
 public:
  Verdict onHead(const detail::HttpHead&) override { return {}; }
  std::optional<HttpError> onChunk(const QByteArray& bytes) override {
    body.append(bytes);
    return std::nullopt;
  }
  HttpProgress progress(qint64 received, std::optional<qint64> contentLength) const override {
    return {received, contentLength};
  }
  QByteArray body;
};

}  // namespace

QByteArray HttpResponse::header(const QByteArray& name) const {
  for (const auto& [key, value] : headers) {
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  }
  return {};
}

HttpClient::HttpClient(QObject* parent) : QObject(parent), manager_(new QNetworkAccessManager(this)) {}

HttpClient::~HttpClient() = default;

QByteArray HttpClient::userAgent() { return detail::defaultUserAgent(); }

QCoro::Task<HttpResult<HttpResponse>> HttpClient::fetch(HttpRequest request) {
  auto sent = send(std::move(request));
  HttpResult<HttpResponse> result = co_await std::move(sent);
  if (!result.ok()) co_return result;
  HttpResponse& answer = result.value();
  if (answer.status < 200 || answer.status > 299) {
    HttpError error(HttpErrorKind::httpStatus,
                    QStringLiteral("%1 answered HTTP %2").arg(answer.finalUrl.host(), QString::number(answer.status)),
                    answer.status);
    // Moving out of `answer` is fine here, since `result` is dropped in favour of the error.
    error.body = std::move(answer.body);
    co_return error;
  }
  co_return result;
}

QCoro::Task<HttpResult<HttpResponse>> HttpClient::send(HttpRequest request) {
  // Declared before the exchange, which refers to it, so it is destroyed after it.
  MemorySink sink;
  detail::HttpExchange exchange(*manager_, request, sink);
  exchange.start();
  // Even a failure inside start() emits `done` from the event loop, so this wait cannot miss it.
  co_await qCoro(&exchange, &detail::HttpExchange::done);
  if (exchange.error()) co_return *exchange.error();
  // An exchange without an error has a head: ending without one is itself a failure.
  const detail::HttpHead& head = *exchange.head();
  co_return HttpResponse{head.status, head.headers, std::move(sink.body), head.finalUrl};
}

const services::Provider<std::shared_ptr<HttpClient>> httpClientProvider{
    "httpClientProvider", [](services::Ref&) { return std::make_shared<HttpClient>(); }};

}  // namespace vn::net

// The client of a user's own Audiobookshelf server.
#include "shared/core/audiobookshelf/audiobookshelf_client.h"

#include "shared/core/util/capped_json/capped_json.h"

#include <QHostAddress>

#include <nlohmann/json.hpp>

#include <cmath>

namespace vn::audiobookshelf {

namespace {

using nlohmann::json;

// Makes authenticated JSON calls to a checked server address and reduces the answers to a position
// in seconds and an optional UTC time. Both calls build their request with request(), send it
// through exchange(), and read the body with objectOf and progressOf. A closed client, a refused
// address, a transport failure or a status outside 200 to 299 gives AudiobookshelfApiException; a
// successful answer that is no JSON object gives AudiobookshelfFormatError. Fields inside a record
// are read leniently, falling back to 0 or none.
const QString kRequestFailed = QStringLiteral("Audiobookshelf request failed.");
const QString kTimedOut = QStringLiteral("Audiobookshelf request timed out.");
const QString kInvalidJson = QStringLiteral("Audiobookshelf returned invalid JSON.");

std::string describe(int statusCode, const QString& message) {
  // The status is filled in first, so a "%1" inside the server's message is not taken for a
  // placeholder.
  return QStringLiteral("AudiobookshelfApiException(%1, %2)").arg(statusCode).arg(message).toStdString();
}

// A number, or a text that reads as one; anything else is 0.
double numberOf(const json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) {
    bool ok = false;
    const double parsed = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
    if (ok && std::isfinite(parsed)) return parsed;
  }
  return 0;
}

QString textFormOf(const json& value) {
  // A string is taken without its JSON quotes, which dump() would add; other values keep their
  // JSON form, such as 42 or null.
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  return QString::fromStdString(value.dump());
}

std::optional<QDateTime> instantOf(const json& record) {
  const auto found = record.find("updatedAt");
  // Only a JSON number is read as Unix milliseconds: 1000 is one second past the epoch.
  if (found != record.end() && found->is_number()) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(found->get<double>())), Qt::UTC);
  }
  // A JSON null becomes the text "null" here, which neither date format reads, so it ends as none
  // like a missing field.
  const QString text = found == record.end() ? QString() : textFormOf(*found).trimmed();
  if (text.isEmpty()) return std::nullopt;
  QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!parsed.isValid()) parsed = QDateTime::fromString(text, Qt::ISODate);
  if (!parsed.isValid()) return std::nullopt;
  // A time with its own offset is converted, so 12:00+02:00 is kept as 10:00 UTC.
  return parsed.toUTC();
}

AudiobookshelfMediaProgress progressOf(const json& record) {
  AudiobookshelfMediaProgress progress;
  const auto current = record.find("currentTime");
  progress.currentTime = current == record.end() ? 0 : numberOf(*current);
  progress.updatedAt = instantOf(record);
  return progress;
}

// An answer as JSON, within the size the HTTP client lets through and a
// nesting no progress record needs; none when it is not JSON or over either.
std::optional<json> decoded(const QByteArray& body) {
  cappedjson::JsonCaps caps;
  caps.maxBytes = net::HttpRequest::kDefaultMaxBodyBytes;
  cappedjson::JsonReadResult read = cappedjson::readCappedJson(body, caps);
  if (!read.ok()) return std::nullopt;
  return std::move(read.value);
}

// The server's own words for a refusal, or the general text.
QString errorMessageOf(const QByteArray& body) {
  if (body.trimmed().isEmpty()) return kRequestFailed;
  const std::optional<json> parsed = decoded(body);
  if (!parsed || !parsed->is_object()) return kRequestFailed;
  auto member = parsed->find("message");
  // A null "message" counts as missing, so {"message": null, "error": "No"} gives "No". A blank
  // "message" does not fall through to "error"; it gives the general text.
  if (member == parsed->end() || member->is_null()) member = parsed->find("error");
  if (member == parsed->end() || member->is_null()) return kRequestFailed;
  const QString text = textFormOf(*member);
  return text.trimmed().isEmpty() ? kRequestFailed : text;
}

// Unlike errorMessageOf, which falls back to a general text, this throws: a successful answer that
// cannot be read has no usable substitute.
json objectOf(const QByteArray& body) {
  std::optional<json> parsed = decoded(body);
  if (!parsed || !parsed->is_object()) throw AudiobookshelfFormatError(kInvalidJson);
  return std::move(*parsed);
}

// Decides by the host text alone, without a name lookup. A host that is neither one of these names
// nor an IP literal counts as outside the local network.
bool isLocalNetworkHost(const QString& host) {
  const QString lower = host.toLower();
  if (lower == QLatin1String("localhost") || lower.endsWith(QLatin1String(".localhost")) ||
      lower.endsWith(QLatin1String(".local"))) {
    return true;
  }
  QHostAddress address;
  if (!address.setAddress(host)) return false;
  if (address.isLoopback() || address.isLinkLocal() || address.isUniqueLocalUnicast()) return true;
  for (const char* range : {"10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16"}) {
    if (address.isInSubnet(QHostAddress::parseSubnet(QString::fromLatin1(range)))) return true;
  }
  return false;
}

}  // namespace

AudiobookshelfApiException::AudiobookshelfApiException(int statusCode, QString message)
    : std::runtime_error(describe(statusCode, message)), statusCode_(statusCode), message_(std::move(message)) {}

AudiobookshelfServerAddress AudiobookshelfServerAddress::parse(const QString& text) {
  // Strict mode makes a malformed address invalid; tolerant parsing would repair some mistakes and
  // accept the result.
  QUrl url(text.trimmed(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  // Port -1 means that none was given. User information, a query or a fragment is refused, not
  // dropped, so the user learns that the address was not taken as typed.
  const bool usable = url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
                      !url.host().isEmpty() && url.userInfo().isEmpty() && !url.hasQuery() && !url.hasFragment() &&
                      (url.port() == -1 || (url.port() >= 1 && url.port() <= 65535));
  if (!usable) throw AudiobookshelfFormatError(kInvalidServerUrl);
  // The path is handled in its encoded form, so an escaped "%2F" stays an escape and does not
  // become a separator. Trailing slashes go because endpoint() adds its own.
  QString path = url.path(QUrl::FullyEncoded);
  while (path.endsWith(QLatin1Char('/'))) path.chop(1);
  url.setPath(path, QUrl::TolerantMode);
  return AudiobookshelfServerAddress(url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment));
}

QUrl AudiobookshelfServerAddress::endpoint(const QString& path) const {
  QString tail = path.startsWith(QLatin1Char('/')) ? path.mid(1) : path;
  const QString base = baseUri_.path(QUrl::FullyEncoded);
  QUrl url = baseUri_;
  url.setPath(base + QLatin1Char('/') + tail, QUrl::TolerantMode);
  return url;
}

bool AudiobookshelfServerAddress::sendsTokensInTheClear() const {
  return baseUri_.scheme().toLower() == QLatin1String("http") && !isLocalNetworkHost(baseUri_.host());
}

AudiobookshelfMediaProgress AudiobookshelfMediaProgress::fromJson(const QByteArray& objectJson) {
  return progressOf(objectOf(objectJson));
}

AudiobookshelfApiClient::AudiobookshelfApiClient(AudiobookshelfServerAddress address,
                                                 std::unique_ptr<net::HttpClient> httpClient,
                                                 std::chrono::milliseconds timeout)
    : address_(std::move(address)), httpClient_(std::move(httpClient)), timeout_(timeout) {}

AudiobookshelfApiClient::~AudiobookshelfApiClient() = default;

// Dropping the client is also the closed mark: exchange() tests this pointer before it sends.
void AudiobookshelfApiClient::close() { httpClient_.reset(); }

// The apiPath comes without a leading slash, and ids within it must already be percent-encoded,
// because endpoint() leaves slashes as separators.
net::HttpRequest AudiobookshelfApiClient::request(const QByteArray& method, const QString& apiPath,
                                                  const QString& token) const {
  net::HttpRequest r;
  r.method = method;
  r.url = address_.endpoint(QStringLiteral("/api/") + apiPath);
  r.headers = {{"authorization", "Bearer " + token.toUtf8()}, {"accept", "application/json"}};
  r.totalTimeout = timeout_;
  r.idleTimeout = timeout_;
  return r;
}

QCoro::Task<QByteArray> AudiobookshelfApiClient::exchange(net::HttpRequest request) {
  if (!httpClient_) throw AudiobookshelfApiException(0, QStringLiteral("The Audiobookshelf client is closed."));
  // parse() accepts such an address, so the refusal happens here, before send() would carry the
  // bearer header out. Both calls pass through this point.
  if (address_.sendsTokensInTheClear()) {
    throw AudiobookshelfApiException(
        0, QStringLiteral("Plain HTTP is used only for a server on this computer or the local network. Use HTTPS."));
  }
  auto sending = httpClient_->send(std::move(request));
  net::HttpResult<net::HttpResponse> result = co_await std::move(sending);
  if (!result.ok()) {
    const net::HttpError& error = result.error();
    // Status 0 marks a failure without a server answer, which lets callers tell it from a refusal
    // by the server.
    throw AudiobookshelfApiException(0, error.kind == net::HttpErrorKind::timeout ? kTimedOut : error.message);
  }
  const net::HttpResponse& response = result.value();
  // A redirect status that reaches this point counts as a failure too.
  if (response.status < 200 || response.status > 299) {
    throw AudiobookshelfApiException(response.status, errorMessageOf(response.body));
  }
  co_return response.body;
}

QCoro::Task<std::optional<AudiobookshelfMediaProgress>> AudiobookshelfApiClient::mediaProgress(QString itemId,
                                                                                              QString token) {
  // Encoding turns a "/" in the id into "%2F", so "a/b" stays one path segment and cannot name
  // another endpoint.
  net::HttpRequest r = request("GET", QStringLiteral("items/") + QString::fromLatin1(QUrl::toPercentEncoding(itemId)),
                               token);
  r.url.setQuery(QStringLiteral("expanded=1&include=progress"));
  auto sending = exchange(std::move(r));
  const QByteArray body = co_await std::move(sending);
  // The parsed answer needs a name of its own, because the iterator below points into it.
  const json answer = objectOf(body);
  const auto record = answer.find("userMediaProgress");
  // A missing or null record is a normal result, meaning no progress yet, and not an error.
  if (record == answer.end() || !record->is_object()) co_return std::nullopt;
  co_return progressOf(*record);
}

QCoro::Task<AudiobookshelfMediaProgress> AudiobookshelfApiClient::updateMediaProgress(QString itemId, QString token,
                                                                                      double currentTime,
                                                                                      double duration,
                                                                                      bool isFinished) {
  net::HttpRequest r = request(
      "PATCH", QStringLiteral("me/progress/") + QString::fromLatin1(QUrl::toPercentEncoding(itemId)), token);
  // Appended, since assigning the list would lose the authorization header set by request().
  r.headers.append(qMakePair(QByteArray("content-type"), QByteArray("application/json")));
  nlohmann::ordered_json body;
  // Both numbers should be finite: JSON has no form for NaN or infinity, and the library writes
  // them as null.
  body["currentTime"] = currentTime;
  body["duration"] = duration;
  body["isFinished"] = isFinished;
  r.body = QByteArray::fromStdString(body.dump());
  auto sending = exchange(std::move(r));
  const QByteArray answerBody = co_await std::move(sending);
  const json answer = objectOf(answerBody);
  const auto record = answer.find("mediaProgress");
  // The record may come wrapped in "mediaProgress" or be the answer object itself. An object with
  // neither form's fields reads as position 0 without a time.
  co_return progressOf(record != answer.end() && record->is_object() ? *record : answer);
}

}  // namespace vn::audiobookshelf

// The Archive GET with its retries, and the address forms.
#include "shared/core/catalog/ia_access.h"

#include "shared/core/catalog/catalog_errors.h"
#include "shared/core/net/network_presence.h"
#include "shared/core/util/clock/clock_delay.h"

#include <QRegularExpression>

#include <algorithm>

namespace vn::catalog {

namespace {

// Sends Archive requests with bounded retries and builds the addresses they go to. Each address
// form encodes its own variable parts and hands the result to one function that puts the host in
// front. The GET loop asks two helpers how long to pause between tries and sleeps on the injected
// clock. The query text below is already encoded and begins with "&", so it is appended as it
// stands.
constexpr char kSearchFields[] =
    "&fl[]=identifier&fl[]=title&fl[]=creator&fl[]=downloads&fl[]=avg_rating&fl[]=num_reviews&fl[]=year"
    "&fl[]=runtime&fl[]=language&fl[]=subject&output=json&rows=24";

bool retried(int status) { return status == 429 || status >= 500; }

}  // namespace

QByteArray ArchiveSettings::userAgent() const {
  return QByteArray("Varnolet/1.0 (") + supportEmail.toUtf8() + ")";
}

// "." and ".." match the pattern but are path steps rather than names, so they are excluded
// separately.
bool isUsableIdentifier(const QString& identifier) {
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._-]+$"));
  return identifier != QLatin1String(".") && identifier != QLatin1String("..") &&
         pattern.match(identifier).hasMatch();
}

// "/" is encoded too, as "%2F", so a text stays one path segment or one query value.
QByteArray encodeUriComponent(const QString& text) { return QUrl::toPercentEncoding(text, "!*'()"); }

ArchiveAccess::ArchiveAccess(ArchiveSettings settings, CatalogTimings timings, std::shared_ptr<clock::Clock> clock,
                             std::shared_ptr<CatalogHttp> fallback)
    : settings_(std::move(settings)), timings_(timings), clock_(std::move(clock)), fallback_(std::move(fallback)) {}

// With the default waits, attempts 0, 1 and 2 give 500, 2000 and 5000 ms; later attempts keep the
// last one.
std::chrono::milliseconds ArchiveAccess::backoffFor(int attempt) const {
  return timings_.backoff[static_cast<size_t>(std::min(attempt, 2))];
}

// Only a 429 has its Retry-After read, and only as whole seconds: "10" waits 10 s, "120" is cut to
// the default cap of 30 s, a negative number waits 0. A missing header or a date falls back to the
// normal back-off.
std::chrono::milliseconds ArchiveAccess::retryAfterWait(const net::HttpResponse& answer, int attempt) const {
  if (answer.status != 429) return backoffFor(attempt);
  bool ok = false;
  const qint64 seconds = answer.header("retry-after").trimmed().toLongLong(&ok);
  if (!ok) return backoffFor(attempt);
  const std::chrono::milliseconds wait = std::chrono::seconds(std::max<qint64>(seconds, 0));
  return std::min(wait, timings_.retryAfterCap);
}

void ArchiveAccess::failIfNoNetwork(const QUrl& url) const {
  if (timings_.networkPresent && net::unreachableWithoutNetwork(url, timings_.networkPresent)) {
    throw CatalogNetworkError(net::HttpError(net::HttpErrorKind::offline, QStringLiteral("Network is unreachable")));
  }
}

// Tries are counted from 0, so the default of 4 ends with attempt 3 and pauses at most three
// times. Without a Retry-After wait, that is up to 4 × 15 s of requests plus 7.5 s of pauses.
QCoro::Task<net::HttpResponse> ArchiveAccess::iaGet(QUrl url, RequestScope scope) const {
  const std::shared_ptr<CatalogHttp> client = scope.client ? scope.client : fallback_;
  failIfNoNetwork(url);
  for (int attempt = 0;; ++attempt) {
    const bool last = attempt + 1 >= timings_.tries;
    net::HttpRequest request;
    request.url = url;
    request.headers = {{"User-Agent", settings_.userAgent()}};
    request.totalTimeout = timings_.requestTimeout;
    request.idleTimeout = timings_.requestTimeout;
    auto sent = client->send(std::move(request));
    net::HttpResult<net::HttpResponse> result = co_await std::move(sent);
    std::chrono::milliseconds wait{0};
    if (!result.ok()) {
      // A cancelled request is raised at once, since trying again would undo the caller's
      // cancellation.
      if (last || result.error().kind == net::HttpErrorKind::cancelled) throw CatalogNetworkError(result.error());
      // A network that went away meanwhile ends the tries at once.
      if (result.error().kind == net::HttpErrorKind::offline) failIfNoNetwork(url);
      wait = backoffFor(attempt);
    } else {
      // Other statuses, such as 404, return on the first try, so callers must check the status
      // themselves.
      if (!retried(result.value().status) || last) co_return std::move(result.value());
      wait = retryAfterWait(result.value(), attempt);
    }
    auto pause = clock::sleepFor(clock_, wait);
    co_await std::move(pause);
  }
}

// The argument must start with "/", because the origin's trailing slashes are removed. It is
// parsed as encoded text, so existing percent signs are not encoded again.
QUrl ArchiveAccess::address(const QByteArray& encodedPathAndQuery) const {
  QByteArray base = settings_.host.toEncoded(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
  while (base.endsWith('/')) base.chop(1);
  return QUrl::fromEncoded(base + encodedPathAndQuery);
}

QUrl ArchiveAccess::searchUrl(const QString& query, int page, const QString& sortKey) const {
  return address("/advancedsearch.php?q=" + encodeUriComponent(query) + kSearchFields + "&page=" +
                 QByteArray::number(page) + "&sort[]=" + encodeUriComponent(sortKey));
}

QUrl ArchiveAccess::metadataUrl(const QString& identifier) const {
  return address("/metadata/" + encodeUriComponent(identifier));
}

// Splitting first keeps the folders: "disc 1/track 2.mp3" ends as "disc%201/track%202.mp3".
QUrl ArchiveAccess::downloadUrl(const QString& identifier, const QString& fileName) const {
  QByteArrayList pieces;
  for (const QString& piece : fileName.split(QLatin1Char('/'))) pieces << encodeUriComponent(piece);
  return address("/download/" + encodeUriComponent(identifier) + "/" + pieces.join('/'));
}

QString ArchiveAccess::coverUrl(const QString& identifier) const {
  return QString::fromUtf8(address("/services/img/" + encodeUriComponent(identifier)).toEncoded());
}

QString ArchiveAccess::detailsUrl(const QString& identifier) const {
  return QString::fromUtf8(address("/details/" + encodeUriComponent(identifier)).toEncoded());
}

}  // namespace vn::catalog

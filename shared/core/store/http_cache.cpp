// The caching client's rules and its table-backed store.
#include "shared/core/store/http_cache.h"

#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/store_cache_dao.h"
#include "shared/core/util/capped_json/capped_json.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <nlohmann/json.hpp>

namespace vn::store {

namespace {

// Decides whether a request may be answered from a stored copy, and turns copies into table rows
// and back. EtagHttpClient::send drives it: it reads the copy by URL, answers at once while that
// is fresh, and otherwise asks the inner client with the copy's validators attached. A 304
// restarts the copy's age, and a storable 200 replaces it. The store keeps body and headers in a
// JSON payload, with the time and the etag in columns of their own. All rows share the provider
// and kind below, so changing either constant orphans the existing rows.
const QString kProvider = QStringLiteral("http");
const QString kKind = QStringLiteral("etag");

using Headers = QList<QPair<QByteArray, QByteArray>>;

// A missing or null key gives none, but a value of another type throws, which makes read drop the
// whole row.
std::optional<QString> optionalText(const nlohmann::ordered_json& payload, const char* key) {
  const auto it = payload.find(key);
  if (it == payload.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw std::runtime_error(std::string("cached answer: \"") + key + "\" is not a text");
  return QString::fromStdString(it->get<std::string>());
}

// Stateless makes a sequence cut off at the end an error instead of leaving it pending for a next
// call. The conversion happens on assignment to the QString, so hasError is meaningful only after
// that line.
std::optional<QString> utf8Text(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

}  // namespace

namespace httpcache {

// Only the key is lowered in the second pass, so `name` must be passed in lower case. The first
// match ends the search even when its value is empty; a later duplicate is not tried.
std::optional<QString> header(const Headers& headers, const QByteArray& name) {
  auto value = [](const QByteArray& v) -> std::optional<QString> {
    if (v.isEmpty()) return std::nullopt;
    return QString::fromLatin1(v);
  };
  for (const auto& [key, v] : headers) {
    if (key == name) return value(v);
  }
  for (const auto& [key, v] : headers) {
    if (key.toLower() == name) return value(v);
  }
  return std::nullopt;
}

// "public, max-age=600" gives 600. Digits too large for qint64 give none, just like a missing
// directive, and isFresh then falls back to its default window.
std::optional<qint64> maxAgeSecs(const std::optional<QString>& cacheControl) {
  if (!cacheControl) return std::nullopt;
  static const QRegularExpression pattern(QStringLiteral(R"(max-age\s*=\s*(\d+))"),
                                          QRegularExpression::CaseInsensitiveOption);
  const auto match = pattern.match(*cacheControl);
  if (!match.hasMatch()) return std::nullopt;
  bool ok = false;
  const qint64 secs = match.captured(1).toLongLong(&ok);
  return ok ? std::optional<qint64>(secs) : std::nullopt;
}

bool noStore(const std::optional<QString>& cacheControl) {
  return cacheControl && cacheControl->toLower().contains(QLatin1String("no-store"));
}

// Includes no-store, so isFresh needs only this one test.
bool noCache(const std::optional<QString>& cacheControl) {
  return cacheControl && (cacheControl->toLower().contains(QLatin1String("no-cache")) || noStore(cacheControl));
}

}  // namespace httpcache

QString EtagCacheStats::toString() const {
  return QStringLiteral("EtagCacheStats(cacheable: %1, network: %2, freshHits: %3, revalidated: %4, stored: %5, "
                        "bypassed: %6)")
      .arg(cacheable)
      .arg(network)
      .arg(freshHits)
      .arg(revalidated)
      .arg(stored)
      .arg(bypassed);
}

// ---- the store ----

SqlHttpCacheStore::SqlHttpCacheStore(db::AppDatabase& database) : database_(database) {}

QCoro::Task<std::optional<CachedHttpResponse>> SqlHttpCacheStore::read(QString key) {
  db::StoreCacheDao dao(database_);
  auto getting = dao.get(key, kKind, 0, kProvider);
  const std::optional<db::StoreCacheEntry> row = co_await std::move(getting);
  if (!row) co_return std::nullopt;
  std::optional<CachedHttpResponse> copy;
  try {
    const auto parsed = cappedjson::readCappedOrderedJson(row->payloadJson.toUtf8());
    if (!parsed.ok() || !parsed.value.is_object()) throw std::runtime_error("cached answer is not a JSON object");
    const auto body = parsed.value.find("body");
    if (body == parsed.value.end() || !body->is_string()) throw std::runtime_error("cached answer has no body text");
    const QByteArray text = QByteArray::fromStdString(body->get<std::string>());
    CachedHttpResponse response;
    // Any other encoding mark, or none at all, means the body is plain text.
    if (optionalText(parsed.value, "enc") == QLatin1String("base64")) {
      auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
      if (!decoded) throw std::runtime_error("cached answer is not Base64");
      response.body = *decoded;
    } else {
      response.body = text;
    }
    response.lastModified = optionalText(parsed.value, "lm");
    response.contentType = optionalText(parsed.value, "ct");
    response.cacheControl = optionalText(parsed.value, "cc");
    response.storedAtMs = row->fetchedAt;
    response.etag = row->etag;
    copy = std::move(response);
  } catch (const std::exception&) {
    // A coroutine cannot await inside a catch handler, so the failure is only noted here as an
    // empty copy and the row is removed after the block.
    copy.reset();
  }
  if (!copy) {
    auto removing = remove(key);
    co_await std::move(removing);
  }
  co_return copy;
}

QCoro::Task<void> SqlHttpCacheStore::write(QString key, CachedHttpResponse response) {
  nlohmann::ordered_json payload = nlohmann::ordered_json::object();
  // dump() throws on strings that are not valid UTF-8, so a body holding, say, a lone 0xFF byte
  // has to go in as Base64.
  if (const std::optional<QString> text = utf8Text(response.body)) {
    payload["body"] = text->toStdString();
    payload["enc"] = "utf8";
  } else {
    payload["body"] = response.body.toBase64().toStdString();
    payload["enc"] = "base64";
  }
  if (response.lastModified) payload["lm"] = response.lastModified->toStdString();
  if (response.contentType) payload["ct"] = response.contentType->toStdString();
  if (response.cacheControl) payload["cc"] = response.cacheControl->toStdString();
  db::StoreCacheEntriesCompanion row;
  row.providerId = kProvider;
  row.kind = kKind;
  row.cacheKey = key;
  row.page = qint64{0};
  row.payloadJson = QString::fromStdString(payload.dump());
  // The time and the etag go into columns, not the payload; read takes them back from there.
  row.fetchedAt = response.storedAtMs;
  row.etag = response.etag;
  db::StoreCacheDao dao(database_);
  auto upserting = dao.upsert(std::move(row));
  co_await std::move(upserting);
}

QCoro::Task<void> SqlHttpCacheStore::remove(QString key) {
  db::StoreCacheDao dao(database_);
  auto deleting = dao.deleteEntry(key, kKind, 0, kProvider);
  co_await std::move(deleting);
}

// write does not trim the table itself, so the limit holds only as of the last call of this.
QCoro::Task<void> SqlHttpCacheStore::prune() {
  db::StoreCacheDao dao(database_);
  auto pruning = dao.keepNewest(kProvider, kKind, kKeptRows);
  co_await std::move(pruning);
}

// ---- the client ----

EtagHttpClient::EtagHttpClient(std::shared_ptr<catalog::CatalogHttp> inner, std::shared_ptr<HttpCacheStore> store,
                               std::shared_ptr<clock::Clock> clock)
    : inner_(std::move(inner)), store_(std::move(store)), clock_(std::move(clock)) {}

// The method is compared exactly, so "get" in lower case is bypassed. The names listed must stay
// in lower case for header() to find them under any spelling.
bool EtagHttpClient::cacheable(const net::HttpRequest& request) {
  if (request.method != "GET") return false;
  for (const char* name : {"range", "authorization", "cookie", "if-none-match", "if-modified-since"}) {
    if (httpcache::header(request.headers, name)) return false;
  }
  return true;
}

// Without a max-age the window is 120,000 ms: an age of 119,999 is fresh, 120,000 is not.
// max-age=0 and no-cache both force a revalidation. A negative age, after the clock was set back,
// counts as stale, so such a copy cannot stay fresh indefinitely.
bool EtagHttpClient::isFresh(const CachedHttpResponse& copy) const {
  if (copy.cacheControl && httpcache::noCache(copy.cacheControl)) return false;
  const qint64 ttlMs = httpcache::maxAgeSecs(copy.cacheControl).value_or(kFreshFor.count()) * 1000;
  if (ttlMs <= 0) return false;
  const qint64 age = clock_->nowMs() - copy.storedAtMs;
  return age >= 0 && age < ttlMs;
}

net::HttpResponse EtagHttpClient::respond(const net::HttpRequest& request, const CachedHttpResponse& copy,
                                          const char* label) const {
  net::HttpResponse answer;
  // Status 200 even after a 304: the caller sent no condition and expects a full answer.
  answer.status = 200;
  answer.body = copy.body;
  answer.finalUrl = request.url;
  auto add = [&answer](const char* name, const std::optional<QString>& value) {
    if (value) answer.headers.append({QByteArray(name), value->toLatin1()});
  };
  add("content-type", copy.contentType);
  add("etag", copy.etag);
  add("last-modified", copy.lastModified);
  add("cache-control", copy.cacheControl);
  answer.headers.append({QByteArray("x-varnolet-cache"), QByteArray(label)});
  return answer;
}

QCoro::Task<net::HttpResult<net::HttpResponse>> EtagHttpClient::send(net::HttpRequest request) {
  if (!cacheable(request)) {
    ++stats_.bypassed;
    auto passing = inner_->send(std::move(request));
    co_return co_await std::move(passing);
  }
  ++stats_.cacheable;
  // The whole encoded URL is the key, so two requests that differ only in a query parameter have
  // separate copies.
  const QString key = request.url.toString(QUrl::FullyEncoded);
  auto reading = store_->read(key);
  const std::optional<CachedHttpResponse> copy = co_await std::move(reading);
  if (copy && isFresh(*copy)) {
    ++stats_.freshHits;
    co_return respond(request, *copy, "fresh");
  }
  // The conditions go on a copy: the caller's request, retried, never looks conditional.
  net::HttpRequest conditional = request;
  // A copy with neither validator sends a plain request and is replaced by the next storable 200.
  if (copy && copy->etag) conditional.headers.append({QByteArray("if-none-match"), copy->etag->toLatin1()});
  if (copy && copy->lastModified) {
    conditional.headers.append({QByteArray("if-modified-since"), copy->lastModified->toLatin1()});
  }
  ++stats_.network;
  auto sending = inner_->send(std::move(conditional));
  net::HttpResult<net::HttpResponse> result = co_await std::move(sending);
  if (!result.ok()) co_return result;
  const net::HttpResponse& answer = result.value();
  // A 304 without a copy has nothing to serve and falls through to the status test below, which
  // hands it to the caller unchanged.
  if (answer.status == 304 && copy) {
    ++stats_.revalidated;
    // Only the stored time changes, so the copy's own max-age runs again from now.
    const CachedHttpResponse touched = copy->touched(clock_->nowMs());
    auto writing = store_->write(key, touched);
    co_await std::move(writing);
    co_return respond(request, touched, "revalidated");
  }
  // Other statuses are passed on without touching the copy, so an error answer neither replaces
  // nor deletes it.
  if (answer.status != 200) co_return result;
  const std::optional<QString> cc = httpcache::header(answer.headers, "cache-control");
  bool announcedOk = true;
  if (const std::optional<QString> length = httpcache::header(answer.headers, "content-length")) {
    bool ok = false;
    const qint64 announced = length->trimmed().toLongLong(&ok);
    // Only a readable length above the limit rules out storing. A missing or malformed one leaves
    // the decision to the size of the body received.
    announcedOk = !ok || announced <= kMaxBodyBytes;
  }
  if (httpcache::noStore(cc) || !announcedOk) {
    // no-store also deletes the earlier copy, while an answer that is merely too large leaves it
    // in place.
    if (copy && httpcache::noStore(cc)) {
      auto removing = store_->remove(key);
      co_await std::move(removing);
    }
    co_return result;
  }
  // Checked on the real body, as the announced length may be absent or different. Exactly
  // 2,097,152 bytes is still stored.
  if (answer.body.size() <= kMaxBodyBytes) {
    CachedHttpResponse fresh;
    fresh.body = answer.body;
    fresh.storedAtMs = clock_->nowMs();
    fresh.etag = httpcache::header(answer.headers, "etag");
    fresh.lastModified = httpcache::header(answer.headers, "last-modified");
    fresh.contentType = httpcache::header(answer.headers, "content-type");
    fresh.cacheControl = cc;
    auto writing = store_->write(key, std::move(fresh));
    co_await std::move(writing);
    ++stats_.stored;
  }
  co_return result;
}

QCoro::Task<net::HttpResult<net::HttpResponse>> SharedHttpClient::send(net::HttpRequest request) {
  auto sending = shared_->send(std::move(request));
  co_return co_await std::move(sending);
}

}  // namespace vn::store

// The catalogue's caching HTTP client: successful GET answers are kept in
// `store_cache_entries`; a copy inside its fresh window (120 s or its own
// max-age) is answered without the network, an older one is revalidated with
// a conditional request and served again on a 304. Answers from a copy carry
// "x-varnolet-cache: fresh" or "revalidated". A failed exchange is never
// answered from a copy: outages are the store repository's business.
#pragma once

#include "shared/core/catalog/catalog_http.h"
#include "shared/core/util/clock/clock.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace vn::db {
class AppDatabase;
}

namespace vn::store {

struct CachedHttpResponse {
  QByteArray body;
  qint64 storedAtMs = 0;
  std::optional<QString> etag;
  std::optional<QString> lastModified;
  std::optional<QString> contentType;
  std::optional<QString> cacheControl;

  CachedHttpResponse touched(qint64 atMs) const {
    CachedHttpResponse copy = *this;
    copy.storedAtMs = atMs;
    return copy;
  }
  bool operator==(const CachedHttpResponse&) const = default;
};

class HttpCacheStore {
 public:
  virtual ~HttpCacheStore() = default;
  virtual QCoro::Task<std::optional<CachedHttpResponse>> read(QString key) = 0;
  virtual QCoro::Task<void> write(QString key, CachedHttpResponse response) = 0;
  virtual QCoro::Task<void> remove(QString key) = 0;
};

// One row per URL: provider "http", kind "etag", the URL as cache key, page 0.
class SqlHttpCacheStore final : public HttpCacheStore {
 public:
  static constexpr qint64 kKeptRows = 400;

  // `database` must outlive the store.
  explicit SqlHttpCacheStore(db::AppDatabase& database);

  // An unreadable row is removed and reads as none.
  QCoro::Task<std::optional<CachedHttpResponse>> read(QString key) override;
  // A body that is not valid UTF-8 is stored as Base64.
  QCoro::Task<void> write(QString key, CachedHttpResponse response) override;
  QCoro::Task<void> remove(QString key) override;
  // Keeps the 400 newest HTTP rows; never touches other rows.
  QCoro::Task<void> prune();

 private:
  db::AppDatabase& database_;
};

struct EtagCacheStats {
  qint64 cacheable = 0;
  qint64 network = 0;
  qint64 freshHits = 0;
  qint64 revalidated = 0;
  qint64 stored = 0;
  qint64 bypassed = 0;

  // "EtagCacheStats(cacheable: 1, network: 1, freshHits: 0, ...)".
  QString toString() const;
  bool operator==(const EtagCacheStats&) const = default;
};

class EtagHttpClient final : public catalog::CatalogHttp {
 public:
  static constexpr std::chrono::seconds kFreshFor{120};
  static constexpr qint64 kMaxBodyBytes = 2'097'152;

  EtagHttpClient(std::shared_ptr<catalog::CatalogHttp> inner, std::shared_ptr<HttpCacheStore> store,
                 std::shared_ptr<clock::Clock> clock);

  QCoro::Task<net::HttpResult<net::HttpResponse>> send(net::HttpRequest request) override;
  void close() override { inner_->close(); }
  const EtagCacheStats& stats() const { return stats_; }

  // GET only, and nothing that makes the answer the caller's own: no range,
  // credentials, cookies or conditions of the caller's.
  static bool cacheable(const net::HttpRequest& request);
  bool isFresh(const CachedHttpResponse& copy) const;

 private:
  net::HttpResponse respond(const net::HttpRequest& request, const CachedHttpResponse& copy, const char* label) const;

  std::shared_ptr<catalog::CatalogHttp> inner_;
  std::shared_ptr<HttpCacheStore> store_;
  std::shared_ptr<clock::Clock> clock_;
  EtagCacheStats stats_;
};

// What each source holds: forwards to the one caching client and never
// closes it, so a caller that closes its client after a request leaves the
// shared one open.
class SharedHttpClient final : public catalog::CatalogHttp {
 public:
  explicit SharedHttpClient(std::shared_ptr<catalog::CatalogHttp> shared) : shared_(std::move(shared)) {}
  QCoro::Task<net::HttpResult<net::HttpResponse>> send(net::HttpRequest request) override;
  void close() override {}

 private:
  std::shared_ptr<catalog::CatalogHttp> shared_;
};

// Header helpers of the cache rules, exposed for their tests.
namespace httpcache {
// The value of a header: the exact name first, else the first whose lower
// case equals `name`; an empty value counts as none.
std::optional<QString> header(const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& name);
std::optional<qint64> maxAgeSecs(const std::optional<QString>& cacheControl);
bool noStore(const std::optional<QString>& cacheControl);
bool noCache(const std::optional<QString>& cacheControl);
}  // namespace httpcache

}  // namespace vn::store

// What the catalogue sources send their requests through: one operation that
// answers every status (with its headers in order and its body) and fails
// only when no whole answer came. The plain form sends through the app's one
// HTTP client; the caching form wraps another.
#pragma once

#include "shared/core/net/http_client.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace vn::catalog {

class CatalogHttp {
 public:
  virtual ~CatalogHttp() = default;
  virtual QCoro::Task<net::HttpResult<net::HttpResponse>> send(net::HttpRequest request) = 0;
  // Ends this client's use; a client over a shared one never closes that.
  virtual void close() {}
};

class PlainCatalogHttp final : public CatalogHttp {
 public:
  // `client` must outlive this object.
  explicit PlainCatalogHttp(net::HttpClient& client) : client_(client) {}
  QCoro::Task<net::HttpResult<net::HttpResponse>> send(net::HttpRequest request) override;

 private:
  net::HttpClient& client_;
};

// The search totals one query collects: `response.numFound` per source.
class SearchTotalsSink {
 public:
  virtual ~SearchTotalsSink() = default;
  virtual void record(const QString& providerId, qint64 total) = 0;
};

// What one source call runs with: the client its requests go through and
// where its result totals go. Passed explicitly from the caller, so two
// overlapping queries never share either.
struct RequestScope {
  std::shared_ptr<CatalogHttp> client;
  std::shared_ptr<SearchTotalsSink> totals;
};

}  // namespace vn::catalog

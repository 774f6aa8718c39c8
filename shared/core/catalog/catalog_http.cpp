// What the catalogue sources send their requests through.
#include "shared/core/catalog/catalog_http.h"

namespace vn::catalog {

QCoro::Task<net::HttpResult<net::HttpResponse>> PlainCatalogHttp::send(net::HttpRequest request) {
  auto sent = client_.send(std::move(request));
  co_return co_await std::move(sent);
}

}  // namespace vn::catalog

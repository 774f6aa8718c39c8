// A catalogue source's calls through the shared caching client.
#include "shared/core/store/scoped_provider.h"

namespace vn::store {

// All three calls take the same path: scoped() overwrites the client in the caller's scope with
// client_ and leaves the other fields alone, then the inner source runs with that scope. A client
// the caller had set is therefore not used.
QCoro::Task<catalog::CatalogPage> HttpScopedProvider::browse(catalog::CatalogFilters filters, int page,
                                                             catalog::RequestScope scope) {
  // The task stays in a named local, so it lives in this coroutine's frame while the await is
  // suspended.
  auto call = inner_->browse(std::move(filters), page, scoped(std::move(scope)));
  co_return co_await std::move(call);
}

QCoro::Task<catalog::CatalogPage> HttpScopedProvider::search(catalog::CatalogFilters filters, int page, QString query,
                                                             catalog::RequestScope scope) {
  auto call = inner_->search(std::move(filters), page, std::move(query), scoped(std::move(scope)));
  co_return co_await std::move(call);
}

QCoro::Task<catalog::CatalogBookDetail> HttpScopedProvider::detail(QString sourceId, catalog::RequestScope scope) {
  auto call = inner_->detail(std::move(sourceId), scoped(std::move(scope)));
  co_return co_await std::move(call);
}

}  // namespace vn::store

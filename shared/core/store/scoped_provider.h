// Running a catalogue source's calls through the shared caching client, and
// the per-query collector of the totals each source announces.
#pragma once

#include "shared/core/catalog/catalog_source.h"

#include <QString>

#include <map>
#include <memory>

namespace vn::store {

// One query's totals: source id → the number of matches it announced. The
// caller makes one per query and hands it down in the request scope, so two
// overlapping queries never share one.
class StoreTotalsSink final : public catalog::SearchTotalsSink {
 public:
  // A later total for the same source replaces the earlier one.
  void record(const QString& providerId, qint64 total) override { totals_[providerId] = total; }
  const std::map<QString, qint64>& totals() const { return totals_; }

 private:
  std::map<QString, qint64> totals_;
};

// A source whose requests go through `client` (a SharedHttpClient over the
// one caching client); the caller's totals sink is passed on unchanged.
class HttpScopedProvider final : public catalog::OpenLibraryProvider {
 public:
  HttpScopedProvider(std::shared_ptr<catalog::OpenLibraryProvider> inner, std::shared_ptr<catalog::CatalogHttp> client)
      : inner_(std::move(inner)), client_(std::move(client)) {}

  QString id() const override { return inner_->id(); }
  int cacheVersion() const override { return inner_->cacheVersion(); }
  QCoro::Task<catalog::CatalogPage> browse(catalog::CatalogFilters filters, int page,
                                           catalog::RequestScope scope = {}) override;
  QCoro::Task<catalog::CatalogPage> search(catalog::CatalogFilters filters, int page, QString query,
                                           catalog::RequestScope scope = {}) override;
  QCoro::Task<catalog::CatalogBookDetail> detail(QString sourceId, catalog::RequestScope scope = {}) override;

 private:
  catalog::RequestScope scoped(catalog::RequestScope scope) const {
    scope.client = client_;
    return scope;
  }

  std::shared_ptr<catalog::OpenLibraryProvider> inner_;
  std::shared_ptr<catalog::CatalogHttp> client_;
};

}  // namespace vn::store

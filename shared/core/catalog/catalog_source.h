// A catalogue source: lists books page by page, searches them and reads one
// book's details. Each call carries the request scope it runs in.
#pragma once

#include "shared/core/catalog/catalog_http.h"
#include "shared/core/catalog/catalog_records.h"

#include <QCoro/QCoroTask>

namespace vn::catalog {

using CatalogPage = PagedCatalog<StoreCatalogBook>;

class OpenLibraryProvider {
 public:
  virtual ~OpenLibraryProvider() = default;
  // The source id, also every record's provider id.
  virtual QString id() const = 0;
  // Raised when the answer format changes, which retires older cached copies.
  virtual int cacheVersion() const = 0;
  virtual QCoro::Task<CatalogPage> browse(CatalogFilters filters, int page, RequestScope scope = {}) = 0;
  virtual QCoro::Task<CatalogPage> search(CatalogFilters filters, int page, QString query, RequestScope scope = {}) = 0;
  // Throws StoreContentUnavailableException for a refused book.
  virtual QCoro::Task<CatalogBookDetail> detail(QString sourceId, RequestScope scope = {}) = 0;
};

}  // namespace vn::catalog

// The real catalogue facade over both Archive sources on the scripted
// loopback server, for the store tests that read it through a registry.
#pragma once

#include "desktop/data/store/store_catalog.h"
#include "tests/support/store/store_fixtures.h"

#include <stdexcept>

namespace vn::desktopstore::test {

// The real facade that fails whole pages on demand, as one whose cache
// cannot be read would: while `fail` is set, every page from `failFrom` on
// throws.
class FailingCatalog final : public StoreCatalog {
 public:
  using StoreCatalog::StoreCatalog;
  bool fail = false;
  int failFrom = 1;
  int failures = 0;
  QCoro::Task<StoreResultPage> page(store::StoreQuery query, int page = 1) override {
    if (fail && page >= failFrom) {
      ++failures;
      throw std::runtime_error("the catalogue cache cannot be read");
    }
    auto asking = StoreCatalog::page(std::move(query), page);
    co_return co_await std::move(asking);
  }
};

class StoreCatalogFixture : public store::test::ArchiveFixture {
 protected:
  std::shared_ptr<catalog::ArchiveAccess> archive = access();
  // Whole pages fail only while a test sets `catalog->fail`.
  std::shared_ptr<FailingCatalog> catalog = std::make_shared<FailingCatalog>(std::make_shared<store::StoreRepository>(
      database,
      std::vector<std::shared_ptr<catalog::OpenLibraryProvider>>{std::make_shared<catalog::LibriVoxProvider>(archive),
                                                                 std::make_shared<catalog::InternetArchiveProvider>(archive)},
      std::make_shared<catalog::ProviderHealthTracker>(), clock));
  // Each read after this asks the sources afresh.
  void forgetCachedPages() { store::test::await(database->customStatement("DELETE FROM store_cache_entries")); }
};

}  // namespace vn::desktopstore::test

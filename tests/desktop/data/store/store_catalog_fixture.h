// The real catalogue facade over both Archive sources on the scripted
// loopback server, for the store tests that read it through a registry.
#pragma once

#include "desktop/data/store/store_catalog.h"
#include "tests/support/store/store_fixtures.h"

namespace vn::desktopstore::test {

class StoreCatalogFixture : public store::test::ArchiveFixture {
 protected:
  std::shared_ptr<catalog::ArchiveAccess> archive = access();
  std::shared_ptr<StoreCatalog> catalog = std::make_shared<StoreCatalog>(std::make_shared<store::StoreRepository>(
      database,
      std::vector<std::shared_ptr<catalog::OpenLibraryProvider>>{std::make_shared<catalog::LibriVoxProvider>(archive),
                                                                 std::make_shared<catalog::InternetArchiveProvider>(archive)},
      std::make_shared<catalog::ProviderHealthTracker>(), clock));
  // Each read after this asks the sources afresh.
  void forgetCachedPages() { store::test::await(database->customStatement("DELETE FROM store_cache_entries")); }
};

}  // namespace vn::desktopstore::test

// The bundle the store's services reach each other through: the catalogue
// facade over the store repository and its sources. The provider's own value
// is the demo bundle over the demo library; real mode replaces it with the
// real one over the library database and the network.
#pragma once

#include "desktop/data/store/store_catalog.h"
#include "shared/core/catalog/ia_access.h"
#include "shared/core/services/registry.h"

#include <functional>
#include <memory>
#include <vector>

namespace vn::desktoplibrary {
struct LibraryEnvironment;
}

namespace vn::desktopstore {

struct StoreEnvironment {
  std::shared_ptr<StoreCatalog> catalog;
  // Releases what the bundle created (the caching client); optional.
  std::function<void()> dispose;
};

// The demo bundle of the library environment's database by default.
extern const services::Provider<std::shared_ptr<StoreEnvironment>> storeEnvironmentProvider;
extern const services::Provider<std::shared_ptr<StoreCatalog>> storeCatalogProvider;

// The demo catalogues over the demo library's database; no network.
std::shared_ptr<StoreEnvironment> mockStoreEnvironment(const desktoplibrary::LibraryEnvironment& library);
// Over the library database and the app's HTTP client: one caching client
// shared by both Archive sources, after purging copies older than 7 days and
// pruning the HTTP copies.
std::shared_ptr<StoreEnvironment> realStoreEnvironment(services::Ref& ref);
// Replaces storeEnvironmentProvider with realStoreEnvironment.
std::vector<services::Override> realStoreOverrides();

// The Archive host (VN_ARCHIVE_HOST, default https://archive.org) and the
// support address of the User-Agent.
catalog::ArchiveSettings archiveSettings();

}  // namespace vn::desktopstore

// The real and demo store bundles and their providers.
#include "desktop/data/store/store_environment.h"

#include "desktop/data/library/library_providers.h"
#include "shared/core/catalog/archive_sources.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/store_cache_dao.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/net/http_client.h"
#include "shared/core/store/http_cache.h"
#include "shared/core/store/mock_catalog_source.h"
#include "shared/core/store/scoped_provider.h"

namespace vn::desktopstore {

namespace {

using services::Ref;

std::shared_ptr<StoreCatalog> catalogOver(std::shared_ptr<db::AppDatabase> database,
                                          std::vector<std::shared_ptr<catalog::OpenLibraryProvider>> sources) {
  auto repository = std::make_shared<store::StoreRepository>(
      std::move(database), std::move(sources), std::make_shared<catalog::ProviderHealthTracker>(), clock::systemClock());
  return std::make_shared<StoreCatalog>(std::move(repository));
}

// Copies older than a week go, then the HTTP copies beyond the newest 400; a
// failure is logged and the store goes on without it.
QCoro::Task<void> purgeCopies(std::shared_ptr<db::AppDatabase> database, std::shared_ptr<store::SqlHttpCacheStore> cache) {
  std::exception_ptr error;
  try {
    db::StoreCacheDao dao(*database);
    auto expiring = dao.deleteExpired(store::StoreRepository::kFallbackLimitMs);
    co_await std::move(expiring);
    auto pruning = cache->prune();
    co_await std::move(pruning);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) diagnostics::AppLog::error(QStringLiteral("store: purge of old catalogue copies"), error);
}

}  // namespace

catalog::ArchiveSettings archiveSettings() {
  catalog::ArchiveSettings settings;
  const QString host = qEnvironmentVariable("VN_ARCHIVE_HOST").trimmed();
  if (!host.isEmpty()) {
    const QUrl url(host);
    if (url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"))) {
      settings.host = url;
    } else {
      diagnostics::AppLog::error(QStringLiteral("store: VN_ARCHIVE_HOST"),
                                 QStringLiteral("not an http(s) address, the default host is used: ") + host);
    }
  }
  return settings;
}

std::shared_ptr<StoreEnvironment> mockStoreEnvironment(const desktoplibrary::LibraryEnvironment& library) {
  auto env = std::make_shared<StoreEnvironment>();
  env->catalog = catalogOver(
      library.database,
      {std::make_shared<store::MockOpenLibraryProvider>(
           QStringLiteral("librivox"), store::mockcatalogs::build(QStringLiteral("librivox"),
                                                                  store::mockcatalogs::mockSeeds(QStringLiteral("lv-")))),
       std::make_shared<store::MockOpenLibraryProvider>(
           QStringLiteral("internet_archive"),
           store::mockcatalogs::build(QStringLiteral("internet_archive"),
                                      store::mockcatalogs::mockSeeds(QStringLiteral("ia-"))))});
  return env;
}

std::shared_ptr<StoreEnvironment> realStoreEnvironment(Ref& ref) {
  std::shared_ptr<db::AppDatabase> database = ref.watch(db::databaseProvider);
  auto cacheStore = std::make_shared<store::SqlHttpCacheStore>(*database);
  auto purging = std::make_shared<QCoro::Task<void>>(purgeCopies(database, cacheStore));
  // The plain client holds a reference: the environment keeps the app's client alive with it.
  std::shared_ptr<net::HttpClient> client = ref.watch(net::httpClientProvider);
  auto plain = std::make_shared<catalog::PlainCatalogHttp>(*client);
  auto caching = std::make_shared<store::EtagHttpClient>(plain, cacheStore, clock::systemClock());
  auto access = std::make_shared<catalog::ArchiveAccess>(archiveSettings(), catalog::CatalogTimings{},
                                                         clock::systemClock(),
                                                         std::make_shared<store::SharedHttpClient>(caching));
  auto env = std::make_shared<StoreEnvironment>();
  env->catalog = catalogOver(
      database, {std::make_shared<store::HttpScopedProvider>(std::make_shared<catalog::LibriVoxProvider>(access),
                                                             std::make_shared<store::SharedHttpClient>(caching)),
                 std::make_shared<store::HttpScopedProvider>(std::make_shared<catalog::InternetArchiveProvider>(access),
                                                             std::make_shared<store::SharedHttpClient>(caching))});
  env->dispose = [caching, purging, client] { caching->close(); };
  ref.onDispose([env] {
    if (env->dispose) env->dispose();
  });
  return env;
}

const services::Provider<std::shared_ptr<StoreEnvironment>> storeEnvironmentProvider{
    "storeEnvironmentProvider", [](Ref& ref) {
      return mockStoreEnvironment(*ref.watch(desktoplibrary::libraryEnvironmentProvider));
    }};

const services::Provider<std::shared_ptr<StoreCatalog>> storeCatalogProvider{
    "storeCatalogProvider", [](Ref& ref) { return ref.watch(storeEnvironmentProvider)->catalog; }};

std::vector<services::Override> realStoreOverrides() {
  return {storeEnvironmentProvider.overrideWith(realStoreEnvironment)};
}

}  // namespace vn::desktopstore

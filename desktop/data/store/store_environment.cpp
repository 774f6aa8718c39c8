// The real and demo store bundles and their providers.
#include "desktop/data/store/store_environment.h"
#include "shared/core/services/inert_defaults.h"

#include "desktop/data/library/library_environment.h"
#include "desktop/data/library/library_indexes.h"
#include "desktop/data/library/library_providers.h"
#include "desktop/data/store/simulated_downloader.h"
#include "desktop/data/store/store_book_importer.h"
#include "desktop/data/store/store_book_queries.h"
#include "shared/core/audio_ingest/audio_ingest_providers.h"
#include "shared/core/audio_ingest/audio_ingest_service.h"
#include "shared/core/audio_ingest/local_audio_inspection_service.h"
#include "shared/core/catalog/archive_sources.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/daos/store_cache_dao.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/events/app_event_bus.h"
#include "shared/core/net/http_client.h"
#include "shared/core/net/network_presence.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/core/store/http_cache.h"
#include "shared/core/store/mock_catalog_source.h"
#include "shared/core/store/scoped_provider.h"
#include "shared/features/library/post_import_dispatch.h"
#include "shared/features/library_import/folder_grants.h"
#include "shared/features/library_import/import_service.h"

namespace vn::desktopstore {

namespace {

using services::Ref;
using services::Registry;

// Assembles the bundle that the store's services share, in a demo or a real form, and publishes it
// and its parts through providers. The catalogue, folder and download providers draw on whichever
// bundle storeEnvironmentProvider yields, so realStoreOverride switches them together. In the real
// bundle, catalogue requests pass through one shared caching client to the app's HTTP client,
// while the downloader uses the app's client directly and hands books to an importer. Callbacks
// that run later hold the registry or a shared pointer and look up services or settings when
// called.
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
  // Both steps share this try, so when deleteExpired throws, prune is skipped for this run. The
  // shared pointers are by-value parameters and live in the coroutine's frame until both steps
  // end.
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

// Runs a task nobody waits for and logs what it raises.
QCoro::Task<void> unattendedTask(QCoro::Task<void> task, QString what) {
  std::exception_ptr error;
  try {
    co_await std::move(task);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) diagnostics::AppLog::error(what, error);
}

// The returned task is dropped on purpose. A QCoro task starts when it is created and keeps
// running after its handle is gone, and the task and label were moved into the coroutine's frame,
// so nothing here has to outlive the call.
void startUnattended(QCoro::Task<void> task, QString what) { unattendedTask(std::move(task), std::move(what)); }

}  // namespace

QCoro::Task<void> StoreDownloadFolder::set(QString path) {
  // The path is copied at each step because the later ones still need it. An exception from the
  // grant leaves this coroutine here, before setState and the save.
  auto granting = grant_(path);
  co_await std::move(granting);
  setState(path);
  auto saving = settings_->setDownloadFolder(path);
  co_await std::move(saving);
}

catalog::ArchiveSettings archiveSettings() {
  catalog::ArchiveSettings settings;
  const QString host = qEnvironmentVariable("VN_ARCHIVE_HOST").trimmed();
  // An unset variable and one holding only blanks both end up empty here and keep the default host
  // without a log entry.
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

// Works on the library's own database, so demo downloads and the demo library see the same books.
// Neither afterDownload nor dispose is set; calling an empty std::function throws, so users of the
// bundle must test them first.
std::shared_ptr<StoreEnvironment> mockStoreEnvironment(const desktoplibrary::LibraryEnvironment& library) {
  auto env = std::make_shared<StoreEnvironment>();
  env->database = library.database;
  env->catalog = catalogOver(
      library.database,
      {std::make_shared<store::MockOpenLibraryProvider>(
           QStringLiteral("librivox"), store::mockcatalogs::build(QStringLiteral("librivox"),
                                                                  store::mockcatalogs::mockSeeds(QStringLiteral("lv-")))),
       std::make_shared<store::MockOpenLibraryProvider>(
           QStringLiteral("internet_archive"),
           store::mockcatalogs::build(QStringLiteral("internet_archive"),
                                      store::mockcatalogs::mockSeeds(QStringLiteral("ia-"))))});
  env->downloader = std::make_shared<SimulatedStoreDownloader>(library.database);
  env->journal = std::make_shared<store::MemoryStoreDownloadJournal>();
  env->narrators = library.narrators;
  env->settings = std::make_shared<MemoryStoreSettings>();
  return env;
}

std::shared_ptr<StoreEnvironment> realStoreEnvironment(Ref& ref) {
  std::shared_ptr<db::AppDatabase> database = ref.watch(db::databaseProvider);
  std::shared_ptr<prefs::PreferenceStore> prefs = ref.watch(prefs::sharedPrefsProvider);
  auto settings = std::make_shared<PrefsStoreSettings>(prefs);
  auto cacheStore = std::make_shared<store::SqlHttpCacheStore>(*database);
  // The purge begins here and nobody awaits it, so building the bundle does not wait for it to
  // finish. The task sits in a shared_ptr because QCoro tasks cannot be copied, while the dispose
  // function that captures it must be copyable.
  auto purging = std::make_shared<QCoro::Task<void>>(purgeCopies(database, cacheStore));
  // The plain client holds a reference: the environment keeps the app's client alive with it.
  std::shared_ptr<net::HttpClient> client = ref.watch(net::httpClientProvider);
  auto plain = std::make_shared<catalog::PlainCatalogHttp>(*client);
  // One caching client stands behind the archive access and both providers below; each
  // SharedHttpClient wraps this same object, so the single close() in dispose concerns them all.
  auto caching = std::make_shared<store::EtagHttpClient>(plain, cacheStore, clock::systemClock());
  const catalog::ArchiveSettings archive = archiveSettings();
  catalog::CatalogTimings timings;
  timings.networkPresent = net::hasNetwork;
  auto access = std::make_shared<catalog::ArchiveAccess>(archive, timings, clock::systemClock(),
                                                         std::make_shared<store::SharedHttpClient>(caching));
  auto env = std::make_shared<StoreEnvironment>();
  env->database = database;
  env->catalog = catalogOver(
      database, {std::make_shared<store::HttpScopedProvider>(std::make_shared<catalog::LibriVoxProvider>(access),
                                                             std::make_shared<store::SharedHttpClient>(caching)),
                 std::make_shared<store::HttpScopedProvider>(std::make_shared<catalog::InternetArchiveProvider>(access),
                                                             std::make_shared<store::SharedHttpClient>(caching))});
  // The callbacks below run after this function has returned, so they capture the registry's
  // address and not the ref parameter. The registry must outlive the bundle.
  services::Registry* registry = &ref.registry();
  AppCoreStoreBookImporter::Services importing;
  importing.database = database;
  importing.imports = ref.read(libraryimport::importServiceProvider);
  importing.events = ref.read(events::appEventBusProvider);
  // The preference is looked up at each call, so a change applies to the next import without
  // rebuilding the bundle. An unset preference counts as off.
  importing.autoTranscribe = [prefs] { return prefs->getBool(QStringLiteral("desktop_auto_transcribe")).value_or(false); };
  importing.inspect = [registry](QString bookId) -> QCoro::Task<void> {
    // A coroutine lambda's captures live in the lambda object, not in the coroutine's frame. The
    // registry is therefore used before the first suspension, and the service is kept in a local
    // that survives the wait.
    auto inspection = registry->read(audioingest::localAudioInspectionServiceProvider);
    auto inspecting = inspection->inspectBook(std::move(bookId));
    co_await std::move(inspecting);
  };
  importing.coverFile = [paths = ref.read(storage::appPathsProvider)](QString bookId, QString extension) {
    return paths->bookCover(bookId, extension);
  };
  FolderStoreDownloader::Services folder;
  // The query object is built over the captured database and sits in the coroutine's frame, so the
  // database must stay alive until the returned task has finished. The same holds for
  // libraryUsesDirectory.
  folder.findLiveBook = [database](QString providerId, QString sourceId) -> QCoro::Task<std::optional<QString>> {
    StoreBookQueries queries(*database);
    auto finding = queries.findLiveBook(std::move(providerId), std::move(sourceId));
    co_return co_await std::move(finding);
  };
  folder.libraryUsesDirectory = [database](QString path) -> QCoro::Task<bool> {
    StoreBookQueries queries(*database);
    auto asking = queries.libraryUsesDirectory(std::move(path));
    co_return co_await std::move(asking);
  };
  // Asks the settings at each call, whereas the queue's own folder check reads the state of
  // storeDownloadFolderProvider. StoreDownloadFolder::set changes that state first and the
  // settings after it.
  folder.downloadFolder = [settings] { return settings->downloadFolder(); };
  folder.audioLengthMs = [registry](QString path) -> QCoro::Task<std::optional<qint64>> {
    auto ingest = registry->read(audioingest::audioIngestServiceProvider);
    auto measuring = ingest->heldAudioMs(std::move(path));
    co_return co_await std::move(measuring);
  };
  env->downloader = std::make_shared<FolderStoreDownloader>(
      *client, std::make_shared<AppCoreStoreBookImporter>(std::move(importing)), std::move(folder), archive,
      clock::systemClock());
  env->journal = std::make_shared<store::PrefsStoreDownloadJournal>(prefs);
  env->narrators = ref.watch(desktoplibrary::narratorIndexProvider);
  env->settings = settings;
  env->afterDownload = [registry](QString bookId, store::StoreDetail) -> QCoro::Task<void> {
    // The processing the book's intent asks for starts now; its outcome is
    // the dispatcher's to report.
    auto dispatcher = registry->read(library::postImportProcessingDispatcherProvider);
    // Starting the dispatch unattended lets this hook finish without waiting for the processing.
    // An exception raised by the dispatch task is logged under this label and does not reach the
    // hook's caller.
    startUnattended(dispatcher->dispatch(std::move(bookId)), QStringLiteral("store: post-import processing"));
    co_return;
  };
  // Closes only the caching client, which this bundle created; the app's client belongs to others
  // and is merely kept alive by the capture. Capturing the purge task keeps its handle for as long
  // as the bundle holds this function.
  env->dispose = [caching, purging, client] { caching->close(); };
  ref.onDispose([env] {
    if (env->dispose) env->dispose();
  });
  return env;
}

const services::Provider<std::shared_ptr<clock::Clock>> storeClockProvider{
    "storeClockProvider", [](Ref&) { return clock::systemClock(); }};

const services::Provider<std::shared_ptr<StoreEnvironment>> storeEnvironmentProvider{
    "storeEnvironmentProvider", [](Ref& ref) {
      return mockStoreEnvironment(*ref.watch(desktoplibrary::libraryEnvironmentProvider));
    }};
VN_INERT_DEFAULT(storeEnvironmentProvider)

const services::Provider<std::shared_ptr<StoreCatalog>> storeCatalogProvider{
    "storeCatalogProvider", [](Ref& ref) { return ref.watch(storeEnvironmentProvider)->catalog; }};

const services::NotifierProvider<StoreDownloadFolder> storeDownloadFolderProvider{
    "storeDownloadFolderProvider", [](Ref& ref) {
      Registry* registry = &ref.registry();
      return std::make_shared<StoreDownloadFolder>(
          ref.watch(storeEnvironmentProvider)->settings, [registry](QString path) -> QCoro::Task<void> {
            auto grants = registry->read(libraryimport::folderGrantsProvider);
            auto granting = grants->grant(std::move(path));
            const std::optional<libraryimport::FolderGrant> grant = co_await std::move(granting);
            // A missing grant is turned into an exception because StoreDownloadFolder::set has no
            // other sign of refusal: the throw is what stops it from showing and saving the
            // folder.
            if (!grant) throw std::runtime_error("The folder could not be opened for downloads");
          });
    }};

const services::NotifierProvider<StoreDownloadsController> storeDownloadsProvider{
    "storeDownloadsProvider", [](Ref& ref) {
      std::shared_ptr<StoreEnvironment> env = ref.watch(storeEnvironmentProvider);
      Registry* registry = &ref.registry();
      StoreDownloadsController::Services s;
      s.catalog = env->catalog;
      s.downloader = env->downloader;
      s.journal = env->journal;
      std::shared_ptr<desktoplibrary::NarratorIndex> narrators = env->narrators;
      s.putNarrators = [narrators](QString bookId, QString text) -> QCoro::Task<void> {
        // The bundle may come without a narrator index. The readers are then dropped quietly and
        // the task completes normally, so the caller sees no failure.
        if (!narrators) co_return;
        auto putting = narrators->put(std::move(bookId), std::move(text));
        co_await std::move(putting);
      };
      s.afterDownload = env->afterDownload;
      // Looks the folder up at each call instead of capturing its value, so a folder chosen after
      // the queue was built counts at the next check.
      s.downloadFolder = [registry]() { return registry->read(storeDownloadFolderProvider); };
      std::shared_ptr<clock::Clock> clock = ref.read(storeClockProvider);
      s.nowMs = [clock] { return clock->nowMs(); };
      return std::make_shared<StoreDownloadsController>(std::move(s));
    }};

services::Override realStoreOverride() { return storeEnvironmentProvider.overrideWith(realStoreEnvironment); }

}  // namespace vn::desktopstore

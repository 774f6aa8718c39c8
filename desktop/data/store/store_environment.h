// The bundle the store's services reach each other through: the library
// database, the catalogue, the downloader, the download journal, the narrator
// index, the settings and the hook that runs after a download. The provider's
// own value is the demo bundle over the demo library; real mode replaces it
// with the real one over the library database, the preference store and the
// network.
#pragma once

#include "desktop/data/store/store_catalog.h"
#include "desktop/data/store/store_downloader.h"
#include "desktop/data/store/store_downloads.h"
#include "desktop/data/store/store_settings.h"
#include "shared/core/catalog/ia_access.h"
#include "shared/core/services/registry.h"
#include "shared/core/store/store_download_journal.h"

#include <functional>
#include <memory>

namespace vn::db {
class AppDatabase;
}

namespace vn::desktoplibrary {
struct LibraryEnvironment;
class NarratorIndex;
}  // namespace vn::desktoplibrary

namespace vn::desktopstore {

struct StoreEnvironment {
  // The library the store's books go into; its books table feeds the owned map.
  std::shared_ptr<db::AppDatabase> database;
  std::shared_ptr<StoreCatalog> catalog;
  std::shared_ptr<StoreDownloader> downloader;
  std::shared_ptr<store::StoreDownloadJournal> journal;
  std::shared_ptr<desktoplibrary::NarratorIndex> narrators;
  std::shared_ptr<StoreSettings> settings;
  // A download cannot start while no download folder is set.
  bool requiresDownloadFolder = true;
  // Runs after a download was added to the library; optional.
  std::function<QCoro::Task<void>(QString bookId, store::StoreDetail detail)> afterDownload;
  // Releases what the bundle created (its HTTP clients); optional.
  std::function<void()> dispose;
};

// The clock of the store's timers and times; tests hand in a manual one.
extern const services::Provider<std::shared_ptr<clock::Clock>> storeClockProvider;

// The demo bundle of the library environment by default.
extern const services::Provider<std::shared_ptr<StoreEnvironment>> storeEnvironmentProvider;
extern const services::Provider<std::shared_ptr<StoreCatalog>> storeCatalogProvider;

// The download folder: the settings' value first; set() secures lasting
// access to the folder, then shows and saves it.
class StoreDownloadFolder final : public services::Notifier<std::optional<QString>> {
 public:
  using Grant = std::function<QCoro::Task<void>(QString path)>;
  StoreDownloadFolder(std::shared_ptr<StoreSettings> settings, Grant grant)
      : Notifier(settings->downloadFolder()), settings_(std::move(settings)), grant_(std::move(grant)) {}
  // A refused grant changes nothing; a failed save leaves the new state shown.
  QCoro::Task<void> set(QString path);

 private:
  std::shared_ptr<StoreSettings> settings_;
  Grant grant_;
};
extern const services::NotifierProvider<StoreDownloadFolder> storeDownloadFolderProvider;

// The download queue for the life of the process.
extern const services::NotifierProvider<StoreDownloadsController> storeDownloadsProvider;

// The demo catalogues and the simulated downloader over the demo library; no network.
std::shared_ptr<StoreEnvironment> mockStoreEnvironment(const desktoplibrary::LibraryEnvironment& library);
// Over the library database, the preference store and the app's HTTP client.
std::shared_ptr<StoreEnvironment> realStoreEnvironment(services::Ref& ref);
// The real service set's entry: storeEnvironmentProvider made by realStoreEnvironment.
services::Override realStoreOverride();

// The Archive host (VN_ARCHIVE_HOST, default https://archive.org) and the
// support address of the User-Agent.
catalog::ArchiveSettings archiveSettings();

}  // namespace vn::desktopstore

// The runtime boot, the folder-access overrides and the demo set.
#include "desktop/app/runtime/desktop_runtime.h"

#include "desktop/app/runtime/tray_providers.h"
#include "desktop/data/library/library_providers.h"
#include "desktop/data/library/mock_library_environment.h"
#include "desktop/data/real/real_library_repository.h"
#include "desktop/data/repositories/app_providers.h"
#include "desktop/data/settings/app_settings.h"
#include "desktop/platform/url_opener.h"
#include "shared/core/audio/mpv_audio_backend.h"
#include "shared/core/db/app_database.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/prefs/prefs_migrations.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/core/companion/companion_spec.h"
#include "shared/features/library_import/folder_grants.h"

#include <QDir>
#include <QUrl>

#include <sqlite3.h>
extern "C" {
#include <libavutil/log.h>
}

#include <stdexcept>

namespace vn::runtime {

using diagnostics::AppLog;
using libraryimport::FolderAccessReport;
using libraryimport::folderAccessReportProvider;
using libraryimport::FolderGrants;
using libraryimport::folderGrantsProvider;
using services::Ref;

bool useRealData() { return qEnvironmentVariable("VN_DATA") != QLatin1String("mock"); }

namespace {

// Opens and closes one in-memory database so a broken SQLite shows up here.
void prepareSqlite() {
  sqlite3* db = nullptr;
  const int rc = sqlite3_open(":memory:", &db);
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error("SQLite cannot open a database");
}

}  // namespace

QCoro::Task<RuntimeBoot> bootDesktopRuntime(std::shared_ptr<storage::AppPaths> paths,
                                            std::shared_ptr<prefs::PreferenceStore> store) {
  RuntimeBoot boot;
  boot.paths = std::move(paths);
  // Without playback the library, transcription and the rest still work, so
  // a libmpv that cannot start is logged and the boot goes on; the real set
  // then plays nothing.
  try {
    boot.audioBackend = audio::initMpvAudioBackend();
  } catch (const std::exception& e) {
    AppLog::error(QStringLiteral("desktop runtime: audio back end"), e);
  }
  prepareSqlite();
  av_log_set_level(AV_LOG_QUIET);
  try {
    boot.paths->initBooksDir();
  } catch (const std::exception& e) {
    AppLog::error(QStringLiteral("desktop runtime: initBooksDir"), e);
  }
  co_await prefs::migratePlaybackSpeed(store);
  co_await prefs::migrateLyricsAppearance(store);
  boot.prefs = std::move(store);
  co_return boot;
}

QString folderGrantsFile(const storage::AppPaths& paths) {
  return QDir(paths.appDocumentsRoot()).filePath(QStringLiteral("folder-grants.json"));
}

QCoro::Task<OverrideList> folderAccessBootOverrides(std::shared_ptr<storage::AppPaths> paths) {
  try {
    const QString file = folderGrantsFile(*paths);
    auto store = std::make_shared<libraryimport::FolderGrantStore>([file] { return file; });
    auto grants = std::make_shared<FolderGrants>(std::make_shared<libraryimport::PathFolderAccess>(), std::move(store));
    // Loads the store first; capped at 5 s in all.
    QCoro::Task<FolderAccessReport> resolving = grants->resolveAll();
    const FolderAccessReport report = co_await std::move(resolving);
    co_return OverrideList{folderGrantsProvider.overrideWithValue(grants),
                           folderAccessReportProvider.overrideWithValue(report)};
  } catch (const std::exception& e) {
    AppLog::error(QStringLiteral("folder access: launch"), e);
  }
  // Grants kept in memory only, and an empty report.
  co_return OverrideList{folderGrantsProvider.overrideWithValue(std::make_shared<FolderGrants>(
                             std::make_shared<libraryimport::PathFolderAccess>(),
                             libraryimport::FolderGrantStore::memoryOnly())),
                         folderAccessReportProvider.overrideWithValue(FolderAccessReport{})};
}

std::shared_ptr<prefs::PreferenceStore> mockPreferences(const prefs::PreferenceStore& stored) {
  prefs::PrefMap copy = stored.values();
  copy[QStringLiteral("profile_companion")] = settings::demoCompanion().encode();
  return prefs::PreferenceStore::inMemory(std::move(copy));
}

// A generated demo library lives in the environment's database only, so Home
// and the book pages read that database as the real library does; the twelve
// hand-made demo books keep their own repository.
std::shared_ptr<repositories::LibraryRepository> generatedDemoLibrary(Ref& ref) {
  const auto environment = ref.watch(desktoplibrary::libraryEnvironmentProvider);
  repositories::RealLibraryServices s;
  s.database = environment->database;
  s.prefs = ref.watch(prefs::sharedPrefsProvider);
  s.importEngine = [] { return std::shared_ptr<repositories::OnePathImportEngine>(); };
  s.deleteBook = [environment](QString bookId) -> QCoro::Task<void> {
    auto deleting = environment->deleteBook(std::move(bookId));
    co_await std::move(deleting);
  };
  s.paths = ref.read(storage::appPathsProvider);
  return std::make_shared<repositories::RealLibraryRepository>(std::move(s));
}

OverrideList mockDataOverrides(std::shared_ptr<storage::AppPaths> paths, std::shared_ptr<prefs::PreferenceStore> store) {
  OverrideList overrides{
      storage::appPathsProvider.overrideWithValue(std::move(paths)),
      prefs::sharedPrefsProvider.overrideWithValue(store),
      quitItemsOverride(),
      // The demo library environment's in-memory database, so every screen
      // reads the same demo library.
      db::databaseProvider.overrideWith([](Ref& ref) -> std::shared_ptr<db::AppDatabase> {
        return ref.watch(desktoplibrary::libraryEnvironmentProvider)->database;
      }),
  };
  if (desktoplibrary::libraryBooksFromEnvironment()) {
    overrides.push_back(repositories::libraryRepositoryProvider.overrideWith(generatedDemoLibrary));
  }
  return overrides;
}

QCoro::Task<void> openFolder(QString path) {
  // Every failure (no opener, a missing folder, an opener that fails) is ignored.
  co_await desktopplatform::openUrl(QUrl::fromLocalFile(QDir(path).absolutePath()));
}

}  // namespace vn::runtime

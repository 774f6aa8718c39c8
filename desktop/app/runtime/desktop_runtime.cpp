// The runtime boot and the two service sets.
#include "desktop/app/runtime/desktop_runtime.h"

#include "desktop/app/app_providers.h"
#include "desktop/app/host_messenger.h"
#include "desktop/app/runtime/close_providers.h"
#include "desktop/app/keep_awake/keep_awake_providers.h"
#include "desktop/app/media_controls/channel_media_controls.h"
#include "desktop/app/runtime/runtime_hooks.h"
#include "desktop/app/runtime/tray_providers.h"
#include "desktop/data/library/library_providers.h"
#include "desktop/data/real/real_library_repository.h"
#include "desktop/data/real/real_now_playing_controller.h"
#include "desktop/data/settings/app_settings.h"
#include "desktop/features/book/manage/db_chapter_editor.h"
#include "desktop/features/add/import_engine/import_engine.h"
#include "desktop/features/add/import_engine/one_path_engine.h"
#include "desktop/data/settings/real_settings_repository.h"
#include "desktop/features/transcription/engine_catalog.h"
#include "desktop/features/transcription/transcription_providers.h"
#include "desktop/features/transcription/real_transcription_service.h"
#include "desktop/features/transcription/real_transcription_tools.h"
#include "desktop/data/library/real_retranscribers.h"
#include "desktop/platform/audio_file_dialog.h"
#include "desktop/platform/firewall/windows_firewall_controller.h"
#include "desktop/platform/notifications/freedesktop_notifier.h"
#include "desktop/platform/url_opener.h"
#include "shared/core/audio/audio_player_providers.h"
#include "shared/core/audio/mpv_audio_backend.h"
#include "shared/core/audio_ingest/local_audio_picker.h"
#include "shared/core/db/analytics_providers.h"
#include "shared/core/db/connection/connection.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/prefs/preference_notifiers.h"
#include "shared/core/prefs/prefs_migrations.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/sync/library/desktop_ownership.h"
#include "shared/features/companion/companion_spec.h"
#include "shared/features/library/book_completion_service.h"
#include "shared/features/library/book_deletion_providers.h"
#include "shared/features/transcription/speed_sample.h"
#include "shared/features/transcription/transcribe_jobs_providers.h"
#include "shared/core/platform/free_disk_space.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/whisper/engine/desktop_engine.h"
#include "shared/core/whisper/engine/desktop_engine_prefs.h"
#include "shared/core/whisper/models/model_download_controller.h"
#include "shared/features/transcription/speed_test_service.h"

#include <QDir>
#include <QUrl>

#include <sqlite3.h>
extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <stdexcept>

namespace vn::runtime {

using app::chapterAppenderProvider;
using app::desktopNotifierProvider;
using app::hostMessengerProvider;
using importengine::importEngineProvider;
using app::insightsRepositoryProvider;
using app::libraryRepositoryProvider;
using app::mediaControlsPlatformProvider;
using app::notificationLogRepositoryProvider;
using app::nowPlayingControllerProvider;
using app::pcCatalogListsBookProvider;
using app::phoneLinkProvider;
using app::placeStoreProvider;
using app::runtimeHooksProvider;
using app::storeEnvironmentProvider;
using app::transcriptionServiceProvider;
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

QCoro::Task<std::shared_ptr<prefs::PreferenceStore>> bootDesktopRuntime() {
  // Without playback the library, transcription and the rest still work, so
  // a libmpv that cannot start is logged and the boot goes on; the player's
  // provider then reports that no back end is registered.
  try {
    audio::initMpvAudioBackend();
  } catch (const std::exception& e) {
    AppLog::error(QStringLiteral("desktop runtime: audio back end"), e);
  }
  prepareSqlite();
  av_log_set_level(AV_LOG_QUIET);
  try {
    storage::AppPaths::initBooksDir();
  } catch (const std::exception& e) {
    AppLog::error(QStringLiteral("desktop runtime: initBooksDir"), e);
  }
  auto store = prefs::PreferenceStore::shared();
  co_await prefs::migratePlaybackSpeed(store);
  co_await prefs::migrateLyricsAppearance(store);
  co_return store;
}

namespace {

// Playback when the audio back end could not start (the boot logged why):
// nothing is loaded and every command is ignored, so the screens still work.
class NoPlaybackController : public repositories::NowPlayingController {
 public:
  repositories::PlaybackSnapshot current() const override { return {}; }
  void play() override {}
  void pause() override {}
  void toggle() override {}
  void seekBy(std::chrono::milliseconds) override {}
  void setVolume(double) override {}
  void setSpeed(double) override {}
};

// The desktop transcription service over the one job queue.
std::shared_ptr<repositories::TranscriptionService> realTranscriptionService(Ref& ref) {
  services::Registry* registry = &ref.registry();
  transcription::RealTranscriptionServices s;
  s.jobs = registry->notifier(transcription::transcribeJobsControllerProvider);
  s.downloads = registry->notifier(whisper::modelDownloadControllerProvider);
  s.books = [registry] { return registry->read(db::bookDaoProvider); };
  s.available = platform::PlatformCaps::forPlatform().localTranscription;
  s.platform = ref.read(platform::vnPlatformProvider);
  return std::make_shared<transcription::RealTranscriptionService>(std::move(s));
}

// The transcription screens' tools over the engine, the model files, the
// speed test, the job queue and the library's restart actions.
std::shared_ptr<transcription::TranscriptionTools> realTranscriptionTools(Ref& ref) {
  services::Registry* registry = &ref.registry();
  transcription::RealToolsParts parts;
  parts.jobs = registry->notifier(transcription::transcribeJobsControllerProvider);
  parts.speedTest = ref.read(transcription::speedTestServiceProvider);
  parts.speedStatus = registry->notifier(transcription::speedTestStatusProvider);
  parts.revision = registry->notifier(transcription::benchmarkRevisionProvider);
  std::shared_ptr<whisper::ModelDownloadController> downloads = registry->notifier(whisper::modelDownloadControllerProvider);
  parts.downloads = downloads;
  parts.ensureInstalled = [downloads](whisper::EngineModel model) { return downloads->ensureInstalled(model); };
  parts.models = ref.read(whisper::modelManagerProvider);
  parts.books = [registry] { return registry->read(db::bookDaoProvider); };
  parts.modelsFolder = [] { return storage::AppPaths::models(); };
  parts.freeBytes = [](const QString& path) { return platform::freeDiskBytes(path); };
  parts.retranscribeBook = [registry](QString bookId) -> QCoro::Task<void> {
    auto restart = std::make_shared<desktoplibrary::BookRetranscriber>(desktoplibrary::realBookRetranscriber(*registry));
    QCoro::Task<void> restarting = restart->call(std::move(bookId));
    co_await std::move(restarting);
  };
  parts.retranscribeChapter = [registry](QString bookId, int chapterIndex) -> QCoro::Task<void> {
    auto restart =
        std::make_shared<desktoplibrary::ChapterRetranscriber>(desktoplibrary::realChapterRetranscriber(*registry));
    QCoro::Task<void> restarting = restart->call(std::move(bookId), chapterIndex);
    co_await std::move(restarting);
  };
  return std::make_shared<transcription::RealTranscriptionTools>(std::move(parts));
}

// A new, distinct token each time one of the watched settings changes.
settings::ChangeToken settingsToken(Ref& ref) {
  using prefs::AccessibilityProfile;
  ref.watch(prefs::accessibilityProfileProvider);
  for (auto profile : {AccessibilityProfile::readingComprehension, AccessibilityProfile::dyslexia,
                       AccessibilityProfile::vision}) {
    ref.watch(prefs::lyricsAppearanceProvider(profile));
    ref.watch(prefs::playbackSpeedProvider(profile));
  }
  ref.watch(prefs::darkModeProvider);
  ref.watch(prefs::lyricsDarkModeProvider);
  ref.watch(prefs::dyslexiaOverlayProvider);
  ref.watch(prefs::engineModelProvider);
  ref.watch(prefs::userProfileProvider);
  ref.watch(db::thresholdStreakProvider);
  return std::make_shared<const int>(0);
}

// The library over the books table; its one-path add goes through the
// import engine of the time of the call.
std::shared_ptr<repositories::LibraryRepository> realLibraryRepository(Ref& ref) {
  services::Registry* registry = &ref.registry();
  repositories::RealLibraryServices s;
  s.database = ref.watch(db::databaseProvider);
  s.prefs = ref.watch(prefs::sharedPrefsProvider);
  s.importEngine = [registry] { return importengine::onePathEngineOver(registry->read(importEngineProvider)); };
  s.deleteBook = [registry](QString bookId) -> QCoro::Task<void> {
    const library::DeleteBook remove = registry->read(library::deleteBookProvider);
    auto deleting = remove(std::move(bookId));
    co_await deleting;
  };
  s.booksFolder = [] { return storage::AppPaths::books(); };
  return std::make_shared<repositories::RealLibraryRepository>(std::move(s));
}

template <class T>
services::Override same(const services::Provider<T>& provider) {
  // A slot whose service the app does not have yet keeps its inert default
  // in the real set too, so the set names every slot in its order.
  return services::Override(provider.key(), provider.factory());
}

}  // namespace

OverrideList realDataOverrides(std::shared_ptr<prefs::PreferenceStore> store) {
  OverrideList overrides{
      prefs::sharedPrefsProvider.overrideWithValue(store),
      libraryRepositoryProvider.overrideWith(realLibraryRepository),
      audioingest::localAudioPickerProvider.overrideWith([](Ref&) -> std::shared_ptr<audioingest::LocalAudioPicker> {
        return std::make_shared<audioingest::DesktopLocalAudioPicker>([](bool allowMultiple) {
          return desktopplatform::pickAudioFiles(allowMultiple, audioingest::localAudioDialogFilter());
        });
      }),
      same(chapterAppenderProvider),
      bookmanage::chapterEditorProvider.overrideWith(
          [](Ref& ref) { return bookmanage::buildChapterEditor(ref.registry()); }),
      nowPlayingControllerProvider.overrideWith(
          [](Ref& ref) -> std::shared_ptr<repositories::NowPlayingController> {
            if (!audio::audioBackendRegistered()) return std::make_shared<NoPlaybackController>();
            auto controller = std::make_shared<repositories::RealNowPlayingController>(ref.registry());
            ref.onDispose([controller] { controller->dispose(); });
            return controller;
          }),
      settings::settingsRepositoryProvider.overrideWith([](Ref& ref) -> std::shared_ptr<settings::SettingsRepository> {
        services::Registry* registry = &ref.registry();
        return std::make_shared<settings::RealSettingsRepository>(
            *registry, [registry] { return registry->read(db::thresholdStreakProvider).value.value_or(0); },
            [](const settings::AppSettings& s) {
              whisper::DesktopEngine::configure(transcription::EngineCatalog::prefsFor(s.engineModel, s.useGpu));
            });
      }),
      desktopNotifierProvider.overrideWith([](Ref&) -> std::shared_ptr<notifications::DesktopNotifier> {
        return std::make_shared<notifications::FreedesktopNotifier>(QDBusConnection::sessionBus());
      }),
      same(notificationLogRepositoryProvider),
      mediaControlsPlatformProvider.overrideWith([](Ref& ref) {
        return mediacontrols::mediaControlsPlatformFor(ref.watch(platform::vnPlatformProvider),
                                                       ref.watch(hostMessengerProvider));
      }),
      keepawake::realExecutionStateSetterOverride(),
      keepawake::realPowerRequestApiOverride(),
      firewall::realWindowsFirewallOverride(),
      realTrayPlatformOverride(),
      realQuitActionOverride(),
      realAppQuitOverride(),
      runtimeHooksProvider.overrideWith(realRuntimeHooks),
      sync::desktopOwnershipProvider.overrideWith(
          [](Ref&) -> std::shared_ptr<sync::DesktopOwnership> { return std::make_shared<sync::NeverOwns>(); }),
      transcriptionServiceProvider.overrideWith(realTranscriptionService),
      transcription::transcriptionToolsProvider.overrideWith(realTranscriptionTools),
      transcription::speedTestSampleProvider.overrideWith(
          [](Ref&) -> transcription::SpeedSampleLoader { return [] { return transcription::loadSpeedSample(); }; }),
      same(insightsRepositoryProvider),
      same(storeEnvironmentProvider),
      same(phoneLinkProvider),
      same(placeStoreProvider),
      pcCatalogListsBookProvider.overrideWith([](Ref&, const QString&) { return false; }),
      settings::settingsSourceProvider.overrideWith(settingsToken),
      library::playerCompletionOverride(),
      transcription::postImportWorkOverride(),
      transcription::speedTestQueueOverride(),
  };
  // The import engine and its batch importer, after the library repository.
  OverrideList engine = importengine::realImportEngineOverrides();
  overrides.insert(overrides.begin() + 2, std::make_move_iterator(engine.begin()), std::make_move_iterator(engine.end()));
  // The library's own, in the place of the library environment.
  const auto storeEnvironment =
      std::find_if(overrides.begin(), overrides.end(),
                   [](const services::Override& o) { return o.key().id == storeEnvironmentProvider.key().id; });
  OverrideList library = desktoplibrary::realLibraryOverrides();
  overrides.insert(storeEnvironment, std::make_move_iterator(library.begin()), std::make_move_iterator(library.end()));
  return overrides;
}

QString folderGrantsFile() { return QDir(storage::appDocumentsRoot()).filePath(QStringLiteral("folder-grants.json")); }

QCoro::Task<OverrideList> folderAccessBootOverrides() {
  try {
    const QString file = folderGrantsFile();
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

OverrideList debugExtraOverrides() { return {}; }

std::shared_ptr<prefs::PreferenceStore> mockPreferences() {
  prefs::PrefMap copy = prefs::PreferenceStore::shared()->values();
  copy[QStringLiteral("profile_companion")] = settings::demoCompanion().encode();
  return prefs::PreferenceStore::inMemory(std::move(copy));
}

OverrideList mockDataOverrides(std::shared_ptr<prefs::PreferenceStore> store) {
  return {
      prefs::sharedPrefsProvider.overrideWithValue(store),
      // The demo library environment's in-memory database, so every screen
      // reads the same demo library.
      db::databaseProvider.overrideWith([](Ref& ref) -> std::shared_ptr<db::AppDatabase> {
        return ref.watch(desktoplibrary::libraryEnvironmentProvider)->database;
      }),
  };
}

QCoro::Task<void> openFolder(QString path) {
  // Every failure (no opener, a missing folder, an opener that fails) is ignored.
  co_await desktopplatform::openUrl(QUrl::fromLocalFile(QDir(path).absolutePath()));
}

}  // namespace vn::runtime

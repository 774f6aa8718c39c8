// The real service set in one ordered list, and the bindings only it makes.
#include "desktop/app/runtime/real_services.h"

#include "desktop/data/repositories/app_providers.h"
#include "desktop/app/keep_awake/keep_awake_providers.h"
#include "desktop/app/listening_recorder.h"
#include "desktop/app/host_messenger.h"
#include "desktop/app/media_controls/channel_media_controls.h"
#include "desktop/app/media_controls/media_controls_platform.h"
#include "desktop/app/runtime/close_providers.h"
#include "desktop/app/runtime/runtime_hooks.h"
#include "desktop/app/runtime/tray_providers.h"
#include "desktop/data/audiobookshelf/secure_token_store.h"
#include "desktop/data/insights/insights_providers.h"
#include "desktop/data/library/library_providers.h"
#include "desktop/data/library/real_retranscribers.h"
#include "desktop/data/real/real_library_repository.h"
#include "desktop/data/real/real_now_playing_controller.h"
#include "desktop/data/settings/app_settings.h"
#include "desktop/data/settings/real_settings_repository.h"
#include "desktop/data/store/store_environment.h"
#include "desktop/features/add/add_controller.h"
#include "desktop/features/book/manage/live_phone_job_check.h"
#include "desktop/services/add/add_overrides.h"
#include "desktop/services/add/import_engine/import_engine.h"
#include "desktop/services/add/import_engine/one_path_engine.h"
#include "desktop/services/book/book_overrides.h"
#include "desktop/services/book/manage/db_chapter_editor.h"
#include "desktop/services/bundle/bundle_busy_gate.h"
#include "desktop/services/bundle/bundle_journal.h"
#include "desktop/services/bundle/bundle_overrides.h"
#include "desktop/services/bundle/desktop_bundle_importer.h"
#include "desktop/services/bundle/desktop_bundle_recovery.h"
#include "desktop/features/library_page/wall/library_wall.h"
#include "desktop/features/notifications/notification_log_repository.h"
#include "desktop/features/notifications/notification_opener.h"
#include "desktop/app/runtime/host_access.h"
#include "desktop/services/phone/phone_engine_wiring.h"
#include "desktop/services/phone/phone_link_state.h"
#include "desktop/services/phone/phone_overrides.h"
#include "desktop/services/phone/place_sync.h"
#include "desktop/data/phone/link/phone_link_provider.h"
#include "desktop/features/quit/quit_prompt.h"
#include "desktop/features/transcription/engine_catalog.h"
#include "desktop/features/transcription/real_transcription_service.h"
#include "desktop/features/transcription/real_transcription_tools.h"
#include "desktop/features/transcription/transcription_providers.h"
#include "desktop/features/updates/update_controller.h"
#include "desktop/platform/audio_file_dialog.h"
#include "desktop/platform/firewall/linux_firewall.h"
#include "desktop/platform/firewall/windows_firewall_controller.h"
#include "desktop/platform/notifications/desktop_notifier.h"
#include "desktop/platform/power/logind_power_requests.h"
#include "desktop/state/read_along_visible.h"
#include "shared/core/audio/audio_player_providers.h"
#include "shared/core/audio_ingest/audio_ingest_providers.h"
#include "shared/core/audio_ingest/local_audio_picker.h"
#include "shared/core/db/analytics_providers.h"
#include "shared/core/db/daos/analytics_dao.h"
#include "shared/core/db/daos/book_dao.h"
#include "shared/core/db/daos/notification_log_dao.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/platform/free_disk_space.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/player/player_session_hooks.h"
#include "shared/core/player/player_session_providers.h"
#include "shared/core/prefs/preference_notifiers.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/library_sync/desktop_ownership.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/core/transcripts/transcript_progress.h"
#include "shared/core/platform/wakelock/screen_wake_lock.h"
#include "shared/core/whisper/engine/desktop_engine.h"
#include "shared/core/whisper/engine/speed_test_store.h"
#include "shared/core/whisper/lock/transcription_lock.h"
#include "shared/core/whisper/models/model_download_controller.h"
#include "shared/core/whisper/repair/transcript_file_repair.h"
#include "shared/features/analytics/session_clock.h"
#include "shared/features/analytics/session_tracker.h"
#include "shared/features/library/book_completion_service.h"
#include "shared/features/library/book_deletion_providers.h"
#include "shared/features/library/post_import_dispatch.h"
#include "shared/features/library_import/import_service.h"
#include "shared/features/transcription/run_provenance_stamper.h"
#include "shared/features/transcription/speed_sample.h"
#include "shared/features/transcription/speed_test_service.h"
#include "shared/features/transcription/transcribe_jobs_controller.h"
#include "shared/features/transcription/transcribe_jobs_providers.h"

#include <QDateTime>
#include <QPointer>

namespace vn::runtime {

using repositories::libraryRepositoryProvider;
using repositories::nowPlayingControllerProvider;
using app::RuntimeService;
using repositories::transcriptionServiceProvider;
using services::Ref;
using services::Registry;
using transcription::transcribeJobsControllerProvider;
using transcription::TranscribeJobsController;

namespace {

// ---- the library ----

// The library over the books table; its one-path add goes through the
// import engine of the time of the call.
std::shared_ptr<repositories::LibraryRepository> realLibraryRepository(Ref& ref) {
  Registry* registry = &ref.registry();
  repositories::RealLibraryServices s;
  s.database = ref.watch(db::databaseProvider);
  s.prefs = ref.watch(prefs::sharedPrefsProvider);
  s.importEngine = [registry] {
    return importengine::onePathEngineOver(registry->read(importengine::importEngineProvider));
  };
  s.deleteBook = [registry](QString bookId) -> QCoro::Task<void> {
    const library::DeleteBook remove = registry->read(library::deleteBookProvider);
    auto deleting = remove(std::move(bookId));
    co_await deleting;
  };
  s.paths = ref.read(storage::appPathsProvider);
  return std::make_shared<repositories::RealLibraryRepository>(std::move(s));
}

// A book being deleted first has its transcription job cancelled and stopped.
library::BookDeletionService::BookOperation cancelTranscriptionOnDelete(Ref& ref) {
  Registry* registry = &ref.registry();
  return [registry](QString bookId) -> QCoro::Task<void> {
    auto jobs = registry->notifier(transcribeJobsControllerProvider);
    auto cancelling = jobs->cancelAndWait(std::move(bookId));
    co_await std::move(cancelling);
  };
}

std::shared_ptr<audioingest::LocalAudioPicker> desktopAudioPicker(Ref&) {
  return std::make_shared<audioingest::DesktopLocalAudioPicker>([](bool allowMultiple) {
    return desktopplatform::pickAudioFiles(allowMultiple, audioingest::localAudioDialogFilter());
  });
}

QCoro::Task<void> rescanRemembered(Registry* registry, QString folder) {
  auto add = registry->notifier(add::addControllerProvider);
  QCoro::Task<std::vector<importindex::LibraryRoot>> reading = add->libraryFolders();
  const std::vector<importindex::LibraryRoot> roots = co_await std::move(reading);
  for (const importindex::LibraryRoot& root : roots) {
    if (root.path != folder) continue;
    QCoro::Task<void> rescanning = add->rescan(root);
    co_await std::move(rescanning);
    co_return;
  }
}

QCoro::Task<QStringList> rememberedFolders(Registry* registry) {
  auto add = registry->notifier(add::addControllerProvider);
  QCoro::Task<std::vector<importindex::LibraryRoot>> reading = add->libraryFolders();
  const std::vector<importindex::LibraryRoot> roots = co_await std::move(reading);
  QStringList paths;
  for (const importindex::LibraryRoot& root : roots) paths << root.path;
  co_return paths;
}

// The library header's Rescan over the add flow's remembered folders.
libraryscreen::LibraryFolderAccess addFlowFolders(Ref& ref) {
  Registry* registry = &ref.registry();
  libraryscreen::LibraryFolderAccess access;
  access.folders = [registry] { return rememberedFolders(registry); };
  access.rescan = [registry](const QString& folder) {
    diagnostics::runDetached(rescanRemembered(registry, folder));
  };
  return access;
}

// ---- playback and settings ----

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

std::shared_ptr<repositories::NowPlayingController> realNowPlayingController(Ref& ref) {
  if (!ref.read(audio::audioBackendProvider)) return std::make_shared<NoPlaybackController>();
  auto controller = std::make_shared<repositories::RealNowPlayingController>(ref.registry());
  ref.onDispose([controller] { controller->dispose(); });
  return controller;
}

// Saving the settings hands the model and device choice to the engine.
std::shared_ptr<settings::SettingsRepository> realSettingsRepository(Ref& ref) {
  Registry* registry = &ref.registry();
  return std::make_shared<settings::RealSettingsRepository>(
      *registry, [registry] { return registry->read(db::thresholdStreakProvider).value.value_or(0); },
      [registry](const settings::AppSettings& s) {
        registry->read(whisper::desktopEngineProvider)
            ->configure(transcription::EngineCatalog::prefsFor(s.engineModel, s.useGpu));
      });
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

// ---- the system around the window ----

std::shared_ptr<notifications::DesktopNotifier> platformNotifier(Ref& ref) {
  return notifications::desktopNotifierFor(ref.watch(platform::vnPlatformProvider));
}

std::shared_ptr<notifications::NotificationLogRepository> storedNotificationLog(Ref& ref) {
  return std::make_shared<notifications::SqlNotificationLogRepository>(
      std::make_shared<db::NotificationLogDao>(*ref.watch(db::databaseProvider)));
}

// A tapped toast shows the host's window, then gives it the focus.
std::function<void()> bringHostWindowForward(Ref& ref) {
  QPointer<desktopplatform::WindowManager> window = ref.watch(runtime::windowManagerProvider);
  return [window] {
    if (!window) return;
    window->show();
    window->focus();
  };
}

std::shared_ptr<mediacontrols::MediaControlsPlatform> platformMediaControls(Ref& ref) {
  return mediacontrols::mediaControlsPlatformFor(ref.watch(platform::vnPlatformProvider),
                                                 ref.watch(app::hostMessengerProvider));
}

// ---- the start-up recovery ----

// The boot recovery's hold on the transcription lock file.
class HeldLockFile : public HeldTranscriptionLock {
 public:
  explicit HeldLockFile(std::unique_ptr<whisperlock::TranscriptionLock> lock) : lock_(std::move(lock)) {}
  QCoro::Task<void> release() override { return lock_->release(); }

 private:
  std::unique_ptr<whisperlock::TranscriptionLock> lock_;
};

QCoro::Task<std::shared_ptr<HeldTranscriptionLock>> tryTranscriptionLock(QString documentsRoot) {
  QCoro::Task<std::unique_ptr<whisperlock::TranscriptionLock>> acquiring =
      whisperlock::TranscriptionLock::tryAcquire(std::move(documentsRoot));
  std::unique_ptr<whisperlock::TranscriptionLock> lock = co_await std::move(acquiring);
  if (!lock) co_return std::shared_ptr<HeldTranscriptionLock>();
  co_return std::make_shared<HeldLockFile>(std::move(lock));
}

QCoro::Task<void> openSpeedTestStore(Registry* registry, QString markerFile) {
  const std::shared_ptr<whisper::DesktopEngine> engine = registry->read(whisper::desktopEngineProvider);
  QCoro::Task<std::shared_ptr<whisper::SpeedTestStore>> opening =
      whisper::SpeedTestStore::open(registry->read(prefs::sharedPrefsProvider), markerFile);
  std::shared_ptr<whisper::SpeedTestStore> store = co_await std::move(opening);
  engine->attachSpeedTestStore(std::move(store));
  engine->forgetChoice();
}

// The books the queue will take up again: the saved pending and paused
// lists (the queue restores them only later in the recovery), and the jobs
// of a queue that already runs that are not done.
std::set<QString> booksWithUnfinishedJobs(Registry* registry) {
  const auto store = registry->read(prefs::sharedPrefsProvider);
  std::set<QString> books;
  for (const QString& id : TranscribeJobsController::readPendingBooks(store.get())) books.insert(id);
  for (const QString& id : TranscribeJobsController::readPausedBooks(store.get())) books.insert(id);
  if (registry->exists(transcribeJobsControllerProvider)) {
    const transcription::TranscribeJobsState state = registry->read(transcribeJobsControllerProvider);
    for (const transcription::JobState& job : state.jobs()) {
      if (!job.done) books.insert(job.bookId);
    }
  }
  return books;
}

QCoro::Task<std::vector<QString>> deletedBookIds(Registry* registry) {
  std::shared_ptr<db::BookDao> dao = registry->read(db::bookDaoProvider);
  QCoro::Task<std::vector<db::Book>> finding = dao->findDeletedBooks();
  const std::vector<db::Book> books = co_await std::move(finding);
  std::vector<QString> ids;
  for (const db::Book& book : books) ids.push_back(book.id);
  co_return ids;
}

QCoro::Task<int> reconcileFlags(Registry* registry) {
  std::shared_ptr<db::BookDao> dao = registry->read(db::bookDaoProvider);
  QCoro::Task<int> reconciling = transcripts::reconcileTranscriptFlags(
      *dao, transcripts::TranscriptSidecars::standard(registry->read(storage::appPathsProvider)));
  co_return co_await std::move(reconciling);
}

QCoro::Task<void> finishInterruptedDeletions(Registry* registry) {
  std::shared_ptr<library::BookDeletionService> deletion = registry->read(library::bookDeletionServiceProvider);
  QCoro::Task<void> cleaning = deletion->cleanupPendingTombstones();
  co_await std::move(cleaning);
}

QCoro::Task<void> resumeInterruptedImports(Registry* registry) {
  std::shared_ptr<libraryimport::ImportService> imports = registry->read(libraryimport::importServiceProvider);
  QCoro::Task<void> resuming = imports->resumePendingManagedImports();
  co_await std::move(resuming);
}

QCoro::Task<void> restoreQueue(Registry* registry) {
  auto jobs = registry->notifier(transcribeJobsControllerProvider);
  co_await jobs->restoreAtBoot();
}

// The pass over the bundle-import folder; committing journals are finished
// by the importer.
QCoro::Task<void> recoverBundleImports(Registry* registry) {
  bundle::DesktopBundleRecoveryServices services;
  services.dao = registry->read(db::bookDaoProvider);
  services.gate = registry->read(bundle::bundleBusyGateProvider);
  services.importRoot = [paths = registry->read(storage::appPathsProvider)] { return bundle::desktopBundleImportRoot(*paths); };
  services.booksFolder = [paths = registry->read(storage::appPathsProvider)] { return paths->books(); };
  services.nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
  if (std::shared_ptr<bundle::DesktopBundleImporter> importer = registry->read(bundle::desktopBundleImportProvider)) {
    services.commitFromJournal = [importer](bundle::DesktopBundleJournal journal) {
      return importer->commitFromJournal(std::move(journal));
    };
    services.tellUser = [importer](const bundle::DesktopImportOutcome& outcome) { importer->tell(outcome); };
  }
  bundle::DesktopBundleRecovery recovery(std::move(services));
  QCoro::Task<void> running = recovery.run();
  co_await std::move(running);
}

std::shared_ptr<BootRecoveryServices> realBootRecoveryServices(Ref& ref) {
  Registry* registry = &ref.registry();
  auto s = std::make_shared<BootRecoveryServices>();
  const std::shared_ptr<whisper::DesktopEngine> engine = ref.read(whisper::desktopEngineProvider);
  s->cardMayBeUsed = [engine] { return engine->cardMayBeUsed(); };
  s->detectGpu = [engine] { engine->detectGpu(); };
  s->hasSpeedTestStore = [engine] { return engine->speedTestStore() != nullptr; };
  s->openSpeedTestStore = [registry](QString markerFile) { return openSpeedTestStore(registry, std::move(markerFile)); };
  s->booksWithUnfinishedJobs = [registry] { return booksWithUnfinishedJobs(registry); };
  s->deletedBookIds = [registry] { return deletedBookIds(registry); };
  const std::shared_ptr<storage::AppPaths> paths = ref.read(storage::appPathsProvider);
  s->tryAcquireTranscriptionLock = [paths] { return tryTranscriptionLock(paths->appDocumentsRoot()); };
  s->repairTranscriptFiles = [paths](std::set<QString> deleted, std::set<QString> unfinished) {
    return whisperrepair::repairTranscriptFiles(paths, std::move(unfinished), std::move(deleted));
  };
  s->finishChapterEdits = [registry]() -> QCoro::Task<void> {
    QCoro::Task<int> finishing = bookmanage::finishInterruptedChapterEdits(
        registry->read(db::bookDaoProvider), bookmanage::ChapterSidecars::standard(registry->read(storage::appPathsProvider)));
    co_await std::move(finishing);
  };
  s->reconcileTranscriptFlags = [registry] { return reconcileFlags(registry); };
  s->cleanupPendingTombstones = [registry] { return finishInterruptedDeletions(registry); };
  s->resumePendingManagedImports = [registry] { return resumeInterruptedImports(registry); };
  s->forgetPersistedPending = [registry] {
    return TranscribeJobsController::forgetPersistedPending(registry->read(prefs::sharedPrefsProvider));
  };
  s->restoreAtBoot = [registry] { return restoreQueue(registry); };
  s->recoverPhoneJobs = [registry] { return registry->read(phonelink::phoneLinkProvider)->recoverPhoneJobs(); };
  s->recoverBundleImports = [registry] { return recoverBundleImports(registry); };
  return s;
}

// ---- listening ----

QCoro::Task<void> insertAppFocusSession(Registry* registry, qint64 openedAtMs, qint64 closedAtMs) {
  std::shared_ptr<db::AnalyticsDao> analytics = registry->read(db::analyticsDaoProvider);
  QCoro::Task<void> inserting = analytics->insertAppFocusSession(openedAtMs, closedAtMs);
  co_await std::move(inserting);
}

RuntimeService watchReadAlongVisible(Registry* registry, std::function<void(bool)> onChange) {
  auto context = std::make_shared<QObject>();
  onChange(registry->read(state::readAlongVisibleProvider));
  registry->watch(state::readAlongVisibleProvider, context.get(), [onChange](const bool& visible) {
    onChange(visible);
  });
  return context;
}

QCoro::Task<void> repairOrphanSessions(Registry* registry) {
  std::shared_ptr<db::AnalyticsDao> analytics = registry->read(db::analyticsDaoProvider);
  QCoro::Task<qint64> repairing =
      analytics::SessionTrackerNotifier::repairOrphans(*analytics, QDateTime::currentMSecsSinceEpoch());
  co_await std::move(repairing);
}

// Creates the recorder and keeps it watched for as long as the hold lives.
RuntimeService holdSessionTracker(Registry* registry) {
  auto context = std::make_shared<QObject>();
  registry->watch(analytics::sessionTrackerProvider, context.get(), [](const analytics::SessionState&) {});
  return context;
}

QCoro::Task<void> endOpenListeningSession(Registry* registry) {
  if (!registry->exists(analytics::sessionTrackerProvider)) co_return;
  auto tracker = registry->notifier(analytics::sessionTrackerProvider);
  QCoro::Task<void> ending = tracker->endOpenSession();
  co_await std::move(ending);
}

// The listening-session recorder: its orphan repair, start, lifecycle and
// the end of the open session at window close.
std::shared_ptr<app::ListeningServices> realListeningServices(Ref& ref) {
  Registry* registry = &ref.registry();
  auto s = std::make_shared<app::ListeningServices>();
  std::shared_ptr<analytics::SessionClock> clock = ref.read(analytics::sessionClockProvider);
  s->sessionClockMs = [clock] { return clock->nowMs(); };
  s->repairOrphans = [registry] { return repairOrphanSessions(registry); };
  s->startTracker = [registry] { return holdSessionTracker(registry); };
  s->onAppLifecycleChanged = [registry](int state) -> QCoro::Task<void> {
    if (registry->exists(analytics::sessionTrackerProvider)) {
      registry->notifier(analytics::sessionTrackerProvider)
          ->onAppLifecycleChanged(static_cast<lifecycle::AppLifecycleState>(state));
    }
    co_return;
  };
  s->endOpenSession = [registry] { return endOpenListeningSession(registry); };
  s->insertAppFocusSession = [registry](qint64 openedAtMs, qint64 closedAtMs) {
    return insertAppFocusSession(registry, openedAtMs, closedAtMs);
  };
  s->watchReadAlongVisible = [registry](std::function<void(bool)> onChange) {
    return watchReadAlongVisible(registry, std::move(onChange));
  };
  return s;
}

// ---- the close ----

// Only a session that exists has a place to save; reading it would make one.
QCoro::Task<void> flushPlayerSession(Registry* registry) {
  if (!registry->exists(player::playerSessionProvider)) co_return;
  auto session = registry->notifier(player::playerSessionProvider);
  co_await session->flushNow();
}

// A queue that never started has nothing to stop; reading it would start one.
QCoro::Task<void> stopTranscription(Registry* registry) {
  if (!registry->exists(transcribeJobsControllerProvider)) co_return;
  auto jobs = registry->notifier(transcribeJobsControllerProvider);
  co_await jobs->stopForShutdown();
}

// A link that never started has nothing to stop; reading it would make one.
QCoro::Task<void> stopPhoneLink(Registry* registry) {
  if (!registry->exists(phonelink::phoneLinkProvider)) co_return;
  std::shared_ptr<phonelink::PhoneLink> link = registry->read(phonelink::phoneLinkProvider);
  QCoro::Task<void> stopping = link->shutdown();
  co_await std::move(stopping);
}

std::shared_ptr<CloseServices> realCloseServices(Ref& ref) {
  Registry* registry = &ref.registry();
  auto s = std::make_shared<CloseServices>();
  s->setPhoneJobsQuitting = [registry] { registry->read(phone::phoneJobsQuitProvider)->setQuitting(); };
  s->flushPlayerSession = [registry] { return flushPlayerSession(registry); };
  s->stopTranscriptionForShutdown = [registry] { return stopTranscription(registry); };
  s->shutdownPhoneLink = [registry] { return stopPhoneLink(registry); };
  s->placeStoreLoaded = [registry] { return phone::loadedPlaceStore(*registry) != nullptr; };
  s->flushPlaceStore = [registry]() -> QCoro::Task<void> {
    if (auto store = phone::loadedPlaceStore(*registry)) co_await store->flush();
  };
  return s;
}

// ---- the phone link ----

// Phone uploads keep the computer awake.
void phoneUploadActivity(Registry& registry) { registry.read(keepawake::pcKeepAwakeRulesProvider)->uploadActivity(); }

// ---- transcription ----

RuntimeService stampDesktopRuns(Ref& ref) {
  auto stamper = ref.read(transcription::runProvenanceStamperProvider);
  auto jobs = ref.registry().notifier(transcribeJobsControllerProvider);
  return transcription::stampRunsOf(std::move(jobs), std::move(stamper));
}

// The desktop transcription service over the one job queue.
std::shared_ptr<repositories::TranscriptionService> realTranscriptionService(Ref& ref) {
  Registry* registry = &ref.registry();
  transcription::RealTranscriptionServices s;
  s.jobs = registry->notifier(transcribeJobsControllerProvider);
  s.downloads = registry->notifier(whisper::modelDownloadControllerProvider);
  s.books = [registry] { return registry->read(db::bookDaoProvider); };
  s.sidecars = transcripts::TranscriptSidecars::standard(ref.read(storage::appPathsProvider));
  s.available = platform::PlatformCaps::forPlatform().localTranscription;
  s.platform = ref.read(platform::vnPlatformProvider);
  return std::make_shared<transcription::RealTranscriptionService>(std::move(s));
}

// The transcription screens' tools over the engine, the model files, the
// speed test, the job queue and the library's restart actions.
std::shared_ptr<transcription::TranscriptionTools> realTranscriptionTools(Ref& ref) {
  Registry* registry = &ref.registry();
  transcription::RealToolsParts parts;
  parts.jobs = registry->notifier(transcribeJobsControllerProvider);
  parts.speedTest = ref.read(transcription::speedTestServiceProvider);
  parts.speedStatus = registry->notifier(transcription::speedTestStatusProvider);
  parts.revision = registry->notifier(transcription::benchmarkRevisionProvider);
  std::shared_ptr<whisper::ModelDownloadController> downloads = registry->notifier(whisper::modelDownloadControllerProvider);
  parts.downloads = downloads;
  parts.ensureInstalled = [downloads](whisper::EngineModel model) { return downloads->ensureInstalled(model); };
  parts.models = ref.read(whisper::modelManagerProvider);
  parts.engine = transcription::EngineReads::of(ref.read(whisper::desktopEngineProvider));
  parts.books = [registry] { return registry->read(db::bookDaoProvider); };
  parts.sidecars = transcripts::TranscriptSidecars::standard(ref.read(storage::appPathsProvider));
  parts.modelsFolder = [paths = ref.read(storage::appPathsProvider)] { return paths->models(); };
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

// The phone link's jobs as the keep-awake rule for finished phone work reads
// them, so the computer stays awake while a phone collects its results.
std::vector<keepawake::PhoneJobKeepAwakeView> phoneJobsKeepAwake(Ref& ref) {
  std::vector<keepawake::PhoneJobKeepAwakeView> views;
  for (const phonelink::PhoneJobView& job : ref.watch(phonescreen::phoneLinkStateProvider).jobs) {
    keepawake::PhoneJobKeepAwakeView view;
    view.ready = job.state == sync::WireJobState::ready;
    view.acked = job.acked;
    if (job.terminalAt) view.terminalAtMs = job.terminalAt->toMSecsSinceEpoch();
    views.push_back(view);
  }
  return views;
}

}  // namespace

std::vector<KeptInert> realKeptInert() {
  return {
      {&keepawake::executionStateSetterProvider,
       "this platform has no execution-state call; the logind inhibitor of the power requests holds off sleep"},
      {&windowManagerProvider, "the window's launch binds it to the host's window manager, after this set is made"},
  };
}

OverrideList realDataOverrides(std::shared_ptr<storage::AppPaths> paths, std::shared_ptr<prefs::PreferenceStore> store,
                               audio::AudioPlayerFactory audioBackend) {
  OverrideList overrides = {
      // The folders start-up chose, shared with what ran before the registry
      // (the log, the crash guard, the preference file).
      storage::appPathsProvider.overrideWithValue(std::move(paths)),
      // The preference store and the library.
      prefs::sharedPrefsProvider.overrideWithValue(store),
      libraryRepositoryProvider.overrideWith(realLibraryRepository),
      audioingest::localAudioPickerProvider.overrideWith(desktopAudioPicker),
      library::deletionCancelTranscriptionProvider.overrideWith(cancelTranscriptionOnDelete),
      // The insights figures follow the library.
      insights::insightsRepositoryProvider.overrideWith(insights::realInsightsRepository),
      // Playback and settings.
      audio::audioBackendProvider.overrideWithValue(std::move(audioBackend)),
      nowPlayingControllerProvider.overrideWith(realNowPlayingController),
      settings::settingsRepositoryProvider.overrideWith(realSettingsRepository),
      // The system around the window.
      notifications::desktopNotifierProvider.overrideWith(platformNotifier),
      notifications::notificationLogRepositoryProvider.overrideWith(storedNotificationLog),
      notifications::bringWindowForwardProvider.overrideWith(bringHostWindowForward),
      mediacontrols::mediaControlsPlatformProvider.overrideWith(platformMediaControls),
      keepawake::powerRequestApiProvider.overrideWith([](Ref&) { return power::logindPowerRequests(); }),
      keepawake::phoneKeepAwakeJobsProvider.overrideWith(phoneJobsKeepAwake),
      wakelock::screenWakeLockProvider.overrideWith(keepawake::pcScreenWakeLock),
      firewall::windowsFirewallProvider.overrideWith([](Ref&) { return firewall::realFirewall(); }),
      trayPlatformProvider.overrideWith(realTrayPlatform),
      quit::quitActionProvider.overrideWith(quitThroughClose),
      quitItemsOverride(),
      updates::appQuitProvider.overrideWith(quitThroughClose),
      // The runtime hooks and what the start-up recovery, the listening
      // recorder and the close run.
      runtimeHooksProvider.overrideWith(realRuntimeHooks),
      bootRecoveryServicesProvider.overrideWith(realBootRecoveryServices),
      app::listeningServicesProvider.overrideWith(realListeningServices),
      closeServicesProvider.overrideWith(realCloseServices),
      // Transcription.
      sync::desktopOwnershipProvider.overrideWith(
          [](Ref&) -> std::shared_ptr<sync::DesktopOwnership> { return std::make_shared<sync::NeverOwns>(); }),
      transcriptionServiceProvider.overrideWith(realTranscriptionService),
      transcription::transcriptionToolsProvider.overrideWith(realTranscriptionTools),
      transcription::speedTestSampleProvider.overrideWith(
          [](Ref&) -> transcription::SpeedSampleLoader { return [] { return transcription::loadSpeedSample(); }; }),
      transcription::speedTestQueueProvider.overrideWith(transcription::speedTestQueueOverJobs),
      library::postImportWorkProvider.overrideWith(transcription::postImportWorkOverQueue),
      runProvenanceHookProvider.overrideWith(stampDesktopRuns),
      // The library screens.
      desktoplibrary::libraryEnvironmentProvider.overrideWith(desktoplibrary::realLibraryEnvironment),
      libraryscreen::libraryFolderAccessProvider.overrideWith(addFlowFolders),
      player::playerSessionHooksProvider.overrideWith(library::playerCompletionHooks),
      // Listening places kept in step with the user's Audiobookshelf server.
      audiobookshelf::audiobookshelfTokenStoreProvider.overrideWith(desktopabs::realAudiobookshelfTokens),
      // The catalogue store: its sources, cache, downloader and queue.
      desktopstore::realStoreOverride(),
  };
  // The import pipeline and the book's chapters; the chapter edits and the
  // added chapters wait for a phone job on the book to end.
  for (services::Override& o : addservice::realOverrides()) overrides.push_back(std::move(o));
  for (services::Override& o : bookservice::realOverrides(
           [](Registry& registry) { return bookmanage::livePhoneJobCheck(registry); })) {
    overrides.push_back(std::move(o));
  }
  // Opening .varnolet files; the phone link, after the store.
  for (services::Override& o : bundle::realOverrides()) overrides.push_back(std::move(o));
  for (services::Override& o : phone::realOverrides(phoneUploadActivity)) overrides.push_back(std::move(o));
  // The settings follow the preferences they show.
  overrides.push_back(settings::settingsSourceProvider.overrideWith(settingsToken));
  return overrides;
}

}  // namespace vn::runtime

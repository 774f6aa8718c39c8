// Inert defaults of the service slots, and the stored folder grants.
#include "desktop/app/service_slots.h"

#include "shared/core/player/player_session_providers.h"

#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/core/whisper/engine/desktop_engine.h"
#include "shared/core/whisper/engine/speed_test_store.h"
#include "shared/core/whisper/lock/transcription_lock.h"
#include "shared/core/whisper/repair/transcript_file_repair.h"
#include "shared/features/library/book_deletion_providers.h"
#include "shared/features/library_import/import_service.h"
#include "shared/features/transcription/run_provenance_stamper.h"
#include "shared/features/transcription/transcribe_jobs_controller.h"
#include "shared/features/transcription/transcribe_jobs_providers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>


namespace vn::app {

using services::Provider;
using services::Ref;

namespace {

// The boot recovery's hold on the transcription lock file.
class HeldLockFile : public HeldTranscriptionLock {
 public:
  explicit HeldLockFile(std::unique_ptr<whisperlock::TranscriptionLock> lock) : lock_(std::move(lock)) {}
  QCoro::Task<void> release() override { return lock_->release(); }

 private:
  std::unique_ptr<whisperlock::TranscriptionLock> lock_;
};

// The library's two start-up steps, on the services of the moment they run.
QCoro::Task<void> finishInterruptedDeletions(services::Registry* registry) {
  std::shared_ptr<library::BookDeletionService> deletion = registry->read(library::bookDeletionServiceProvider);
  QCoro::Task<void> cleaning = deletion->cleanupPendingTombstones();
  co_await std::move(cleaning);
}

QCoro::Task<void> resumeInterruptedImports(services::Registry* registry) {
  std::shared_ptr<libraryimport::ImportService> imports = registry->read(libraryimport::importServiceProvider);
  QCoro::Task<void> resuming = imports->resumePendingManagedImports();
  co_await std::move(resuming);
}

Provider<RuntimeService> inert(const char* name) {
  return Provider<RuntimeService>(name, [](Ref&) { return RuntimeService(); });
}

}  // namespace

const Provider<RuntimeService> chapterAppenderProvider = inert("chapterAppenderProvider");
const Provider<std::shared_ptr<notifications::DesktopNotifier>> desktopNotifierProvider{
    "desktopNotifierProvider", [](Ref&) -> std::shared_ptr<notifications::DesktopNotifier> {
      return std::make_shared<notifications::SilentNotifier>();
    }};
const Provider<RuntimeService> notificationLogRepositoryProvider = inert("notificationLogRepositoryProvider");
const Provider<std::shared_ptr<mediacontrols::MediaControlsPlatform>> mediaControlsPlatformProvider{
    "mediaControlsPlatformProvider", [](Ref&) -> std::shared_ptr<mediacontrols::MediaControlsPlatform> {
      return std::make_shared<mediacontrols::NoopMediaControls>();
    }};
const Provider<QuitAction> quitActionProvider{
    "quitActionProvider", [](Ref&) -> QuitAction { return []() -> QCoro::Task<void> { co_return; }; }};
const Provider<QuitAction> appQuitProvider{
    "appQuitProvider", [](Ref&) -> QuitAction { return []() -> QCoro::Task<void> { co_return; }; }};
const Provider<RuntimeService> insightsRepositoryProvider = inert("insightsRepositoryProvider");
const Provider<RuntimeService> storeEnvironmentProvider = inert("storeEnvironmentProvider");
const Provider<RuntimeService> phoneLinkProvider = inert("phoneLinkProvider");
const Provider<RuntimeService> placeStoreProvider = inert("placeStoreProvider");
const services::ProviderFamily<bool, QString> pcCatalogListsBookProvider{
    "pcCatalogListsBookProvider", [](Ref&, const QString&) { return false; }};
const Provider<std::optional<QString>> storeDownloadFolderProvider{
    "storeDownloadFolderProvider", [](Ref&) { return std::optional<QString>(); }};

const Provider<RuntimeService> desktopEnginesProvider = inert("desktopEnginesProvider");
const Provider<RuntimeService> discoverLaunchHookProvider = inert("discoverLaunchHookProvider");
const Provider<RuntimeService> dayRolloverWatcherProvider = inert("dayRolloverWatcherProvider");
const Provider<RuntimeService> phoneLinkBootProvider = inert("phoneLinkBootProvider");
const Provider<RuntimeService> placeStamperProvider = inert("placeStamperProvider");
// Stamps each chapter a desktop run finishes, for the whole session.
const Provider<RuntimeService> runProvenanceHookProvider{"runProvenanceHookProvider", [](Ref& ref) -> RuntimeService {
  auto stamper = ref.read(transcription::runProvenanceStamperProvider);
  auto jobs = ref.registry().notifier(transcription::transcribeJobsControllerProvider);
  return transcription::stampRunsOf(std::move(jobs), std::move(stamper));
}};
const Provider<std::shared_ptr<DesktopNotifications>> desktopNotificationsProvider{
    "desktopNotificationsProvider", [](Ref&) { return std::make_shared<DesktopNotifications>(); }};
const Provider<std::shared_ptr<DesktopBundleImporter>> desktopBundleImportProvider{
    "desktopBundleImportProvider", [](Ref&) { return std::shared_ptr<DesktopBundleImporter>(); }};

const Provider<std::shared_ptr<storage::Latch>> transcriptionRestoredProvider{
    "transcriptionRestoredProvider", [](Ref&) { return std::make_shared<storage::Latch>(); }};

const Provider<std::shared_ptr<BootRecoveryServices>> bootRecoveryServicesProvider{
    "bootRecoveryServicesProvider", [](Ref& ref) {
      auto s = std::make_shared<BootRecoveryServices>();
      // The speed-test recovery: an early probe, and the one store of the process.
      s->cardMayBeUsed = [] { return whisper::DesktopEngine::cardMayBeUsed(); };
      s->detectGpu = [] { whisper::DesktopEngine::detectGpu(); };
      s->hasSpeedTestStore = [] { return whisper::DesktopEngine::speedTestStore() != nullptr; };
      services::Registry* registry = &ref.registry();
      s->openSpeedTestStore = [registry](QString markerFile) -> QCoro::Task<void> {
        auto store = co_await whisper::SpeedTestStore::open(registry->read(prefs::sharedPrefsProvider), markerFile);
        whisper::DesktopEngine::attachSpeedTestStore(std::move(store));
        whisper::DesktopEngine::forgetChoice();
      };
      // The transcript repair, under the transcription lock.
      s->tryAcquireTranscriptionLock = []() -> QCoro::Task<std::shared_ptr<HeldTranscriptionLock>> {
        QCoro::Task<std::unique_ptr<whisperlock::TranscriptionLock>> acquiring =
            whisperlock::TranscriptionLock::tryAcquire();
        std::unique_ptr<whisperlock::TranscriptionLock> lock = co_await std::move(acquiring);
        if (!lock) co_return std::shared_ptr<HeldTranscriptionLock>();
        co_return std::make_shared<HeldLockFile>(std::move(lock));
      };
      s->repairTranscriptFiles = [](std::set<QString> deleted, std::set<QString> unfinished) {
        return whisperrepair::repairTranscriptFiles(std::move(unfinished), std::move(deleted));
      };
      // The library: interrupted deletions and managed copies.
      s->cleanupPendingTombstones = [registry] { return finishInterruptedDeletions(registry); };
      s->resumePendingManagedImports = [registry] { return resumeInterruptedImports(registry); };
      // The transcription queue: its saved pending list, then its restore.
      s->forgetPersistedPending = [registry] {
        return transcription::TranscribeJobsController::forgetPersistedPending(
            registry->read(prefs::sharedPrefsProvider));
      };
      s->restoreAtBoot = [registry]() -> QCoro::Task<void> {
        auto jobs = registry->notifier(transcription::transcribeJobsControllerProvider);
        co_await jobs->restoreAtBoot();
      };
      return s;
    }};

const Provider<std::shared_ptr<ListeningServices>> listeningServicesProvider{
    "listeningServicesProvider", [](Ref&) {
      auto s = std::make_shared<ListeningServices>();
      s->sessionClockMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
      return s;
    }};

const services::ProviderFamily<RuntimeService, std::pair<QString, int>> chapterTranscriptProvider{
    "chapterTranscriptProvider", [](Ref&, const std::pair<QString, int>&) { return RuntimeService(); }};
const services::ProviderFamily<RuntimeService, QString> transcriptLinesProvider{
    "transcriptLinesProvider", [](Ref&, const QString&) { return RuntimeService(); }};

namespace {

// Only a session that exists has a place to save; reading it would make one.
QCoro::Task<void> flushPlayerSession(services::Registry* registry) {
  if (!registry->exists(player::playerSessionProvider)) co_return;
  auto session = registry->notifier(player::playerSessionProvider);
  co_await session->flushNow();
}

// A queue that never started has nothing to stop; reading it would start one.
QCoro::Task<void> stopTranscription(services::Registry* registry) {
  if (!registry->exists(transcription::transcribeJobsControllerProvider)) co_return;
  auto jobs = registry->notifier(transcription::transcribeJobsControllerProvider);
  co_await jobs->stopForShutdown();
}

}  // namespace

const Provider<std::shared_ptr<CloseServices>> closeServicesProvider{
    "closeServicesProvider", [](Ref& ref) {
      auto services = std::make_shared<CloseServices>();
      services::Registry* registry = &ref.registry();
      services->flushPlayerSession = [registry] { return flushPlayerSession(registry); };
      services->stopTranscriptionForShutdown = [registry] { return stopTranscription(registry); };
      return services;
    }};
const Provider<std::vector<tray::PhoneJobView>> phoneJobViewsProvider{
    "phoneJobViewsProvider", [](Ref&) { return std::vector<tray::PhoneJobView>{}; }};
const Provider<std::set<QString>> phoneUploadsProvider{"phoneUploadsProvider",
                                                       [](Ref&) { return std::set<QString>{}; }};
const Provider<StoreDownloadsState> storeDownloadsProvider{"storeDownloadsProvider",
                                                           [](Ref&) { return StoreDownloadsState{}; }};

}  // namespace vn::app

// Named slots for services the app does not have yet (transcription jobs,
// phone link, reminders, library screens and the like): each is a provider
// with an inert default, so the window, the runtime hooks and the boot
// recovery can name them. A slot gives way to the real service, with its own
// value type and its entry in realDataOverrides, once that service exists.
#pragma once

#include "desktop/app/media_controls/media_controls_bridge.h"
#include "desktop/app/media_controls/media_controls_platform.h"
#include "desktop/app/single_instance/single_instance_bridge.h"
#include "desktop/app/tray/run_status.h"
#include "desktop/data/repositories/library_models.h"
#include "desktop/platform/notifications/desktop_notifier.h"
#include "shared/core/services/registry.h"
#include "shared/core/storage/async_queue.h"
#include "shared/features/library_import/folder_grants.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace vn::app {

// A long-lived service the runtime hooks keep alive by watching it; the inert
// default holds nothing.
using RuntimeService = std::shared_ptr<void>;

// Awaits `fn()` when the slot is filled; an empty slot has nothing to do.
template <class Fn>
QCoro::Task<void> runIfSet(Fn fn) {
  if (fn) co_await fn();
}

// ---- folder grants (library management) ----
// The grants, their launch report and their sources are the library's
// (shared/features/library_import/folder_grants.h); following a moved folder
// is the library screens' (desktop/features/library/reach/folder_reach.h).

// ---- services replaced by the real set (inert defaults) ----

extern const services::Provider<RuntimeService> chapterAppenderProvider;   // none
// Shows nothing and answers false by default.
extern const services::Provider<std::shared_ptr<notifications::DesktopNotifier>> desktopNotifierProvider;
extern const services::Provider<RuntimeService> notificationLogRepositoryProvider;
// The system media controls; the inert ones by default.
extern const services::Provider<std::shared_ptr<mediacontrols::MediaControlsPlatform>> mediaControlsPlatformProvider;

// The quit prompt's Quit button and the updater end the application through this.
using QuitAction = std::function<QCoro::Task<void>()>;
extern const services::Provider<QuitAction> quitActionProvider;
// The updater's quit, once it has started the installer.
extern const services::Provider<QuitAction> appQuitProvider;

extern const services::Provider<RuntimeService> insightsRepositoryProvider;
extern const services::Provider<RuntimeService> storeEnvironmentProvider;
extern const services::Provider<RuntimeService> phoneLinkProvider;
extern const services::Provider<RuntimeService> placeStoreProvider;
extern const services::ProviderFamily<bool, QString> pcCatalogListsBookProvider;
// The catalogue download folder, or none.
extern const services::Provider<std::optional<QString>> storeDownloadFolderProvider;

// ---- the services the runtime hooks start, in their order ----
// Follows the now-playing controller in the system media controls.
extern const services::Provider<std::shared_ptr<mediacontrols::MediaControlsBridge>> mediaControlsProvider;
extern const services::Provider<RuntimeService> desktopEnginesProvider;
extern const services::Provider<RuntimeService> discoverLaunchHookProvider;
extern const services::Provider<RuntimeService> dayRolloverWatcherProvider;
extern const services::Provider<RuntimeService> phoneLinkBootProvider;
extern const services::Provider<RuntimeService> placeStamperProvider;
extern const services::Provider<RuntimeService> runProvenanceHookProvider;
// The notifications of finished imports; by default they show nothing.
// Neither operation fails towards the caller.
class DesktopNotifications {
 public:
  virtual ~DesktopNotifications() = default;
  virtual void importFinished(const repositories::Book& book) { (void)book; }
  virtual void importBatchFinished(int added, int needAttention) {
    (void)added;
    (void)needAttention;
  }
};
extern const services::Provider<std::shared_ptr<DesktopNotifications>> desktopNotificationsProvider;

// Opens one bundle file with its own one-at-a-time gate, progress and
// outcome; never fails towards the caller. None until bundles can be opened,
// and always with the demo library.
class DesktopBundleImporter {
 public:
  virtual ~DesktopBundleImporter() = default;
  virtual QCoro::Task<void> run(QString path) = 0;
};
extern const services::Provider<std::shared_ptr<DesktopBundleImporter>> desktopBundleImportProvider;

// The signal the phone link's job operations wait for: completed once the
// boot step "restore-transcription" has ended.
extern const services::Provider<std::shared_ptr<storage::Latch>> transcriptionRestoredProvider;

// ---- what the boot recovery and the listening recorder call ----

// A held transcription lock; release() ends the hold.
class HeldTranscriptionLock {
 public:
  virtual ~HeldTranscriptionLock() = default;
  virtual QCoro::Task<void> release() = 0;
};

using ChapterSet = std::set<int>;
using RestoredTranscripts = std::map<QString, ChapterSet>;

// The operations of other parts of the app that the ten recovery steps run.
// The speed-test recovery is the transcription engine's (bound by the
// provider); every other default does nothing and succeeds.
struct BootRecoveryServices {
  // Speed-test recovery (transcription engine).
  std::function<bool()> cardMayBeUsed = [] { return false; };
  std::function<void()> detectGpu = [] {};
  std::function<bool()> hasSpeedTestStore = [] { return true; };
  std::function<QCoro::Task<void>(QString candidateFile)> openSpeedTestStore;
  // Transcript repair.
  std::function<std::set<QString>()> booksWithUnfinishedJobs = [] { return std::set<QString>{}; };
  std::function<QCoro::Task<std::vector<QString>>()> deletedBookIds;
  std::function<QCoro::Task<std::shared_ptr<HeldTranscriptionLock>>()> tryAcquireTranscriptionLock;
  std::function<QCoro::Task<RestoredTranscripts>(std::set<QString> deleted, std::set<QString> unfinished)>
      repairTranscriptFiles;
  // The other steps.
  std::function<QCoro::Task<int>()> reconcileTranscriptFlags;
  std::function<QCoro::Task<void>()> cleanupPendingTombstones;
  std::function<QCoro::Task<void>()> resumePendingManagedImports;
  std::function<QCoro::Task<void>()> forgetPersistedPending;
  std::function<QCoro::Task<void>()> restoreAtBoot;
  std::function<QCoro::Task<void>()> recoverPhoneJobs;
  std::function<QCoro::Task<void>()> recoverBundleImports;
};
extern const services::Provider<std::shared_ptr<BootRecoveryServices>> bootRecoveryServicesProvider;

// The listening-session recorder and what it touches (analytics, reader).
struct ListeningServices {
  std::function<qint64()> sessionClockMs;
  std::function<QCoro::Task<void>()> repairOrphans;
  // Creates and keeps the session recorder; returns its hold (empty on none).
  std::function<RuntimeService()> startTracker;
  std::function<QCoro::Task<void>(int lifecycleState)> onAppLifecycleChanged;
  std::function<QCoro::Task<void>()> endOpenSession;
  std::function<QCoro::Task<void>(qint64 openedAtMs, qint64 closedAtMs)> insertAppFocusSession;
  // Calls back with the read-along view's visibility, now and on change;
  // returns the hold that ends the subscription.
  std::function<RuntimeService(std::function<void(bool visible)>)> watchReadAlongVisible;
};
extern const services::Provider<std::shared_ptr<ListeningServices>> listeningServicesProvider;

// Views of chapter transcripts that must read the files again after a repair.
extern const services::ProviderFamily<RuntimeService, std::pair<QString, int>> chapterTranscriptProvider;
extern const services::ProviderFamily<RuntimeService, QString> transcriptLinesProvider;

// ---- what the close steps and the run status read ----

// The operations of other parts of the app that the close steps run. The
// player session's save is the real one; each other default does nothing and
// succeeds.
struct CloseServices {
  // The phone jobs learn that the application is quitting.
  std::function<void()> setPhoneJobsQuitting = [] {};
  std::function<QCoro::Task<void>()> stopTranscriptionForShutdown;
  // The listening-place store: whether it has finished loading, and its flush.
  std::function<bool()> placeStoreLoaded = [] { return false; };
  std::function<QCoro::Task<void>()> flushPlaceStore;
  // The player session's immediate save of chapter and position (the audio
  // player is stopped after it).
  std::function<QCoro::Task<void>()> flushPlayerSession;
  std::function<QCoro::Task<void>()> shutdownPhoneLink;
};
extern const services::Provider<std::shared_ptr<CloseServices>> closeServicesProvider;

// The phone link's jobs in its order, and the ids of jobs that stored an
// upload chunk within the last 120 s. Empty until the phone link exists.
extern const services::Provider<std::vector<tray::PhoneJobView>> phoneJobViewsProvider;
extern const services::Provider<std::set<QString>> phoneUploadsProvider;

// The store's active downloads: how many, the lead download's title and the
// mean progress. None until the store exists.
struct StoreDownloadsState {
  int active = 0;
  std::optional<QString> leadTitle;
  double overallFraction = 0;
  bool operator==(const StoreDownloadsState&) const = default;
};
extern const services::Provider<StoreDownloadsState> storeDownloadsProvider;

}  // namespace vn::app

// Runtime hooks, the boot recovery steps and the providers only they read.
#include "desktop/app/runtime/runtime_hooks.h"
#include "shared/core/services/inert_defaults.h"
#include "desktop/app/runtime_service.h"
#include "desktop/features/library/reach/folder_reach.h"

#include "desktop/data/repositories/app_providers.h"
#include "desktop/state/frame_scheduler.h"
#include "desktop/app/host_bridges.h"
#include "desktop/app/listening_recorder.h"
#include "desktop/app/runtime/close_providers.h"
#include "desktop/app/runtime/tray_providers.h"
#include "desktop/app/keep_awake/keep_awake_providers.h"
#include "desktop/data/library/library_providers.h"
#include "desktop/data/settings/app_settings.h"
#include "desktop/data/store/store_environment.h"
#include "desktop/features/discover/discover_downloads.h"
#include "desktop/features/notifications/desktop_engines.h"
#include "desktop/features/playback/last_book_restore.h"
#include "desktop/services/add/import_engine/import_engine.h"
#include "desktop/data/phone/link/phone_link_provider.h"
#include "desktop/services/phone/phone_engine_wiring.h"
#include "desktop/services/phone/place_sync.h"
#include "shared/core/diagnostics/ignored_failure.h"
#include "shared/features/analytics/day_rollover.h"
#include "shared/core/db/database_provider.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/prefs/prefs_keys.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/app_paths_provider.h"
#include "shared/core/storage/data_folder_lock.h"
#include "shared/core/transcripts/changed/transcripts_changed.h"

#include <QDir>
#include <QTimer>

namespace vn::runtime {

using analytics::dayRolloverWatcherProvider;
using notifications::desktopEnginesProvider;
using discover::discoverLaunchHookProvider;
using state::frameSchedulerProvider;
using importengine::importEngineProvider;
using repositories::launchedAtProvider;
using app::listeningRecorderProvider;
using app::mediaControlsProvider;
using phonelink::phoneLinkBootProvider;
using phone::placeStamperProvider;
using libraryscreen::RebaseGrant;
using libraryscreen::rebaseGrantProvider;
using app::runIfSet;
using app::RuntimeService;
using phone::transcriptionRestoredProvider;
using diagnostics::AppLog;
using diagnostics::AppLogLevel;
using libraryimport::FolderAccessReport;
using libraryimport::folderAccessReportProvider;
using libraryimport::FolderGrantSources;
using libraryimport::folderGrantsProvider;
using libraryimport::MovedFolder;
using services::Ref;

// Starts the desktop's long-lived services by reading their providers in a set order, then, after
// the next frame, runs the boot recovery steps one at a time. realRuntimeHooks schedules that run
// and bootRecoveryProvider builds the step list. The steps reach the rest of the app through the
// function slots of BootRecoveryServices, which they look up in the registry as they start; the
// object made here has those slots empty. Order counts: prepare-resume-set may empty the saved
// pending list, so it comes before restore-transcription. A step reports failure by throwing, and
// the runner turns that into a log entry.
const services::Provider<std::shared_ptr<BootRecoveryServices>> bootRecoveryServicesProvider{
    "bootRecoveryServicesProvider", [](Ref&) { return std::make_shared<BootRecoveryServices>(); }};
VN_INERT_DEFAULT(bootRecoveryServicesProvider)

const services::Provider<RuntimeService> runtimeHooksProvider{"runtimeHooksProvider",
                                                              [](Ref&) { return RuntimeService(); }};
VN_INERT_DEFAULT(runtimeHooksProvider)

const services::Provider<RuntimeService> runProvenanceHookProvider{"runProvenanceHookProvider",
                                                                   [](Ref&) { return RuntimeService(); }};
VN_INERT_DEFAULT(runProvenanceHookProvider)

QCoro::Task<BootRecoveryReport> BootRecovery::run(std::function<bool()> keepGoing) {
  // The two lists feed only the closing breadcrumb; the returned report has no fields, so a caller
  // learns nothing of failures from it.
  QStringList ran;
  QStringList failed;
  for (const BootRecoveryStep& step : steps_) {
    // Asked between steps, so a step already under way is not cut short. Stopping here also skips
    // the breadcrumb, even for steps that have run. An empty function means carry on.
    if (keepGoing && !keepGoing()) co_return BootRecoveryReport{};
    try {
      co_await step.run();
      ran << step.name;
    } catch (...) {
      // The catch sits inside the loop, so a throw costs that one step and the next still starts.
      failed << step.name;
      AppLog::error(QStringLiteral("boot-recovery:") + step.name, std::current_exception());
    }
  }
  // With steps a, b and c where b throws, the line reads "boot recovery: ran=a,c failed=b".
  QString crumb = QStringLiteral("boot recovery: ran=") + ran.join(u',');
  if (!failed.isEmpty()) crumb += QStringLiteral(" failed=") + failed.join(u',');
  AppLog::breadcrumb(crumb);
  co_return BootRecoveryReport{};
}

namespace {

// Returns a shared pointer, so a step that keeps it in a local holds the slots alive across its
// awaits.
std::shared_ptr<BootRecoveryServices> servicesOf(services::Registry& registry) {
  return registry.read(bootRecoveryServicesProvider);
}

}  // namespace

// Migrates the grants, follows the folders that moved, then sweeps. The order matters: a failed
// migration is held until the moved folders have been followed, and is then rethrown ahead of the
// sweep, so the sweep never runs after a migration that threw.
QCoro::Task<void> folderAccessStep(services::Registry& registry) {
  const QDateTime launchedAt = registry.read(launchedAtProvider);
  auto grants = registry.read(folderGrantsProvider);
  // This copy has to live for the whole step: its functions may be coroutine lambdas, which read
  // their captures from the function object while they run.
  const FolderGrantSources sources = registry.read(folderGrantSourcesProvider);
  std::exception_ptr migrationFailure;
  try {
    co_await grants->migrate(sources);
  } catch (...) {
    migrationFailure = std::current_exception();
  }
  const FolderAccessReport report = registry.read(folderAccessReportProvider);
  const RebaseGrant rebase = registry.read(rebaseGrantProvider);
  for (const MovedFolder& moved : report.moved) {
    try {
      // Each folder has its own try, so one that cannot be followed is logged, the rest are still
      // tried and the step does not fail for it.
      co_await rebase(moved.grant, moved.nowAt);
    } catch (...) {
      AppLog::error(QStringLiteral("folder access: follow a moved folder"), std::current_exception());
    }
  }
  if (migrationFailure) std::rethrow_exception(migrationFailure);
  co_await grants->sweep(sources, launchedAt);
}

// Does nothing unless the platform is a desktop that can transcribe locally. The card probe and
// the opening of the store are independent; either can be skipped without the other.
QCoro::Task<void> recoverSpeedTest(services::Registry& registry) {
  const auto& caps = platform::PlatformCaps::forPlatform();
  if (!caps.desktop || !caps.localTranscription) co_return;
  auto svc = servicesOf(registry);
  if (svc->cardMayBeUsed && svc->cardMayBeUsed() && svc->detectGpu) svc->detectGpu();
  // An unbound slot counts as "a store is there", so nothing is opened. Only a bound slot that
  // answers false leads to opening one from the candidate file in the documents root.
  const bool hasStore = !svc->hasSpeedTestStore || svc->hasSpeedTestStore();
  if (!hasStore && svc->openSpeedTestStore) {
    const QString root = registry.read(storage::appPathsProvider)->appDocumentsRoot();
    co_await svc->openSpeedTestStore(QDir(root).filePath(QStringLiteral("speed_test_candidate.json")));
  }
}

// Settles unfinished chapter edits and repairs transcript files while holding the transcription
// lock. The lock is released whether or not the work throws, and the failure is passed on to the
// runner afterwards.
QCoro::Task<void> repairTranscriptFilesStep(services::Registry& registry, std::chrono::milliseconds warnAfter) {
  auto svc = servicesOf(registry);
  const std::set<QString> unfinished = svc->booksWithUnfinishedJobs ? svc->booksWithUnfinishedJobs() : std::set<QString>{};
  std::set<QString> deleted;
  // If the deleted ids cannot be read, only the error's type name is logged and the repair goes on
  // with an empty set.
  if (svc->deletedBookIds) {
    try {
      for (const QString& id : co_await svc->deletedBookIds()) deleted.insert(id);
    } catch (...) {
      AppLog::error(QStringLiteral("boot-recovery:repair-transcript-files"), diagnostics::AppLog::errorTypeName(std::current_exception()));
    }
  }
  std::shared_ptr<HeldTranscriptionLock> lock;
  // Two cases look alike but differ: with no slot bound, the repair runs without a lock; with a
  // slot that yields null, another transcription has it and the step ends early. That early end is
  // not a throw, so the step is listed under ran.
  if (svc->tryAcquireTranscriptionLock) {
    lock = co_await svc->tryAcquireTranscriptionLock();
    if (!lock) {
      AppLog::event(QStringLiteral("boot-recovery"),
                    QStringLiteral("repair-transcript-files: a transcription holds the lock; the next launch repairs"),
                    AppLogLevel::info);
      co_return;
    }
  }
  // The timer only reports; it cancels nothing. It can fire while an await below has handed
  // control back to the event loop, and with the default of ten seconds the text says 10000 ms.
  QTimer warning;
  warning.setSingleShot(true);
  QObject::connect(&warning, &QTimer::timeout, [warnAfter] {
    AppLog::event(QStringLiteral("boot-recovery"),
                  QStringLiteral("repair-transcript-files still running after %1 ms; the later steps wait")
                      .arg(warnAfter.count()),
                  AppLogLevel::warning);
  });
  warning.start(warnAfter);
  // C++ does not allow co_await inside a catch handler, so the exception is kept here until the
  // lock has been released.
  std::exception_ptr failure;
  try {
    // An edit's journal owns its book's files: it is settled first, so the
    // repair then sees them where the chapters are.
    co_await runIfSet(svc->finishChapterEdits);
    if (svc->repairTranscriptFiles) {
      const RestoredTranscripts restored = co_await svc->repairTranscriptFiles(deleted, unfinished);
      // A result of book b1 with chapters 2 and 5 gives one notice for b1 carrying both chapters.
      for (const auto& [bookId, chapters] : restored) transcripts::chapterTranscriptsChanged(registry, bookId, chapters);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  warning.stop();
  if (lock) co_await lock->release();
  if (failure) std::rethrow_exception(failure);
}

// Runs its work once per preference store: a missing flag reads as false, and once the flag is set
// later launches leave the saved pending list alone.
QCoro::Task<void> prepareResumeSet(services::Registry& registry) {
  auto store = registry.read(prefs::sharedPrefsProvider);
  if (store->getBool(prefs::keys::kDesktopResumeSetPrepared).value_or(false)) co_return;
  auto svc = servicesOf(registry);
  try {
    co_await runIfSet(svc->forgetPersistedPending);
  } catch (...) {
    // Emptying the saved pending list is best effort.
    diagnostics::ignoreFailure("runtime.forgetPending");
  }
  // Written after the attempt, even a failed one, so a failure is not retried. If the process dies
  // before this line, the next launch tries again.
  co_await store->setBool(prefs::keys::kDesktopResumeSetPrepared, true);
}

// Loads the settings, restores the queue, then opens the signal that phone requests wait on.
QCoro::Task<void> restoreTranscriptionStep(services::Registry& registry) {
  auto restored = registry.read(transcriptionRestoredProvider);
  auto svc = servicesOf(registry);
  try {
    // Loading the settings hands the saved model and device choices to the
    // engine, so jobs resumed now run with them rather than the defaults.
    registry.read(settings::settingsRepositoryProvider)->load();
  } catch (...) {
    // A failed load is only logged; the restore still goes ahead and the step can still count as
    // ran.
    AppLog::error(QStringLiteral("boot-recovery:settings"), std::current_exception());
  }
  std::exception_ptr failure;
  try {
    co_await runIfSet(svc->restoreAtBoot);
  } catch (...) {
    // Held rather than thrown at once, because leaving here would skip opening the signal.
    failure = std::current_exception();
  }
  // Phone requests wait on this signal; it completes whatever the outcome.
  restored->open();
  if (failure) std::rethrow_exception(failure);
}

// The steps keep a plain pointer to the registry, so it must outlive the run; the keepGoing check
// guards the start of each step.
BootRecovery realBootRecovery(services::Registry& registry) {
  services::Registry* r = &registry;
  auto call = [r](auto member) {
    // The captures live in this closure, not in the coroutine's frame. The closure stays in the
    // step list, which the running BootRecovery owns, so it is still there when the coroutine
    // resumes.
    return [r, member]() -> QCoro::Task<void> {
      auto svc = servicesOf(*r);
      co_await runIfSet((*svc).*member);
    };
  };
  return BootRecovery({
      {QStringLiteral("folder-access"), [r] { return folderAccessStep(*r); }},
      {QStringLiteral("speed-test-recover"), [r] { return recoverSpeedTest(*r); }},
      {QStringLiteral("repair-transcript-files"), [r] { return repairTranscriptFilesStep(*r); }},
      {QStringLiteral("reconcile-transcript-flags"),
       [r]() -> QCoro::Task<void> {
         // Written out instead of using the helper because this slot yields an int, which is
         // dropped here.
         auto svc = servicesOf(*r);
         if (svc->reconcileTranscriptFlags) co_await svc->reconcileTranscriptFlags();
       }},
      {QStringLiteral("finish-interrupted-deletions"), call(&BootRecoveryServices::cleanupPendingTombstones)},
      {QStringLiteral("resume-interrupted-imports"), call(&BootRecoveryServices::resumePendingManagedImports)},
      {QStringLiteral("prepare-resume-set"), [r] { return prepareResumeSet(*r); }},
      {QStringLiteral("restore-transcription"), [r] { return restoreTranscriptionStep(*r); }},
      {QStringLiteral("phone-jobs-recover"), call(&BootRecoveryServices::recoverPhoneJobs)},
      {QStringLiteral("bundle-import"), call(&BootRecoveryServices::recoverBundleImports)},
  });
}

// Shared ownership lets the detached run keep the step list alive by itself.
const services::Provider<std::shared_ptr<BootRecovery>> bootRecoveryProvider{
    "bootRecoveryProvider",
    [](services::Ref& ref) { return std::make_shared<BootRecovery>(realBootRecovery(ref.registry())); }};

// Any platform other than macOS takes the session-end bridge. Only the chosen branch is watched,
// so this provider does not build the other hook.
const services::Provider<RuntimeService> osQuitHookProvider{
    "osQuitHookProvider", [](Ref& ref) {
      if (ref.watch(platform::vnPlatformProvider) != platform::VnPlatform::macos) {
        return RuntimeService(ref.watch(sessionEndBridgeProvider));
      }
      return RuntimeService(ref.watch(macQuitHookProvider));
    }};

namespace {

// One fixed statement; nothing from outside enters it.
constexpr char kInPlaceAudioQuery[] =
    "SELECT DISTINCT locator FROM audio_sources WHERE source_kind = 'desktop_path'";

// The registry comes in as a parameter, so the pointer is stored in the coroutine's frame and does
// not depend on the lambda that made the call.
QCoro::Task<QStringList> inPlaceAudioPaths(services::Registry* registry) {
  auto database = registry->read(db::databaseProvider);
  const auto rows = co_await database->customSelect(QString::fromLatin1(kInPlaceAudioQuery));
  QStringList paths;
  for (const auto& row : rows) {
    const db::SqlValue value = row.value(QStringLiteral("locator"));
    // A locator that is not text, such as a NULL, is skipped.
    if (const QString* text = std::get_if<QString>(&value)) paths << *text;
  }
  co_return paths;
}

// Throws when the roots cannot be known, since an empty list would look the same as a library that
// has no roots.
QCoro::Task<QStringList> libraryRootsOf(services::Registry* registry) {
  auto engine = registry->read(importEngineProvider);
  if (!engine) throw std::runtime_error("folder grants: no import engine for the roots");
  QStringList paths;
  bool unreadable = false;
  try {
    QCoro::Task<std::vector<importindex::LibraryRoot>> loading = engine->roots();
    const std::vector<importindex::LibraryRoot> roots = co_await std::move(loading);
    for (const importindex::LibraryRoot& root : roots) paths << root.path;
    // Asked after the load, because the load can return without throwing and the index still be
    // unreadable. Both cases end in the same error below.
    unreadable = engine->rootsUnreadable();
  } catch (...) {
    unreadable = true;
  }
  if (unreadable) throw std::runtime_error("folder grants: the import index cannot be read");
  co_return paths;
}

}  // namespace

// The first three sources are functions that look things up when called, so they see the library
// as it is then. The books folder is a value fixed when this provider is built.
const services::Provider<FolderGrantSources> folderGrantSourcesProvider{
    "folderGrantSourcesProvider", [](Ref& ref) {
      services::Registry* registry = &ref.registry();
      FolderGrantSources sources;
      sources.audioFiles = [registry] { return inPlaceAudioPaths(registry); };
      sources.libraryRoots = [registry] { return libraryRootsOf(registry); };
      sources.downloadFolder = [registry]() -> QCoro::Task<std::optional<QString>> {
        co_return registry->read(desktopstore::storeDownloadFolderProvider);
      };
      sources.booksFolder = ref.read(storage::appPathsProvider)->rememberedBooksFolder();
      return sources;
    }};

// Returns the build's own flag as the service handle. The frame callback and the detached run
// share that flag, and clearing it on disposal is what stops them from using the registry.
RuntimeService realRuntimeHooks(services::Ref& ref) {
  ref.watch(listeningRecorderProvider);
  ref.watch(mediaControlsProvider);
  ref.watch(desktopEnginesProvider);
  ref.watch(desktoplibrary::libraryHooksProvider);
  ref.watch(playback::lastBookRestoreProvider);
  ref.watch(discoverLaunchHookProvider);
  ref.read(dayRolloverWatcherProvider);
  ref.watch(trayServiceProvider);
  ref.watch(menuBarPlayerProvider);
  ref.watch(windowCloseHookProvider);
  ref.watch(osQuitHookProvider);
  ref.watch(phoneLinkBootProvider);
  ref.watch(placeStamperProvider);
  ref.watch(runProvenanceHookProvider);
  ref.watch(keepawake::pcKeepAwakeHookProvider);

  // This build is current until the hooks are disposed or rebuilt.
  auto current = std::make_shared<bool>(true);
  ref.onDispose([current] { *current = false; });
  services::Registry* registry = &ref.registry();
  ref.read(frameSchedulerProvider)->afterNextFrame([current, registry] {
    // Disposal can come before the frame does. The check must stay ahead of every use of the
    // registry pointer.
    if (!*current) return;
    if (storage::dataFolderHold() == storage::DataFolderHold::heldElsewhere) {
      // Another live process runs on this data folder: its imports and
      // journals are work in progress, not a crashed run's leftovers.
      AppLog::breadcrumb(QStringLiteral("boot recovery: skipped, another Varnolet holds this data folder"));
      return;
    }
    auto recovery = registry->read(bootRecoveryProvider);
    // Steps read the registry when they start: none starts once this build
    // of the hooks (and so the registry) is gone.
    diagnostics::runDetached([](std::shared_ptr<BootRecovery> r, std::shared_ptr<bool> current) -> QCoro::Task<void> {
      // The check and the run are named before the await: GCC 12 destroys the
      // temporaries of a co_await expression twice, and the check's copy of
      // `current` would give up a claim it never took.
      std::function<bool()> keepGoing = [current] { return *current; };
      QCoro::Task<BootRecoveryReport> run = r->run(std::move(keepGoing));
      co_await std::move(run);
    }(recovery, current));
  });
  return current;
}

}  // namespace vn::runtime

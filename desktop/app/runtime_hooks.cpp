// Runtime hooks, the boot recovery steps and the listening recorder.
#include "desktop/app/runtime_hooks.h"

#include "desktop/app/app_providers.h"
#include "desktop/app/close_providers.h"
#include "desktop/app/tray_providers.h"
#include "desktop/app/keep_awake/keep_awake_providers.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/error_hooks.h"
#include "shared/core/platform/platform_caps.h"
#include "shared/core/prefs/prefs_keys.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "shared/core/storage/app_paths.h"

#include <QDir>
#include <QTimer>



namespace vn::app {

using diagnostics::AppLog;
using diagnostics::AppLogLevel;

// Starts the desktop's long-lived services and defers the slower repair work until a frame has
// been drawn. realRuntimeHooks builds the services in order and queues one callback with the
// FrameScheduler, and that callback runs the BootRecovery steps one after another. Steps look up
// their services in the registry when they run, and what a step throws is logged by
// BootRecovery::run. ListeningRecorder has a start sequence of its own, which repairs old
// sessions, starts the tracker and opens a latch.
void FrameScheduler::afterNextFrame(std::function<void()> callback) {
  pending_.push_back(std::move(callback));
  if (!drivenByView_) QTimer::singleShot(0, this, &FrameScheduler::frameDrawn);
}

void FrameScheduler::frameDrawn() {
  // The list is moved out before the loop, so a callback that queues another one adds it for the
  // next frame and does not disturb the iteration. Without a view, two queued callbacks start two
  // timers: the first timer runs both and the second finds an empty list.
  auto callbacks = std::move(pending_);
  pending_.clear();
  for (auto& callback : callbacks) callback();
}

const services::Provider<std::shared_ptr<FrameScheduler>> frameSchedulerProvider{
    "frameSchedulerProvider", [](services::Ref&) { return std::make_shared<FrameScheduler>(); }};

// A name joins `ran` only after its step has completed. Steps a, b and c with b throwing give
// "boot recovery: ran=a,c failed=b". The loop reads steps_ across suspensions, so the object must
// outlive the task.
QCoro::Task<BootRecoveryReport> BootRecovery::run() {
  QStringList ran;
  QStringList failed;
  for (const BootRecoveryStep& step : steps_) {
    try {
      co_await step.run();
      ran << step.name;
    } catch (...) {
      failed << step.name;
      AppLog::error(QStringLiteral("boot-recovery:") + step.name, std::current_exception());
    }
  }
  QString crumb = QStringLiteral("boot recovery: ran=") + ran.join(u',');
  if (!failed.isEmpty()) crumb += QStringLiteral(" failed=") + failed.join(u',');
  AppLog::breadcrumb(crumb);
  co_return BootRecoveryReport{};
}

namespace {


std::shared_ptr<BootRecoveryServices> servicesOf(services::Registry& registry) {
  return registry.read(bootRecoveryServicesProvider);
}

// Awaits `fn()` when the slot is filled; an empty slot has nothing to do.
template <class Fn>
QCoro::Task<void> runIfSet(Fn fn) {
  // `fn` is taken by value, so the callable stays in the coroutine frame until its task has ended.
  if (fn) co_await fn();
}

}  // namespace

// Migrates the folder grants, follows moved folders, then sweeps. A failed rebase is logged for
// that folder alone and the loop goes on.
QCoro::Task<void> folderAccessStep(services::Registry& registry) {
  const QDateTime launchedAt = registry.read(launchedAtProvider);
  auto grants = registry.read(folderGrantsProvider);
  const FolderGrantSources sources = registry.read(folderGrantSourcesProvider);
  std::exception_ptr migrationFailure;
  try {
    co_await grants->migrate(sources);
  } catch (...) {
    // Kept instead of thrown at once, so that moved folders are still followed after a failed
    // migration.
    migrationFailure = std::current_exception();
  }
  const FolderAccessReport report = registry.read(folderAccessReportProvider);
  const RebaseGrant rebase = registry.read(rebaseGrantProvider);
  for (const auto& [grant, newPath] : report.moved) {
    try {
      co_await rebase(grant, newPath);
    } catch (...) {
      AppLog::error(QStringLiteral("folder access: follow a moved folder"), std::current_exception());
    }
  }
  // Rethrowing before the sweep means that grants are swept only after a migration that succeeded;
  // the step then counts as failed.
  if (migrationFailure) std::rethrow_exception(migrationFailure);
  co_await grants->sweep(sources, launchedAt);
}

QCoro::Task<void> recoverSpeedTest(services::Registry& registry) {
  const auto& caps = platform::PlatformCaps::forPlatform();
  if (!caps.desktop || !caps.localTranscription) co_return;
  auto svc = servicesOf(registry);
  if (svc->cardMayBeUsed()) svc->detectGpu();
  // Opens the store only when none is open yet, so running the step again does not replace an open
  // one.
  if (!svc->hasSpeedTestStore() && svc->openSpeedTestStore) {
    co_await svc->openSpeedTestStore(QDir(storage::appDocumentsRoot()).filePath(QStringLiteral("speed_test_candidate.json")));
  }
}

// Repairs transcript files under the transcription lock, then refreshes the views of the chapters
// it restored. The repair is told which books are deleted and which have unfinished jobs.
QCoro::Task<void> repairTranscriptFilesStep(services::Registry& registry, std::chrono::milliseconds warnAfter) {
  auto svc = servicesOf(registry);
  const std::set<QString> unfinished = svc->booksWithUnfinishedJobs();
  std::set<QString> deleted;
  if (svc->deletedBookIds) {
    try {
      for (const QString& id : co_await svc->deletedBookIds()) deleted.insert(id);
    } catch (...) {
      // After this failure the repair goes on with an empty set of deleted books.
      AppLog::error(QStringLiteral("boot-recovery:repair-transcript-files"), diagnostics::AppLog::errorTypeName(std::current_exception()));
    }
  }
  std::shared_ptr<HeldTranscriptionLock> lock;
  if (svc->tryAcquireTranscriptionLock) {
    lock = co_await svc->tryAcquireTranscriptionLock();
    // A null lock from a filled slot means somebody else holds it, and the step ends normally, so
    // it is reported under ran. An unset slot also leaves `lock` null, but then the repair runs
    // without one.
    if (!lock) {
      AppLog::event(QStringLiteral("boot-recovery"),
                    QStringLiteral("repair-transcript-files: a transcription holds the lock; the next launch repairs"),
                    AppLogLevel::info);
      co_return;
    }
  }
  // The timer only reports a slow repair and does not interrupt it. With the default of 10 seconds
  // the message says 10000 ms. It can fire only while the repair is suspended and the event loop
  // turns.
  QTimer warning;
  warning.setSingleShot(true);
  QObject::connect(&warning, &QTimer::timeout, [warnAfter] {
    AppLog::event(QStringLiteral("boot-recovery"),
                  QStringLiteral("repair-transcript-files still running after %1 ms; the later steps wait")
                      .arg(warnAfter.count()),
                  AppLogLevel::warning);
  });
  warning.start(warnAfter);
  std::exception_ptr failure;
  try {
    if (svc->repairTranscriptFiles) {
      const RestoredTranscripts restored = co_await svc->repairTranscriptFiles(deleted, unfinished);
      for (const auto& [bookId, chapters] : restored) refreshChapterTranscripts(registry, bookId, chapters);
    }
  } catch (...) {
    // C++ forbids co_await inside a catch handler, so the failure is carried past the awaited lock
    // release and rethrown afterwards.
    failure = std::current_exception();
  }
  warning.stop();
  if (lock) co_await lock->release();
  if (failure) std::rethrow_exception(failure);
}

// Empties the saved pending list once per preference store; the stored flag makes later starts
// return early.
QCoro::Task<void> prepareResumeSet(services::Registry& registry) {
  auto store = registry.read(prefs::sharedPrefsProvider);
  if (store->getBool(prefs::keys::kDesktopResumeSetPrepared).value_or(false)) co_return;
  auto svc = servicesOf(registry);
  try {
    co_await runIfSet(svc->forgetPersistedPending);
  } catch (...) {
    // Emptying the saved pending list is best effort.
  }
  // Set even when the emptying failed, so later starts do not try again.
  co_await store->setBool(prefs::keys::kDesktopResumeSetPrepared, true);
}

QCoro::Task<void> restoreTranscriptionStep(services::Registry& registry) {
  auto restored = registry.read(transcriptionRestoredProvider);
  auto svc = servicesOf(registry);
  std::exception_ptr failure;
  try {
    co_await runIfSet(svc->restoreAtBoot);
  } catch (...) {
    failure = std::current_exception();
  }
  // Phone requests wait on this signal; it completes whatever the outcome.
  restored->open();
  // Thrown only after the signal is open, so the step is listed as failed while the waiting
  // requests go on.
  if (failure) std::rethrow_exception(failure);
}

// The steps keep a plain pointer to the registry, which must outlive the returned object.
BootRecovery realBootRecovery(services::Registry& registry) {
  services::Registry* r = &registry;
  auto call = [r](auto member) {
    // This lambda is itself a coroutine, and its captures live in the closure, not in the
    // coroutine frame. They stay valid because steps_ holds the closure while run() awaits it. An
    // unset member makes a step that does nothing and still counts as ran.
    return [r, member]() -> QCoro::Task<void> {
      auto svc = servicesOf(*r);
      co_await runIfSet((*svc).*member);
    };
  };
  // The order matters: prepare-resume-set, for one, may empty the saved pending list and so comes
  // before restore-transcription.
  return BootRecovery({
      {QStringLiteral("folder-access"), [r] { return folderAccessStep(*r); }},
      {QStringLiteral("speed-test-recover"), [r] { return recoverSpeedTest(*r); }},
      {QStringLiteral("repair-transcript-files"), [r] { return repairTranscriptFilesStep(*r); }},
      {QStringLiteral("reconcile-transcript-flags"),
       [r]() -> QCoro::Task<void> {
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

const services::Provider<std::shared_ptr<BootRecovery>> bootRecoveryProvider{
    "bootRecoveryProvider",
    [](services::Ref& ref) { return std::make_shared<BootRecovery>(realBootRecovery(ref.registry())); }};

ListeningRecorder::ListeningRecorder(std::shared_ptr<ListeningServices> services)
    : services_(std::move(services)), booted_(std::make_shared<storage::Latch>()) {
  // Taken before the orphan repair starts, so the focus session also covers the time the repair
  // needs.
  openedAtMs_ = services_->sessionClockMs ? services_->sessionClockMs() : QDateTime::currentMSecsSinceEpoch();
  boot(QPointer<ListeningRecorder>(this), services_, booted_);
}

ListeningRecorder::~ListeningRecorder() {
  // The QPointer in boot() is cleared only in the QObject destructor, which runs after this body;
  // the flag covers the time between. The holds are released in the reverse order of start().
  disposed_ = true;
  readAlongHold_.reset();
  trackerHold_.reset();
}

// Static and fed with shared pointers, so it can finish after the recorder is gone.
QCoro::Task<void> ListeningRecorder::boot(QPointer<ListeningRecorder> self, std::shared_ptr<ListeningServices> services,
                                          std::shared_ptr<storage::Latch> done) {
  try {
    co_await runIfSet(services->repairOrphans);
  } catch (...) {
    AppLog::error(QStringLiteral("session-orphans"), std::current_exception());
  }
  // Checked after the await, because the recorder may have been destroyed or the window closed
  // meanwhile. The latch opens in every case, so waiters on booted() do not hang.
  if (self && !self->disposed_ && !self->closing_) self->start();
  done->open();
}

void ListeningRecorder::start() {
  try {
    if (services_->startTracker) trackerHold_ = services_->startTracker();
    // started() tests this pointer, so a tracker that returns nothing needs a placeholder to count
    // as started.
    if (!trackerHold_) trackerHold_ = std::make_shared<int>(0);  // started, with nothing to hold
  } catch (...) {
    trackerHold_.reset();
    AppLog::error(QStringLiteral("session-recorder-start"), std::current_exception());
    return;
  }
  if (!services_->watchReadAlongVisible) return;
  auto svc = services_;
  readAlongHold_ = services_->watchReadAlongVisible([svc](bool visible) {
    if (!svc->setPlayerModeLyrics) return;
    const auto current = svc->playerModeIsLyrics ? svc->playerModeIsLyrics() : std::nullopt;
    // An unknown mode is an empty optional, which differs from both true and false, so the mode is
    // then set.
    if (current != visible) svc->setPlayerModeLyrics(visible);
  });
}

QCoro::Task<void> ListeningRecorder::booted() {
  // The local copy keeps the latch alive if the recorder is destroyed during the wait.
  auto latch = booted_;
  co_await latch->wait();
}

void ListeningRecorder::onLifecycle(int lifecycleState) {
  if (!started() || !services_->onAppLifecycleChanged) return;
  // The services and the state are passed as parameters because they are copied into the coroutine
  // frame; captures would die with the temporary lambda.
  diagnostics::runDetached([](std::shared_ptr<ListeningServices> svc, int state) -> QCoro::Task<void> {
    try {
      co_await svc->onAppLifecycleChanged(state);
    } catch (...) {
      AppLog::error(QStringLiteral("session-recorder-lifecycle"), std::current_exception());
    }
  }(services_, lifecycleState));
}

QCoro::Task<void> ListeningRecorder::onWindowClose() {
  // Set before the first await, so a boot still repairing orphans does not start the tracker
  // afterwards. Everything needed after a suspension is copied to locals.
  closing_ = true;
  auto svc = services_;
  const qint64 openedAt = openedAtMs_;
  if (started()) {
    try {
      co_await runIfSet(svc->endOpenSession);
    } catch (...) {
      AppLog::error(QStringLiteral("session-recorder-quit"), std::current_exception());
    }
  }
  // The focus session is written even when the tracker never started or ending its session failed.
  try {
    const qint64 now = svc->sessionClockMs ? svc->sessionClockMs() : QDateTime::currentMSecsSinceEpoch();
    if (svc->insertAppFocusSession) co_await svc->insertAppFocusSession(openedAt, now);
  } catch (...) {
    AppLog::error(QStringLiteral("app-focus-session"), std::current_exception());
  }
}

const services::Provider<std::shared_ptr<ListeningRecorder>> listeningRecorderProvider{
    "listeningRecorderProvider",
    [](services::Ref& ref) { return std::make_shared<ListeningRecorder>(ref.watch(listeningServicesProvider)); }};

RuntimeService realRuntimeHooks(services::Ref& ref) {
  ref.watch(listeningRecorderProvider);
  ref.watch(mediaControlsProvider);
  ref.watch(desktopEnginesProvider);
  ref.watch(libraryHooksProvider);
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
    // If the hooks were disposed before the frame came, the recovery is not started. The flag does
    // not stop one already running.
    if (!*current) return;
    auto recovery = registry->read(bootRecoveryProvider);
    // The shared pointer parameter keeps the BootRecovery, and with it the steps, alive until
    // run() has ended.
    diagnostics::runDetached([](std::shared_ptr<BootRecovery> r) -> QCoro::Task<void> {
      co_await r->run();
    }(recovery));
  });
  return current;
}

void refreshChapterTranscripts(services::Registry& registry, const QString& bookId, const ChapterSet& chapters,
                               const std::optional<std::weak_ptr<const void>>& caller) {
  if (caller && caller->expired()) return;
  auto caches = registry.read(transcriptCachesProvider);
  for (int chapter : chapters) {
    // The words are forgotten before the provider is invalidated, so a rebuild does not meet the
    // old entry. Book "b1" and chapter 3 give the key "b1:3".
    if (caches->forgetWordsRead) caches->forgetWordsRead(bookId + u':' + QString::number(chapter));
    registry.invalidate(chapterTranscriptProvider({bookId, chapter}));
  }
  // The providers for the whole book are invalidated once, even when `chapters` is empty.
  registry.invalidate(transcriptLinesProvider(bookId));
  registry.invalidate(transcriptCompletionProvider(bookId));
}

}  // namespace vn::app

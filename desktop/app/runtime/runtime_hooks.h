// The runtime hooks that start every long-lived service of the desktop in a
// fixed order, the ten boot recovery steps that run after the first frame,
// and the providers only they read.
#pragma once

#include "desktop/app/runtime_service.h"
#include "shared/features/library_import/folder_grants.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace vn::runtime {

// A held transcription lock; release() ends the hold.
class HeldTranscriptionLock {
 public:
  virtual ~HeldTranscriptionLock() = default;
  virtual QCoro::Task<void> release() = 0;
};

using ChapterSet = std::set<int>;
using RestoredTranscripts = std::map<QString, ChapterSet>;

// The operations of other parts of the app that the ten recovery steps run.
// Each is empty by default, and an empty one does nothing and succeeds (no
// card to probe, a store already there, no unfinished job); the real set
// binds those whose service exists.
struct BootRecoveryServices {
  // Speed-test recovery (transcription engine).
  std::function<bool()> cardMayBeUsed;
  std::function<void()> detectGpu;
  std::function<bool()> hasSpeedTestStore;
  std::function<QCoro::Task<void>(QString candidateFile)> openSpeedTestStore;
  // Transcript repair.
  std::function<std::set<QString>()> booksWithUnfinishedJobs;
  std::function<QCoro::Task<std::vector<QString>>()> deletedBookIds;
  std::function<QCoro::Task<std::shared_ptr<HeldTranscriptionLock>>()> tryAcquireTranscriptionLock;
  std::function<QCoro::Task<RestoredTranscripts>(std::set<QString> deleted, std::set<QString> unfinished)>
      repairTranscriptFiles;
  // Chapter edits cut short, finished first in the repair step.
  std::function<QCoro::Task<void>()> finishChapterEdits;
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

// Stamps each chapter a desktop run finishes, for the whole session; nothing
// by default.
extern const services::Provider<app::RuntimeService> runProvenanceHookProvider;

struct BootRecoveryStep {
  QString name;
  std::function<QCoro::Task<void>()> run;
};
struct BootRecoveryReport {};

class BootRecovery {
 public:
  explicit BootRecovery(std::vector<BootRecoveryStep> steps) : steps_(std::move(steps)) {}
  // Runs the steps one after another; a failing step is logged as
  // "boot-recovery:<name>" and the others still run. Ends with the breadcrumb
  // "boot recovery: ran=..." (" failed=..." when any failed). Never fails.
  // When `keepGoing` is given and says no before a step, the steps left are
  // not started (the services they would use are gone).
  QCoro::Task<BootRecoveryReport> run(std::function<bool()> keepGoing = {});
  const std::vector<BootRecoveryStep>& steps() const { return steps_; }

 private:
  std::vector<BootRecoveryStep> steps_;
};

// The ten steps of a real start, reading the registry when they run.
BootRecovery realBootRecovery(services::Registry& registry);
extern const services::Provider<std::shared_ptr<BootRecovery>> bootRecoveryProvider;

// The session-end bridge on Windows, the quit hook on macOS.
extern const services::Provider<app::RuntimeService> osQuitHookProvider;

// What the folder-grant maintenance asks about the library: the kept-in-place
// audio paths, the import index's roots, the store's download folder and the
// books folder.
extern const services::Provider<libraryimport::FolderGrantSources> folderGrantSourcesProvider;

// The step bodies with logic of their own.
QCoro::Task<void> folderAccessStep(services::Registry& registry);
QCoro::Task<void> recoverSpeedTest(services::Registry& registry);
QCoro::Task<void> repairTranscriptFilesStep(services::Registry& registry,
                                            std::chrono::milliseconds warnAfter = std::chrono::seconds(10));
QCoro::Task<void> prepareResumeSet(services::Registry& registry);
QCoro::Task<void> restoreTranscriptionStep(services::Registry& registry);

// Starts the long-lived services; the demo set starts nothing.
extern const services::Provider<app::RuntimeService> runtimeHooksProvider;

// The real runtime hooks: watches the fourteen services in order, then asks
// for the boot recovery after the next frame (when this build is still the
// current one).
app::RuntimeService realRuntimeHooks(services::Ref& ref);

}  // namespace vn::runtime

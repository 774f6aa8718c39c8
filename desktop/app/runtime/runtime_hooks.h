// The runtime hooks that start every long-lived service of the desktop in a
// fixed order, the ten boot recovery steps that run after the first frame,
// and the providers only they read.
#pragma once

#include "desktop/app/service_slots.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <vector>

namespace vn::runtime {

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

// The real runtime hooks: watches the fourteen services in order, then asks
// for the boot recovery after the next frame (when this build is still the
// current one).
app::RuntimeService realRuntimeHooks(services::Ref& ref);

// Makes every cached view of a book's chapter transcripts read the files
// again; does nothing when `caller` (the calling provider's lifetime token) has
// expired.
void refreshChapterTranscripts(services::Registry& registry, const QString& bookId, const app::ChapterSet& chapters,
                               const std::optional<std::weak_ptr<const void>>& caller = std::nullopt);

}  // namespace vn::runtime

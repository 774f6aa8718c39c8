// The runtime hooks that start every long-lived service of the desktop in a
// fixed order, the ten boot recovery steps that run after the first frame,
// and the listening recorder.
#pragma once

#include "desktop/app/service_slots.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <vector>

namespace vn::app {

// Runs callbacks once the frame being built has been drawn. The root view
// reports drawn frames; without a view a callback runs on the next turn of
// the event loop.
class FrameScheduler : public QObject {
  Q_OBJECT
 public:
  void afterNextFrame(std::function<void()> callback);
  // Called by the root view after it painted.
  void frameDrawn();
  // True once a view reports its frames here.
  void setDrivenByView(bool driven) { drivenByView_ = driven; }

 private:
  std::vector<std::function<void()>> pending_;
  bool drivenByView_ = false;
};
extern const services::Provider<std::shared_ptr<FrameScheduler>> frameSchedulerProvider;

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
  QCoro::Task<BootRecoveryReport> run();
  const std::vector<BootRecoveryStep>& steps() const { return steps_; }

 private:
  std::vector<BootRecoveryStep> steps_;
};

// The ten steps of a real start, reading the registry when they run.
BootRecovery realBootRecovery(services::Registry& registry);
extern const services::Provider<std::shared_ptr<BootRecovery>> bootRecoveryProvider;

// The step bodies with logic of their own.
QCoro::Task<void> folderAccessStep(services::Registry& registry);
QCoro::Task<void> recoverSpeedTest(services::Registry& registry);
QCoro::Task<void> repairTranscriptFilesStep(services::Registry& registry,
                                            std::chrono::milliseconds warnAfter = std::chrono::seconds(10));
QCoro::Task<void> prepareResumeSet(services::Registry& registry);
QCoro::Task<void> restoreTranscriptionStep(services::Registry& registry);

// Starts the listening-session recorder after repairing sessions a crash left
// open, keeps the player's view mode in step with the read-along view, passes
// lifecycle changes on and ends the open session at window close. Never
// throws out of its entry points.
class ListeningRecorder : public QObject {
  Q_OBJECT
 public:
  explicit ListeningRecorder(std::shared_ptr<ListeningServices> services);
  ~ListeningRecorder() override;
  void onLifecycle(int lifecycleState);
  QCoro::Task<void> onWindowClose();
  bool started() const { return static_cast<bool>(trackerHold_); }
  // Completes when the start sequence has ended (started or not).
  QCoro::Task<void> booted();

 private:
  static QCoro::Task<void> boot(QPointer<ListeningRecorder> self, std::shared_ptr<ListeningServices> services,
                                std::shared_ptr<storage::Latch> done);
  void start();

  std::shared_ptr<ListeningServices> services_;
  qint64 openedAtMs_ = 0;
  RuntimeService trackerHold_;
  RuntimeService readAlongHold_;
  bool disposed_ = false;
  bool closing_ = false;
  std::shared_ptr<storage::Latch> booted_;
};
extern const services::Provider<std::shared_ptr<ListeningRecorder>> listeningRecorderProvider;

// The real runtime hooks: watches the fourteen services in order, then asks
// for the boot recovery after the next frame (when this build is still the
// current one).
RuntimeService realRuntimeHooks(services::Ref& ref);

// Makes every cached view of a book's chapter transcripts read the files
// again; does nothing when `caller` (the calling provider's lifetime token) has
// expired.
void refreshChapterTranscripts(services::Registry& registry, const QString& bookId, const ChapterSet& chapters,
                               const std::optional<std::weak_ptr<const void>>& caller = std::nullopt);

}  // namespace vn::app

// BackgroundProgressController: the registry of running background jobs
// (ids "transcribe:", "model:", "ebook:") for a platform progress display.
// It picks the primary job, pushes at most every 500 ms without losing the
// last update of a burst, and stops the display 1.5 s after the last job.
// Main thread only.
#pragma once

#include "shared/core/background/background_action.h"
#include "shared/core/background/bg_job.h"
#include "shared/core/util/clock/clock.h"

#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace vn::background {

// The platform's side: show the primary job with the count of the others, and
// stop showing anything.
class BackgroundProgressDisplay {
 public:
  virtual ~BackgroundProgressDisplay() = default;
  virtual void show(const BgJob& primary, int otherJobs) = 0;
  virtual void stop() = 0;
};

// The desktop has no background-progress display: both hooks do nothing.
std::shared_ptr<BackgroundProgressDisplay> desktopBackgroundProgressDisplay();

class BackgroundProgressController {
 public:
  static constexpr std::chrono::milliseconds kPushInterval{500};
  static constexpr std::chrono::milliseconds kStopDelay{1500};
  static constexpr std::chrono::milliseconds kFailedShown{8000};

  // `appTitle` names a failed job that was never upserted.
  BackgroundProgressController(std::shared_ptr<clock::Clock> clock,
                               std::shared_ptr<BackgroundProgressDisplay> display,
                               std::function<QString()> appTitle);
  ~BackgroundProgressController();

  // Adds the job or replaces the job of that id (which keeps its place).
  void upsert(const QString& id, BgKind kind, BgCallback cancelAction, const QString& route,
              const QString& title, BgJobExtras extras = {});
  // Shows the job as failed for 8 s, then removes it unless it was updated in
  // the meantime (a retry that upserted it again keeps it).
  void fail(const QString& id, BgCallback retry = {});
  void remove(const QString& id);

  std::vector<BackgroundAction> takePendingActionsWhere(
      const std::function<bool(const BackgroundAction&)>& test);
  BackgroundActionInbox& inbox() { return inbox_; }

  // The jobs by id, in insertion order.
  const std::vector<std::pair<QString, BgJob>>& jobs() const { return jobs_; }
  const BgJob* job(const QString& id) const;

 private:
  BgJob* findJob(const QString& id);
  void store(const QString& id, BgJob job);
  void push(bool forced);
  void scheduleStop();

  std::shared_ptr<clock::Clock> clock_;
  std::shared_ptr<BackgroundProgressDisplay> display_;
  std::function<QString()> appTitle_;
  std::vector<std::pair<QString, BgJob>> jobs_;
  qint64 sequence_ = 0;
  qint64 lastPushMs_ = 0;
  std::unique_ptr<clock::ClockTimer> pushTimer_;
  std::unique_ptr<clock::ClockTimer> stopTimer_;
  std::map<quint64, std::unique_ptr<clock::ClockTimer>> failTimers_;
  quint64 nextFailTimer_ = 0;
  BackgroundActionInbox inbox_;
};

}  // namespace vn::background

// The background job registry, its rate-limited pushes and delayed stop.
#include "shared/core/background/background_progress_controller.h"

#include <algorithm>

namespace vn::background {
namespace {

// Keeps the background jobs in a list and shows the one touched last on a display, with a count of
// the others. upsert and fail stamp their job with a rising sequence number, and push shows the
// highest. Updates that come too soon after the last push wait for pushTimer_, while failures and
// removals that leave other jobs go out at once. When the last job goes, the display is stopped
// only after a delay.
class NoDisplay final : public BackgroundProgressDisplay {
 public:
  void show(const BgJob&, int) override {}
  void stop() override {}
};

}  // namespace

std::shared_ptr<BackgroundProgressDisplay> desktopBackgroundProgressDisplay() {
  return std::make_shared<NoDisplay>();
}

BackgroundProgressController::BackgroundProgressController(
    std::shared_ptr<clock::Clock> clock, std::shared_ptr<BackgroundProgressDisplay> display,
    std::function<QString()> appTitle)
    : clock_(std::move(clock)),
      display_(std::move(display)),
      appTitle_(std::move(appTitle)),
      pushTimer_(clock_->createTimer()),
      stopTimer_(clock_->createTimer()) {}

BackgroundProgressController::~BackgroundProgressController() = default;

const BgJob* BackgroundProgressController::job(const QString& id) const {
  auto it = std::find_if(jobs_.begin(), jobs_.end(), [&](const auto& e) { return e.first == id; });
  return it == jobs_.end() ? nullptr : &it->second;
}

BgJob* BackgroundProgressController::findJob(const QString& id) {
  return const_cast<BgJob*>(std::as_const(*this).job(id));
}

// Replaces a known job in place, so an id occurs at most once in the list.
void BackgroundProgressController::store(const QString& id, BgJob job) {
  if (BgJob* existing = findJob(id)) {
    *existing = std::move(job);
  } else {
    jobs_.emplace_back(id, std::move(job));
  }
}

void BackgroundProgressController::upsert(const QString& id, BgKind kind, BgCallback cancelAction,
                                          const QString& route, const QString& title,
                                          BgJobExtras extras) {
  BgJob job{kind,
            title,
            std::move(extras.coverPath),
            route,
            std::move(cancelAction),
            std::move(extras.onRetry),
            std::move(extras.onTimeout),
            ++sequence_};
  store(id, std::move(job));
  // A job is present again, so a stop still waiting from an emptied list is called off.
  stopTimer_->stop();
  inbox_.take(id);
  push(false);
}

void BackgroundProgressController::fail(const QString& id, BgCallback retry) {
  BgJob failed;
  if (const BgJob* current = job(id)) {
    failed = *current;
    if (retry) failed.onRetry = std::move(retry);
  } else {
    failed.kind = BgKind::download;
    failed.title = appTitle_();
    failed.route = QStringLiteral("/home");
    failed.onRetry = std::move(retry);
  }
  failed.sequence = ++sequence_;
  // Marks this very failure: if it got 7 and a later upsert gives the job 8, the timer finds a
  // different number and leaves the job alone.
  const qint64 failedSequence = failed.sequence;
  store(id, std::move(failed));
  push(true);

  const quint64 token = nextFailTimer_++;
  auto& timer = failTimers_[token];
  timer = clock_->createTimer();
  timer->start(kFailedShown, [this, id, failedSequence, token] {
    // Moved out first: the map entry owns the timer that is calling us.
    auto self = std::move(failTimers_[token]);
    failTimers_.erase(token);
    const BgJob* current = job(id);
    if (current && current->sequence == failedSequence) remove(id);
  });
}

void BackgroundProgressController::remove(const QString& id) {
  auto it = std::find_if(jobs_.begin(), jobs_.end(), [&](const auto& e) { return e.first == id; });
  if (it == jobs_.end()) return;
  jobs_.erase(it);
  if (jobs_.empty()) {
    scheduleStop();
  } else {
    push(true);
  }
}

std::vector<BackgroundAction> BackgroundProgressController::takePendingActionsWhere(
    const std::function<bool(const BackgroundAction&)>& test) {
  return inbox_.takeWhere(test);
}

void BackgroundProgressController::push(bool forced) {
  const qint64 now = clock_->nowMs();
  if (!forced && now - lastPushMs_ < kPushInterval.count()) {
    // Restarting the timer can't hold updates back for long, since a call made after the interval
    // has passed pushes directly. The delayed push reads the jobs when it fires and so shows their
    // latest state.
    pushTimer_->start(kPushInterval, [this] { push(true); });
    return;
  }
  lastPushMs_ = now;
  pushTimer_->stop();
  if (jobs_.empty()) return;
  auto primary = std::max_element(jobs_.begin(), jobs_.end(), [](const auto& a, const auto& b) {
    return a.second.sequence < b.second.sequence;
  });
  display_->show(primary->second, static_cast<int>(jobs_.size()) - 1);
}

void BackgroundProgressController::scheduleStop() {
  stopTimer_->start(kStopDelay, [this] {
    // Checked again because fail can add a job during the delay without stopping this timer.
    if (jobs_.empty()) display_->stop();
  });
}

}  // namespace vn::background

// The keep-awake rules and their timers.
#include "desktop/app/keep_awake/pc_keep_awake_rules.h"

#include <algorithm>

namespace vn::keepawake {

// Each rule fills or empties its own slot through take and drop, so ending one leaves the others'
// holds alone. The timers come from clock_, which is therefore initialised before them.
PcKeepAwakeRules::PcKeepAwakeRules(std::shared_ptr<PcKeepAwake> keepAwake,
                                   std::shared_ptr<clock::Clock> clock)
    : keepAwake_(std::move(keepAwake)),
      clock_(std::move(clock)),
      uploadTimer_(clock_->createTimer()),
      phoneTimer_(clock_->createTimer()) {}

PcKeepAwakeRules::~PcKeepAwakeRules() = default;

// PcKeepAwake keeps holds in a list of its own, so resetting the slot alone would not give the
// hold up; release comes first.
void PcKeepAwakeRules::drop(HoldPtr& slot) {
  if (!slot) return;
  slot->release();
  slot.reset();
}

void PcKeepAwakeRules::take(HoldPtr& slot, const QString& reason) {
  if (!slot) slot = keepAwake_->hold(reason);
}

void PcKeepAwakeRules::transcribing(bool running) {
  if (disposed_) return;
  if (running) {
    take(transcription_, kTranscribingReason);
  } else {
    drop(transcription_);
  }
}

void PcKeepAwakeRules::uploadActivity() {
  if (disposed_) return;
  take(upload_, kPhoneWorkReason);
  // The quiet time starts afresh here: activity at 0 s and at 100 s keeps the hold until 220 s.
  uploadTimer_->start(kUploadQuiet, [this] { drop(upload_); });
}

void PcKeepAwakeRules::phoneJobs(std::vector<PhoneJobKeepAwakeView> views) {
  if (disposed_) return;
  phoneViews_ = std::move(views);
  // The pending timer belongs to the previous views, and the early return below must not leave it
  // running.
  phoneTimer_->stop();
  const qint64 now = clock_->nowMs();
  std::optional<qint64> latest;
  for (const auto& view : phoneViews_) {
    if (!view.ready || view.acked || !view.terminalAtMs) continue;
    // A job that ended 4 minutes ago has 6 minutes left. An end time ahead of this clock is cut to
    // 10 minutes from now.
    const qint64 deadline =
        std::min(*view.terminalAtMs + kPhoneResultsHoldMs, now + kPhoneResultsHoldMs);
    if (deadline > now) latest = std::max(latest.value_or(deadline), deadline);
  }
  if (!latest) {
    drop(phoneResults_);
    return;
  }
  take(phoneResults_, kPhoneWorkReason);
  // At the deadline the stored views are judged again; that job no longer counts, and without
  // another the hold is dropped.
  phoneTimer_->start(std::chrono::milliseconds{*latest - now},
                     [this] { phoneJobs(phoneViews_); });
}

void PcKeepAwakeRules::dispose() {
  disposed_ = true;
  uploadTimer_->stop();
  phoneTimer_->stop();
  drop(transcription_);
  drop(upload_);
  drop(phoneResults_);
}

}  // namespace vn::keepawake

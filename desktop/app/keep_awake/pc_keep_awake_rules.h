// PcKeepAwakeRules: the keep-awake service's three rules (a transcription
// running, uploads from a phone, a phone job's results waiting), each with
// at most one hold.
#pragma once

#include "desktop/app/keep_awake/pc_keep_awake.h"
#include "shared/core/util/clock/clock.h"

#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace vn::keepawake {

inline const QString kTranscribingReason = QStringLiteral("Varnolet is transcribing");
inline const QString kPhoneWorkReason = QStringLiteral("Varnolet is working for your phone");
inline const QString kWorkingReason = QStringLiteral("Varnolet is working");

// What the phone-results rule reads of one phone job.
struct PhoneJobKeepAwakeView {
  bool ready = false;  // the job's state is `ready`
  bool acked = false;  // the phone has acknowledged fetching the results
  std::optional<qint64> terminalAtMs;  // when the job reached its final state

  bool operator==(const PhoneJobKeepAwakeView&) const = default;
};

class PcKeepAwakeRules {
 public:
  static constexpr std::chrono::milliseconds kUploadQuiet{120'000};
  static constexpr qint64 kPhoneResultsHoldMs = 10 * 60 * 1000;

  PcKeepAwakeRules(std::shared_ptr<PcKeepAwake> keepAwake,
                   std::shared_ptr<clock::Clock> clock = clock::systemClock());
  ~PcKeepAwakeRules();

  void transcribing(bool running);
  // Holds for the phone until 120 s pass without another upload activity.
  void uploadActivity();
  // Holds while a ready, unacknowledged job is within 10 minutes of its end.
  void phoneJobs(std::vector<PhoneJobKeepAwakeView> views);
  // Cancels the timers and gives every hold up; the rules then do nothing.
  void dispose();

  bool disposed() const { return disposed_; }

 private:
  static void drop(HoldPtr& slot);
  void take(HoldPtr& slot, const QString& reason);

  std::shared_ptr<PcKeepAwake> keepAwake_;
  std::shared_ptr<clock::Clock> clock_;
  HoldPtr transcription_;
  HoldPtr upload_;
  HoldPtr phoneResults_;
  std::unique_ptr<clock::ClockTimer> uploadTimer_;
  std::unique_ptr<clock::ClockTimer> phoneTimer_;
  std::vector<PhoneJobKeepAwakeView> phoneViews_;
  bool disposed_ = false;
};

}  // namespace vn::keepawake

// The phone jobs that received an upload chunk lately: a job id stays until
// 120 s after its latest stored chunk. The run status counts them as phone
// work that is receiving.
#pragma once

#include "shared/core/services/registry.h"
#include "shared/core/util/clock/clock.h"

#include <QString>

#include <chrono>
#include <map>
#include <memory>
#include <vector>

namespace vn::phone {

// The job ids in the order they first arrived.
class PhoneUploadsNotifier : public services::Notifier<std::vector<QString>> {
 public:
  static constexpr std::chrono::milliseconds kKeepFor{120'000};

  explicit PhoneUploadsNotifier(std::shared_ptr<clock::Clock> clock = clock::systemClock());
  ~PhoneUploadsNotifier() override;

  // Restarts the job's 120 s; a job not yet in the set is added at the end.
  void chunkStored(const QString& jobId);
  // Stops every timer; nothing changes after it.
  void dispose();

 private:
  void expire(const QString& jobId);

  std::shared_ptr<clock::Clock> clock_;
  std::map<QString, std::unique_ptr<clock::ClockTimer>> timers_;
  bool disposed_ = false;
};

extern const services::NotifierProvider<PhoneUploadsNotifier> phoneUploadsProvider;

}  // namespace vn::phone

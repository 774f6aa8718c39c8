// The printed form of a speed-test offer.
#include "desktop/features/transcription/transcription_tools.h"

#include "shared/core/whisper/engine/speed_test_plan.h"
#include "shared/features/transcription/speed_test_service.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vn::transcription {

// Asks the speed test service for its need without blocking and turns the answer into an offer in
// whole minutes, where zero stands for no offer. Separately, a GPU problem becomes the spelling of
// its enumerator, and a value outside the enum becomes an empty string.
QString gpuProblemName(GpuProblem problem) {
  switch (problem) {
    case GpuProblem::none: return QStringLiteral("none");
    case GpuProblem::turnedOff: return QStringLiteral("turnedOff");
    case GpuProblem::noCard: return QStringLiteral("noCard");
    case GpuProblem::probeFailed: return QStringLiteral("probeFailed");
    case GpuProblem::failedThisSession: return QStringLiteral("failedThisSession");
    case GpuProblem::forced: return QStringLiteral("forced");
    case GpuProblem::intelMac: return QStringLiteral("intelMac");
    case GpuProblem::crashedLastLaunch: return QStringLiteral("crashedLastLaunch");
    case GpuProblem::gpuDisabledAfterCrashes: return QStringLiteral("gpuDisabledAfterCrashes");
  }
  return {};
}

QString SpeedAsk::toString() const {
  return offered() ? QStringLiteral("SpeedAsk(") + QString::number(minutes) + QStringLiteral(" min)")
                   : QStringLiteral("SpeedAsk.none");
}

SpeedAsk speedAskFor(const whisper::SpeedTestNeed& need) {
  if (!need.ask) return SpeedAsk::none();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(need.duration).count();
  // Parts of a second were cut off above, so 89.9 s counts as 89 and gives 1 minute, while 90 s
  // gives 2. A 20 s test rounds to 0, which would read as no offer, hence the floor of 1.
  const int minutes = int(std::lround(double(seconds) / 60.0));
  return SpeedAsk{std::max(1, minutes)};
}

// The pointer is taken by value so that the coroutine itself keeps the service alive during the
// wait.
QCoro::Task<SpeedAsk> askSpeedTestService(std::shared_ptr<SpeedTestService> service) {
  if (!service) co_return SpeedAsk::none();
  QCoro::Task<whisper::SpeedTestNeed> asking = service->need();
  const whisper::SpeedTestNeed need = co_await std::move(asking);
  co_return speedAskFor(need);
}

}  // namespace vn::transcription

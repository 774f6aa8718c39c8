// The recorder's guarded start sequence.
#include "shared/features/analytics/recorder_start.h"

#include "shared/core/diagnostics/app_log.h"

namespace vn::analytics {

QCoro::Task<bool> startRecorderThenEngines(std::function<bool()> stillWanted,
                                           std::function<QCoro::Task<void>()> repairOrphans,
                                           std::function<void()> startRecorder) {
  try {
    if (repairOrphans) {
      QCoro::Task<void> repairing = repairOrphans();
      co_await std::move(repairing);
    }
  } catch (...) {
    diagnostics::AppLog::error(QStringLiteral("session-orphans"), std::current_exception());
  }
  // Asked after the repair: a window that began closing meanwhile wins.
  if (!stillWanted || !stillWanted()) co_return false;
  try {
    if (startRecorder) startRecorder();
  } catch (...) {
    diagnostics::AppLog::error(QStringLiteral("session-recorder-start"), std::current_exception());
  }
  co_return true;
}

}  // namespace vn::analytics

// The recorder's start sequence: sessions an earlier run left open are
// repaired first, and only then is the recorder started, each step guarded so
// a failure is logged and never stops the app's start.
#pragma once

#include <QCoro/QCoroTask>

#include <functional>

namespace vn::analytics {

// Awaits the repair (its error logged under "session-orphans"), then, when
// still wanted, runs the start (its error logged under
// "session-recorder-start"). False when it was no longer wanted, else true,
// also when the start failed.
QCoro::Task<bool> startRecorderThenEngines(std::function<bool()> stillWanted,
                                           std::function<QCoro::Task<void>()> repairOrphans,
                                           std::function<void()> startRecorder);

}  // namespace vn::analytics

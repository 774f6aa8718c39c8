// The keep-awake providers: the system setters, the service, its rules, what
// the rules follow, and the runtime hook that ties them together.
#pragma once

#include "desktop/app/keep_awake/pc_keep_awake.h"
#include "desktop/app/keep_awake/pc_keep_awake_rules.h"
#include "desktop/platform/power/execution_state.h"
#include "desktop/platform/power/power_request_api.h"
#include "shared/core/services/registry.h"

#include <memory>
#include <vector>

namespace vn::wakelock {
class ScreenWakeLock;
}

namespace vn::keepawake {

// The inert setter by default.
extern const services::Provider<power::ExecutionStateSetter> executionStateSetterProvider;
// None by default.
extern const services::Provider<std::shared_ptr<power::PowerRequestApi>> powerRequestApiProvider;
// A PcKeepAwake over the two above; closed when disposed.
extern const services::Provider<std::shared_ptr<PcKeepAwake>> pcKeepAwakeProvider;
// The rules over the keep-awake service on the wall clock; disposed with it.
extern const services::Provider<std::shared_ptr<PcKeepAwakeRules>> pcKeepAwakeRulesProvider;
// The phone link's jobs as the phone-results rule reads them, a new list
// whenever a job's state, acknowledgement or terminal time changes. Empty by
// default; the real set follows the phone link.
extern const services::Provider<std::vector<PhoneJobKeepAwakeView>> phoneKeepAwakeJobsProvider;

// The screen wake lock of the real set: every "keep the screen on" of the
// shared code becomes the hold "Varnolet is working" of pcKeepAwakeProvider;
// let go when disposed.
std::shared_ptr<wakelock::ScreenWakeLock> pcScreenWakeLock(services::Ref& ref);

// The runtime hook, watched last by the runtime hooks: feeds the rules from
// the transcription queue and the phone jobs.
class PcKeepAwakeHook;
extern const services::Provider<std::shared_ptr<PcKeepAwakeHook>> pcKeepAwakeHookProvider;

}  // namespace vn::keepawake

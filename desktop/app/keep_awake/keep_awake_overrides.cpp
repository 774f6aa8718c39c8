// Keep-awake's real bindings.
#include "desktop/app/keep_awake/keep_awake_overrides.h"

#include "desktop/app/keep_awake/keep_awake_providers.h"
#include "desktop/platform/power/logind_power_requests.h"
#include "desktop/services/phone/phone_link_state.h"
#include "shared/core/platform/wakelock/screen_wake_lock.h"

namespace vn::keepawake {
namespace {

// The phone link's jobs as the keep-awake rule for finished phone work reads
// them, so the computer stays awake while a phone collects its results.
std::vector<PhoneJobKeepAwakeView> phoneJobsKeepAwake(services::Ref& ref) {
  std::vector<PhoneJobKeepAwakeView> views;
  for (const phonelink::PhoneJobView& job : ref.watch(phonescreen::phoneLinkStateProvider).jobs) {
    PhoneJobKeepAwakeView view;
    view.ready = job.state == sync::WireJobState::ready;
    view.acked = job.acked;
    if (job.terminalAt) view.terminalAtMs = job.terminalAt->toMSecsSinceEpoch();
    views.push_back(view);
  }
  return views;
}

}  // namespace

std::vector<services::Override> realOverrides() {
  return {
      powerRequestApiProvider.overrideWith([](services::Ref&) { return power::logindPowerRequests(); }),
      phoneKeepAwakeJobsProvider.overrideWith(phoneJobsKeepAwake),
      wakelock::screenWakeLockProvider.overrideWith(pcScreenWakeLock),
  };
}

void phoneUploadActivity(services::Registry& registry) {
  registry.read(pcKeepAwakeRulesProvider)->uploadActivity();
}

}  // namespace vn::keepawake

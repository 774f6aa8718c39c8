// The keep-awake providers and the runtime hook.
#include "desktop/app/keep_awake/keep_awake_providers.h"

#include "desktop/app/keep_awake/pc_keep_awake_wakelock.h"
#include "shared/core/platform/wakelock/screen_wake_lock.h"
#include "shared/core/services/inert_defaults.h"
#include "shared/features/transcription/transcribe_jobs_providers.h"

#include <QObject>

namespace vn::keepawake {

using services::Provider;
using services::Ref;

// Owns the context of the hook's listeners.
class PcKeepAwakeHook {
 public:
  // Destroys the object the listeners are bound to. A second call does nothing, and context()
  // returns null from then on.
  void dispose() { context_.reset(); }
  QObject* context() { return context_.get(); }

 private:
  std::unique_ptr<QObject> context_ = std::make_unique<QObject>();
};

const Provider<power::ExecutionStateSetter> executionStateSetterProvider{
    "executionStateSetterProvider",
    [](Ref&) { return power::ExecutionStateSetter{power::inertExecutionState}; }};
VN_INERT_DEFAULT(executionStateSetterProvider)

const Provider<std::shared_ptr<power::PowerRequestApi>> powerRequestApiProvider{
    "powerRequestApiProvider", [](Ref&) { return std::shared_ptr<power::PowerRequestApi>{}; }};
VN_INERT_DEFAULT(powerRequestApiProvider)

const Provider<std::shared_ptr<PcKeepAwake>> pcKeepAwakeProvider{
    "pcKeepAwakeProvider", [](Ref& ref) {
      // An empty power request API is accepted: PcKeepAwake then applies the execution state
      // alone.
      auto keepAwake = PcKeepAwake::create(ref.watch(executionStateSetterProvider),
                                           ref.watch(powerRequestApiProvider));
      // The callback's copy keeps the service alive until disposal. close() then drops the holds
      // that are left, even if someone else still has a pointer to the service.
      ref.onDispose([keepAwake] { keepAwake->close(); });
      return keepAwake;
    }};

const Provider<std::shared_ptr<PcKeepAwakeRules>> pcKeepAwakeRulesProvider{
    "pcKeepAwakeRulesProvider", [](Ref& ref) {
      // The rules place their holds in the same PcKeepAwake that pcScreenWakeLock() uses, so
      // neither can end the system's hold while the other still needs it.
      auto rules = std::make_shared<PcKeepAwakeRules>(ref.watch(pcKeepAwakeProvider));
      ref.onDispose([rules] { rules->dispose(); });
      return rules;
    }};

const Provider<std::vector<PhoneJobKeepAwakeView>> phoneKeepAwakeJobsProvider{
    "phoneKeepAwakeJobsProvider", [](Ref&) { return std::vector<PhoneJobKeepAwakeView>{}; }};
VN_INERT_DEFAULT(phoneKeepAwakeJobsProvider)

const Provider<std::shared_ptr<PcKeepAwakeHook>> pcKeepAwakeHookProvider{
    "pcKeepAwakeHookProvider", [](Ref& ref) {
      auto rules = ref.watch(pcKeepAwakeRulesProvider);
      auto hook = std::make_shared<PcKeepAwakeHook>();
      auto& registry = ref.registry();
      // The listeners hold the rules weakly, so they do not prolong their life; a change that
      // arrives after the rules are gone is ignored.
      std::weak_ptr<PcKeepAwakeRules> weakRules = rules;
      // Hands over the present value directly, so a transcription already running counts from the
      // start without relying on a first call from the listener.
      rules->transcribing(ref.read(transcription::transcriptionRunningProvider));
      registry.watch(transcription::transcriptionRunningProvider, hook->context(), [weakRules](bool running) {
        if (auto r = weakRules.lock()) r->transcribing(running);
      });
      // The same order for the phone jobs: the present list first, then the changes.
      rules->phoneJobs(ref.read(phoneKeepAwakeJobsProvider));
      registry.watch(phoneKeepAwakeJobsProvider, hook->context(),
                     [weakRules](const std::vector<PhoneJobKeepAwakeView>& views) {
                       if (auto r = weakRules.lock()) r->phoneJobs(views);
                     });
      // Ends the listening explicitly, since others may still hold a pointer to the hook that was
      // returned.
      ref.onDispose([hook] { hook->dispose(); });
      return hook;
    }};

std::shared_ptr<wakelock::ScreenWakeLock> pcScreenWakeLock(Ref& ref) {
  auto lock = std::make_shared<PcKeepAwakeWakelock>(ref.watch(pcKeepAwakeProvider));
  // Switches the lock off on disposal, so a hold that is still on does not stay in the shared
  // service after its user has gone.
  ref.onDispose([lock] { lock->toggle(false); });
  return lock;
}

}  // namespace vn::keepawake

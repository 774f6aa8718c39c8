// The motion policy, its platform probe and its provider.
#include "desktop/features/companion/motion_policy.h"

#include "shared/core/platform/system_animations.h"
#include "shared/theme/display_settings.h"

namespace vn::desktopcompanion {

// Holds the latest answer to whether animations may run and passes changes on to a widget scope's
// display settings. The constructor and refresh() both go through ask(), which treats an absent or
// throwing probe as a yes, and the notifier carries the result to listeners. On macOS the provider
// also refreshes the policy whenever the process-wide value changes.
MotionPolicy::MotionPolicy(AnimationProbe probe) : probe_(std::move(probe)) {
  notifier_ = std::make_unique<AnimationsAllowed>(ask());
}

bool MotionPolicy::ask() const {
  // A probe that cannot answer leaves the window animating as usual.
  try {
    return probe_ ? probe_() : true;
  } catch (...) {
    return true;
  }
}

void MotionPolicy::refresh() { notifier_->set(ask()); }

AnimationsAllowed& macAnimations() {
  // Never deleted, so the notifier remains valid for connections and reads that happen late in
  // process shutdown.
  static auto* allowed = new AnimationsAllowed(true);
  return *allowed;
}

bool osAnimationsEnabled(platform::VnPlatform platform) {
  if (platform == platform::VnPlatform::macos) return macAnimations().state();
  return platform::desktopAnimationsEnabled();
}

const services::Provider<std::shared_ptr<MotionPolicy>> motionPolicyProvider{
    "motionPolicyProvider", [](services::Ref& ref) {
      const platform::VnPlatform platform = ref.watch(platform::vnPlatformProvider);
      auto policy = std::make_shared<MotionPolicy>([platform] { return osAnimationsEnabled(platform); });
      if (platform == platform::VnPlatform::macos) {
        // The sender lives as long as the process, so the connection holds the policy weakly and
        // does not extend its life.
        const std::weak_ptr<MotionPolicy> weak = policy;
        const QMetaObject::Connection link =
            QObject::connect(&macAnimations(), &services::NotifierBase::changed, [weak] {
              if (auto held = weak.lock()) held->refresh();
            });
        // The connection has no receiver object that could end it, so it is cut when the provider
        // is disposed.
        ref.onDispose([link] { QObject::disconnect(link); });
      }
      return policy;
    }};

void followMotionPolicy(QObject* scope, const std::shared_ptr<MotionPolicy>& policy) {
  const auto apply = [scope](bool allowed) { theme::provideDisplaySettings(scope, {!allowed, false}); };
  // Applied once by hand, since the signal reports only later changes.
  apply(policy->animationsAllowed());
  AnimationsAllowed* notifier = &policy->notifier();
  // The scope keeps the policy alive as long as it follows it.
  QObject::connect(notifier, &services::NotifierBase::changed, scope,
                   [apply, notifier, policy] { apply(notifier->state()); });
}

}  // namespace vn::desktopcompanion

// Whether the operating system allows animations; the root view turns every
// animation off when it says no, and the shell asks again on each resume.
#pragma once

#include <QObject>

#include <functional>
#include <memory>

#include "shared/core/platform/platform_caps.h"
#include "shared/core/services/registry.h"

namespace vn::desktopcompanion {

// A bool that tells its listeners only about real changes.
class AnimationsAllowed final : public services::Notifier<bool> {
 public:
  explicit AnimationsAllowed(bool allowed) : Notifier(allowed) {}
  void set(bool allowed) { setState(allowed); }
};

using AnimationProbe = std::function<bool()>;

class MotionPolicy {
 public:
  // Asks the probe once now; a probe that throws counts as allowed.
  explicit MotionPolicy(AnimationProbe probe);
  MotionPolicy(const MotionPolicy&) = delete;
  MotionPolicy& operator=(const MotionPolicy&) = delete;

  bool animationsAllowed() const { return notifier_->state(); }
  // The current answer; `changed` fires only when it differs from the last.
  AnimationsAllowed& notifier() const { return *notifier_; }
  // Asks the probe again.
  void refresh();

 private:
  bool ask() const;
  AnimationProbe probe_;
  std::unique_ptr<AnimationsAllowed> notifier_;
};

// The answer on macOS: one process-wide value, true unless someone sets it.
AnimationsAllowed& macAnimations();

// Windows: the desktop's animation setting (our Linux layer reads it from the
// desktop's settings portal); macOS: macAnimations().
bool osAnimationsEnabled(platform::VnPlatform platform);

// One policy per platform value, kept for the process; on macOS it follows
// macAnimations().
extern const services::Provider<std::shared_ptr<MotionPolicy>> motionPolicyProvider;

// Keeps the display settings of `scope` in step with the policy: animations
// disabled while the policy says no. Ends with `scope`.
void followMotionPolicy(QObject* scope, const std::shared_ptr<MotionPolicy>& policy);

}  // namespace vn::desktopcompanion

// The motion policy: its probe, refresh that reports only real changes, the
// provider per platform, and the display settings it drives.
#include "desktop/features/companion/motion_policy.h"

#include <QSignalSpy>
#include <QWidget>
#include <gtest/gtest.h>

#include <stdexcept>

#include "desktop/theme/vn_motion.h"
#include "shared/theme/display_settings.h"

namespace vn::desktopcompanion {
namespace {

using namespace std::chrono_literals;

// The probe is asked when the policy is made and at each refresh, and its answer is kept between
// them. One making and two refreshes give the 3 checked at the end; reading animationsAllowed()
// adds none.
TEST(MotionPolicy, AsksTheProbeAndReportsOnlyRealChanges) {
  bool setting = false;
  int asked = 0;
  MotionPolicy policy([&] {
    ++asked;
    return setting;
  });
  EXPECT_EQ(asked, 1) << "asked once when made";
  EXPECT_FALSE(policy.animationsAllowed());

  // Attached after construction, so what it counts comes from the refreshes.
  QSignalSpy changes(&policy.notifier(), &services::NotifierBase::changed);
  policy.refresh();
  EXPECT_EQ(changes.count(), 0) << "the same answer is no change";
  setting = true;
  policy.refresh();
  EXPECT_TRUE(policy.animationsAllowed());
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(asked, 3);
}

// A probe that throws counts as yes, both at the start and on a later refresh, where it replaces
// an earlier no. An empty function is accepted and gives the same answer.
TEST(MotionPolicy, AFailingProbeMeansAnimationsOn) {
  bool fail = true;
  MotionPolicy policy([&]() -> bool {
    if (fail) throw std::runtime_error("the setting cannot be read");
    return false;
  });
  EXPECT_TRUE(policy.animationsAllowed());
  fail = false;
  policy.refresh();
  EXPECT_FALSE(policy.animationsAllowed());
  fail = true;
  policy.refresh();
  EXPECT_TRUE(policy.animationsAllowed());
  EXPECT_TRUE(MotionPolicy(nullptr).animationsAllowed()) << "no probe at all";
}

TEST(MotionPolicy, OnMacOsThePolicyFollowsTheProcessWideValue) {
  services::Registry registry({platform::vnPlatformProvider.overrideWithValue(platform::VnPlatform::macos)});
  auto policy = registry.read(motionPolicyProvider);
  EXPECT_EQ(policy, registry.read(motionPolicyProvider)) << "one policy for the process";
  EXPECT_TRUE(policy->animationsAllowed());
  // The policy follows without a call to refresh().
  macAnimations().set(false);
  EXPECT_FALSE(policy->animationsAllowed());
  macAnimations().set(true);
  EXPECT_TRUE(policy->animationsAllowed());

  registry.invalidate(motionPolicyProvider);
  // The policy is still held here after the invalidation and keeps its last answer, true, although
  // the process-wide value has changed.
  macAnimations().set(false);
  EXPECT_TRUE(policy->animationsAllowed()) << "a disposed provider stops following";
  // Puts the process-wide value back, since it outlives this test and would reach others in the
  // same run.
  macAnimations().set(true);
}

TEST(MotionPolicy, TheDisplaySettingsFollowThePolicy) {
  bool setting = true;
  auto policy = std::make_shared<MotionPolicy>([&] { return setting; });
  QWidget root;
  // The settings are provided on the root and looked up from its child, as a page inside a window
  // would do.
  auto* page = new QWidget(&root);
  followMotionPolicy(&root, policy);
  ASSERT_NE(theme::displaySettingsAt(page), nullptr);
  EXPECT_EQ(desktoptheme::VnMotion::of(page, 250ms), 250ms);

  setting = false;
  // Changing the variable has no effect by itself; the refresh asks the probe and passes the
  // change on to the display settings.
  policy->refresh();
  EXPECT_TRUE(theme::displaySettingsAt(page)->disableAnimations);
  EXPECT_EQ(desktoptheme::VnMotion::of(page, 250ms), 0ms) << "every duration becomes zero";

  setting = true;
  policy->refresh();
  EXPECT_EQ(desktoptheme::VnMotion::of(page, 250ms), 250ms);
}

}  // namespace
}  // namespace vn::desktopcompanion

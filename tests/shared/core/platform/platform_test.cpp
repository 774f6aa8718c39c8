// Platform identity, capability flags, the computer words, haptics throttle
// and thermal level.
#include "shared/core/platform/device_feedback.h"
#include "shared/core/platform/platform_caps.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace vn::platform {
namespace {

using namespace std::chrono_literals;

// Platform facts and device feedback are checked as the Linux desktop build sees them. The
// platform comes from a provider, so a registry with an override, attached to a widget, can stand
// in for another system, while the wording functions take the platform as an argument. The haptics
// throttle gets its clock and its motor as callbacks, which lets the test move time by hand and
// count the pulses.
TEST(PlatformCaps, TheBuildIsALinuxDesktopWithLocalTranscription) {
  const PlatformCaps& caps = PlatformCaps::forPlatform();
  EXPECT_TRUE(caps.desktop);
  EXPECT_TRUE(caps.localTranscription);
  EXPECT_FALSE(caps.audioSession);
  EXPECT_FALSE(caps.appNotifications);
  // Both calls must return the same object, not equal copies.
  EXPECT_EQ(&caps, &PlatformCaps::forPlatform());
  services::Registry registry;
  EXPECT_EQ(registry.read(vnPlatformProvider), VnPlatform::linuxDesktop);
}

TEST(PlatformCaps, PlatformOfAViewComesFromItsScope) {
  QWidget root;
  auto* child = new QWidget(&root);
  EXPECT_EQ(vnPlatformOf(child), VnPlatform::linuxDesktop) << "outside every scope";
  services::Registry registry({vnPlatformProvider.overrideWithValue(VnPlatform::macos)});
  // The scope is attached to the parent after the child was made, and the child still finds it.
  // The lookup therefore follows the widget tree at the time of the call.
  services::ProviderScope::attach(&root, &registry);
  EXPECT_EQ(vnPlatformOf(child), VnPlatform::macos);
}

TEST(VnWords, NameTheComputerTheSystemAndTheBinOfEachPlatform) {
  const struct {
    VnPlatform platform;
    const char *thisComputer, *yourComputer, *system, *bin;
  } cases[] = {
      {VnPlatform::windows, "this PC", "your PC", "Windows", "the Recycle Bin"},
      {VnPlatform::macos, "this Mac", "your Mac", "macOS", "the Trash"},
      {VnPlatform::linuxDesktop, "this PC", "your PC", "Linux", "the Trash"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VnWords::thisComputer(c.platform), c.thisComputer);
    EXPECT_EQ(VnWords::yourComputer(c.platform), c.yourComputer);
    EXPECT_EQ(VnWords::systemName(c.platform), c.system);
    EXPECT_EQ(VnWords::theBin(c.platform), c.bin);
  }
}

TEST(Haptics, RequestsWithin280MsOfTheLastFeedbackAreDropped) {
  // Start far from the epoch, as a real clock does.
  std::chrono::milliseconds now{1'700'000'000'000};
  const auto start = now;
  int fired = 0;
  HapticsThrottle throttle([&] { return now; }, [&] { ++fired; });
  struct Step {
    std::chrono::milliseconds at;
    int firedAfter;
  };
  // The gap counts from the last feedback that fired, not from the last request. After the pulse
  // at 300, 579 is 279 ms later and dropped, while 580 is exactly 280 ms later and fires, although
  // a request came 1 ms before.
  for (const Step& step : {Step{0ms, 1}, Step{100ms, 1}, Step{300ms, 2}, Step{579ms, 2}, Step{580ms, 3}}) {
    now = start + step.at;
    throttle.request();
    EXPECT_EQ(fired, step.firedAfter) << "at +" << step.at.count() << " ms";
  }
  HapticsThrottle failing([&] { return now; }, [] { throw std::runtime_error("no motor"); });
  // An exception from the motor must stay inside request, because feedback is an extra that may
  // not break the action behind it.
  EXPECT_NO_THROW(failing.request());
  EXPECT_NO_THROW(Haptics::selection());
}

TEST(ThermalState, DesktopIsAlwaysFair) {
  // The second round shows that a repeated query gives the same answer.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(QCoro::waitFor(ThermalState::current()), ThermalLevel::fair);
}

}  // namespace
}  // namespace vn::platform

// The blink clock's start and stop rules, through its auto-disposed provider.
#include <gtest/gtest.h>

#include <QTest>

#include "shared/core/services/registry.h"
#include "shared/core/lifecycle/blink_clock.h"

namespace vn::lifecycle {
namespace {

// The lifecycle is set by hand here, while the ticks come from the real timer. Running needs two
// things at once: the app in the foreground and no pause() in force.
TEST(BlinkClockTest, TicksInTheForegroundAndPausedOutlivesLifecycleChanges) {
  auto lifecycle = std::make_shared<ManualAppLifecycle>();
  services::Registry registry({appLifecycleProvider.overrideWithValue(lifecycle)});
  QObject view;
  std::vector<int> ticks;
  // The watch is what keeps the auto-disposed clock alive, for as long as view lives.
  registry.watch(blinkClockProvider, &view, [&](int t) { ticks.push_back(t); });
  auto clock = registry.notifier(blinkClockProvider);
  EXPECT_EQ(BlinkClock::kPeriod.count(), 450);
  EXPECT_TRUE(clock->running()) << "an unknown lifecycle state starts it";
  // Two ticks take about 0.9 s, so five seconds leaves room for a slow machine.
  EXPECT_TRUE(QTest::qWaitFor([&] { return ticks.size() >= 2; }, 5000)) << "ticks every 450 ms";
  EXPECT_EQ(clock->tick(), ticks.back());

  lifecycle->set(AppLifecycleState::inactive);
  EXPECT_FALSE(clock->running());
  lifecycle->set(AppLifecycleState::resumed);
  EXPECT_TRUE(clock->running());

  clock->pause();  // window blurred
  lifecycle->set(AppLifecycleState::hidden);
  lifecycle->set(AppLifecycleState::resumed);
  EXPECT_FALSE(clock->running()) << "paused until resume()";
  clock->resume();
  EXPECT_TRUE(clock->running());

  lifecycle->set(AppLifecycleState::paused);
  clock->resume();
  EXPECT_FALSE(clock->running()) << "resume in the background waits for the foreground";
  lifecycle->set(AppLifecycleState::resumed);
  EXPECT_TRUE(clock->running());

  // Neither a resume() nor a return to the foreground may start the clock again from here on.
  clock->dispose();
  clock->resume();
  EXPECT_FALSE(clock->running()) << "resume after dispose is ignored";
  lifecycle->set(AppLifecycleState::resumed);
  EXPECT_FALSE(clock->running());
}

TEST(BlinkClockTest, DisposedWhenTheLastWatcherGoes) {
  auto lifecycle = std::make_shared<ManualAppLifecycle>();
  services::Registry registry({appLifecycleProvider.overrideWithValue(lifecycle)});
  // Weak, so that the test itself does not keep the clock alive.
  std::weak_ptr<BlinkClock> weak;
  {
    QObject view;
    registry.watch(blinkClockProvider, &view, [](int) {});
    weak = registry.notifier(blinkClockProvider);
    EXPECT_TRUE(weak.lock()->running());
  }
  // Lets the event loop run after view is gone, before asking whether the clock went with it.
  QTest::qWait(20);
  EXPECT_FALSE(registry.exists(blinkClockProvider));
}

}  // namespace
}  // namespace vn::lifecycle

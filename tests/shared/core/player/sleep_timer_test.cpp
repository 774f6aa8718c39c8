// The sleep timer over the scripted engine and a hand-driven clock: the
// countdown holds while paused, the fade, cancelling and restarting, the
// listener's volume, and book changes.
#include "tests/support/player/player_fixture.h"

namespace vn::player::test {
namespace {

using std::chrono::microseconds;
using std::chrono::minutes;

// Each test gets one hand-built timer over a fake player and a clock that starts at 0 and moves
// only through advance(). Results are read back from the timer's state and from the volumes and
// calls the player recorded.
class SleepTimerTest : public ::testing::Test {
 protected:
  // The countdown holds while nothing plays, so a test that left this false would never reach its
  // fade.
  void SetUp() override { player_->playingNow = true; }
  // Moves the clock on in one-second steps, so each tick and fade step runs.
  void advance(Ms by) {
    // A step is at most 250 ms, which is also the gap between two fade steps; the last one is cut
    // to what is left, so advance(2999ms) makes eleven full steps and one of 249 ms.
    for (Ms done{0}; done < by; done += 250ms) clock_->advance(std::min<Ms>(250ms, by - done));
  }

  std::shared_ptr<vn::test::FakeAudioPlayer> player_ = std::make_shared<vn::test::FakeAudioPlayer>();
  std::shared_ptr<clock::ManualClock> clock_ = std::make_shared<clock::ManualClock>(0);
  // Declared last because members are built in declaration order and the timer needs both the
  // player and the clock.
  SleepTimerController timer_{player_, clock_};
};

TEST_F(SleepTimerTest, TheCountdownHoldsWhilePaused) {
  timer_.startDuration(minutes(10), 10);
  EXPECT_EQ(timer_.state().mode, SleepTimerMode::duration);
  EXPECT_EQ(timer_.state().presetMinutes, 10);
  EXPECT_EQ(player_->volumes.size(), 0u) << "starting changes no volume";
  advance(minutes(4));
  EXPECT_EQ(timer_.state().remaining, minutes(6));
  player_->playingNow = false;
  advance(minutes(3));
  EXPECT_EQ(timer_.state().remaining, minutes(6)) << "paused: held";
  player_->playingNow = true;
  // Stops one second short so that the next two checks pin the exact moment the fade begins: 4
  // minutes played, 3 held and 6 more played.
  advance(minutes(6) - 1s);
  EXPECT_FALSE(timer_.state().fading);
  advance(1s);
  EXPECT_TRUE(timer_.state().fading) << "13 minutes after the start";
}

TEST_F(SleepTimerTest, TheFadeStepsDownThenPausesAndRestoresTheVolume) {
  timer_.startDuration(2s);
  advance(2s);
  ASSERT_TRUE(timer_.state().fading);
  advance(5s);
  // Twenty fade steps over five seconds, plus one last write that restores the volume. The check
  // is fatal because the loop below indexes into the list.
  ASSERT_EQ(player_->volumes.size(), 21u);
  // The fade is linear: the first step gives 0.95, the tenth 0.5 and the twentieth 0.
  for (int i = 1; i <= 20; ++i) EXPECT_NEAR(player_->volumes[i - 1], 1.0 - i / 20.0, 1e-9) << i;
  EXPECT_EQ(player_->volumes.back(), 1.0);
  EXPECT_FALSE(player_->playingNow);
  EXPECT_EQ(timer_.state(), SleepTimerState::off());
  const auto pause = std::find(player_->calls.begin(), player_->calls.end(), "pause");
  ASSERT_NE(pause, player_->calls.end());
  // In the other order the book would be heard at full volume for a moment before it stopped.
  EXPECT_EQ(*(pause + 1), "setVolume") << "the volume comes back after the pause";
}

TEST_F(SleepTimerTest, TheListenersOwnVolumeComesBack) {
  player_->volumeNow = 1.6;
  timer_.startDuration(1s);
  advance(1s + 5s);
  EXPECT_NEAR(player_->volumes.front(), 1.6 * 0.95, 1e-9) << "the fade starts from the listener's level";
  EXPECT_EQ(player_->volumeNow, 1.6);
}

TEST_F(SleepTimerTest, CancellingDuringTheFadeRestoresAtOnceAndPlaysOn) {
  player_->volumeNow = 0.8;
  timer_.startDuration(1s);
  // Ends 1 ms short of a multiple of 250 ms, so cancel() falls between two fade steps and not on
  // one.
  advance(1s + 12 * 250ms - 1ms);
  ASSERT_TRUE(timer_.state().fading);
  timer_.cancel();
  EXPECT_EQ(player_->volumeNow, 0.8);
  EXPECT_EQ(timer_.state(), SleepTimerState::off());
  // Five seconds is a whole fade, long enough for one that was still running to reach its pause.
  advance(5s);
  EXPECT_TRUE(player_->playingNow);
  EXPECT_EQ(player_->volumeNow, 0.8) << "the fade stopped at its next step";
}

TEST_F(SleepTimerTest, ARestartDuringTheFadeStopsItWithoutPausing) {
  timer_.startDuration(1s);
  advance(1s + 1s);
  ASSERT_TRUE(timer_.state().fading);
  timer_.startDuration(minutes(5), 5);
  EXPECT_EQ(player_->volumeNow, 1.0) << "the listener's volume is back";
  // The old fade had four seconds left, so any step of it that survived the restart would lower
  // the volume in this time.
  advance(2s);
  EXPECT_TRUE(player_->playingNow);
  EXPECT_EQ(timer_.state().mode, SleepTimerMode::duration);
  EXPECT_EQ(timer_.state().remaining, minutes(5) - 2s);
  EXPECT_EQ(player_->volumeNow, 1.0);
}

TEST_F(SleepTimerTest, AZeroDurationIsOff) {
  timer_.startDuration(microseconds(0));
  EXPECT_EQ(timer_.state(), SleepTimerState::off());
  EXPECT_EQ(clock_->activeTimers(), 0);
}

using SleepTimerBookTest = PlayerFixture;

TEST_F(SleepTimerBookTest, AnotherBookCancelsTheTimerTheSameBookDoesNot) {
  addBook("a", 120000, 0, separate(2));
  addBook("b", 120000, 0, separate(2));
  load("a");
  // The timer is taken from the registry here, unlike the hand-built one above, and has to be
  // counting before both of the loads that follow.
  auto timer = registry_->notifier(sleepTimerProvider);
  timer->startDuration(minutes(10));
  load("a", 9);  // a full reload of the same book
  EXPECT_EQ(timer->state().mode, SleepTimerMode::duration);
  load("b");
  EXPECT_EQ(timer->state(), SleepTimerState::off());
}

}  // namespace
}  // namespace vn::player::test

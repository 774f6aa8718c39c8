// The dock's width classes and the controls' pure rules.
#include <gtest/gtest.h>

#include <QStringList>

#include "desktop/ui/playback/playback_rules.h"

namespace vn::playback {
namespace {

using namespace std::chrono_literals;

// Measures like the dock's at text scale 1 with a short speed and no sleep
// timer: speed 44, sleep 40, chapters pill 42 + label + count, read along
// 42 + label, icons only when compact.
ClusterMeasures measures(int speed = 44, int sleep = 40) {
  ClusterMeasures m;
  // The widths are captured by value because the functions outlive this call.
  m.speed = [speed] { return speed; };
  m.sleep = [sleep] { return sleep; };
  // The chapters pill comes to 142 in full and 74 when compact, the read along pill to 120 and 40.
  m.chaptersPill = [](bool compact) { return compact ? 42 + 24 + 8 : 42 + 60 + 8 + 24 + 8; };
  m.readAlongPill = [](bool compact) { return compact ? 40 : 42 + 70 + 8; };
  return m;
}

TEST(WidthClasses, ByWidth) {
  struct Case {
    int width;
    WidthClasses classes;
  };
  // The limits belong to the upper class: 1000 still has the first flag and 999 does not, 900
  // still has the second, and 799 is the first width to set the third. With short controls the
  // full layout must agree with the width alone.
  for (const Case& c : {Case{1040, {true, true, false}}, Case{1000, {true, true, false}}, Case{999, {false, true, false}},
                        Case{950, {false, true, false}}, Case{900, {false, true, false}}, Case{899, {false, false, false}},
                        Case{850, {false, false, false}}, Case{800, {false, false, false}}, Case{799, {false, false, true}},
                        Case{780, {false, false, true}}}) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(widthClassesFor(c.width), c.classes);
    EXPECT_EQ(transportLayoutFor(c.width, measures()).classes, c.classes);
  }
  // The second flag, for the chapter buttons, makes the transport 96 wider; the first has no
  // effect on it.
  EXPECT_EQ(transportWidthFor({false, true, false}), 272);
  EXPECT_EQ(transportWidthFor({true, false, false}), 176);
}

// 52 and 48 are the speed's 44 and the sleep timer's 40 with 8 more each. The three sums are 523,
// 427 and 279.
TEST(TransportLayout, ClusterRuleSums) {
  // 52 + 48 + 88 + 17 + (142 + 48) + 8 + 120 with everything shown.
  EXPECT_EQ(rightClusterWidth({true, true, false}, measures()), 52 + 48 + 88 + 17 + 190 + 8 + 120);
  // Not wide: the more button, no up next.
  EXPECT_EQ(rightClusterWidth({false, true, false}, measures()), 52 + 48 + 40 + 17 + 142 + 8 + 120);
  EXPECT_EQ(rightClusterWidth({false, false, true}, measures()), 52 + 48 + 40 + 17 + 74 + 8 + 40);
}

TEST(TransportLayout, LongerControlsStepTheClassesDown) {
  // A running sleep timer and a long speed text push 1040 below wide; wider
  // still clears the chapter buttons, then the labels. Each step is taken
  // while the controls do not fit or leave the title less than its room for
  // the title and author, so the book's name stays on screen.
  struct Case {
    int width;
    WidthClasses classes;
  };
  // At 1040 the room is 1040 - 40 - 272 - 16 = 712, less than the 719 that everything needs.
  // Without wide the need is 623, which leaves the title just 89, so the chapter buttons go too:
  // the room grows to 808 and the title gets 185.
  for (const Case& c : {Case{1200, {true, true, false}}, Case{1040, {false, false, false}},
                        Case{950, {false, false, true}}, Case{850, {false, false, true}}}) {
    SCOPED_TRACE(c.width);
    // These widths are 76 and 120 above the defaults, so every sum grows by 196.
    const auto layout = transportLayoutFor(c.width, measures(120, 160));
    EXPECT_EQ(layout.classes, c.classes);
    EXPECT_TRUE(layout.fits);
    EXPECT_EQ(layout.titleRoom, layout.room - layout.need);
    if (c.width >= 950) EXPECT_GE(layout.titleRoom, kTitleTextsWidth);
  }
  // Short controls keep every class the width gives, title and all.
  const auto roomy = transportLayoutFor(1040, measures());
  // Here the need is 523 in a room of 712, which leaves 189 for the title.
  EXPECT_EQ(roomy.classes, (WidthClasses{true, true, false}));
  EXPECT_GE(roomy.titleRoom, kTitleTextsWidth);
}

TEST(TransportLayout, ControlsThatStillDoNotFitAreScaledIntoTheRoom) {
  // The room is 268 and even the compact controls need 279, so there is no class left to step down
  // to and the box takes the room's width instead of the need.
  const auto tight = transportLayoutFor(500, measures());
  EXPECT_EQ(tight.classes, (WidthClasses{false, false, true}));
  EXPECT_FALSE(tight.fits);
  EXPECT_EQ(tight.room, 500 - 40 - 176 - 16);
  EXPECT_EQ(tight.boxWidth, tight.room);

  // 200 - 232 gives a room of -32; the box width stops at 0, since a widget cannot have a negative
  // width.
  const auto negative = transportLayoutFor(200, measures());
  EXPECT_LT(negative.room, 0);
  EXPECT_EQ(negative.boxWidth, 0);

  const auto roomy = transportLayoutFor(1040, measures());
  EXPECT_TRUE(roomy.fits);
  // When the controls fit, the box takes what they need and not the whole room.
  EXPECT_EQ(roomy.boxWidth, roomy.need);
}

TEST(TransportLabels, SkipAndPlay) {
  // Five lengths have an icon of their own; other values, shorter or longer, fall back to the 30
  // icon. The label still names the real number of seconds, as with 20 below.
  for (const auto& [seconds, icon] : std::vector<std::pair<int, int>>{
           {10, 10}, {15, 15}, {30, 30}, {45, 45}, {60, 60}, {20, 30}, {5, 30}, {90, 30}}) {
    EXPECT_EQ(skipIconSeconds(seconds), icon) << seconds;
  }
  EXPECT_EQ(rewindLabel(20), QStringLiteral("Rewind 20 seconds (Left arrow)"));
  EXPECT_EQ(forwardLabel(45), QStringLiteral("Forward 45 seconds (Right arrow)"));
  EXPECT_EQ(playPauseLabel(true), QStringLiteral("Pause (Space)"));
  EXPECT_EQ(playPauseLabel(false), QStringLiteral("Play (Space)"));
}

TEST(Scrubber, TotalAndMaximum) {
  EXPECT_EQ(scrubberTotal(90s, 10min), 90s);
  // An absent or zero first duration gives way to the second one.
  EXPECT_EQ(scrubberTotal(std::nullopt, 10min), 10min);
  EXPECT_EQ(scrubberTotal(0ms, 10min), 10min);
  EXPECT_EQ(scrubberTotal(0ms, 0ms), 0ms);
  // A total of 0 still gives a maximum of 1.0, so the slider's range is not empty.
  EXPECT_EQ(scrubberMaximum(0ms), 1.0);
  EXPECT_EQ(scrubberMaximum(90500ms), 90.5);
  // 12345.6 ms is rounded to the nearest millisecond, not cut off.
  EXPECT_EQ(secondsToMs(12.3456), 12346ms);
}

TEST(SpeedList, SelectionAndKeys) {
  EXPECT_TRUE(speedSelected(1.0, 1.0));
  EXPECT_TRUE(speedSelected(1.005, 1.0));
  int selected = 0;
  // 1.3 is 0.05 from the nearest step, 1.25, which is outside the tolerance that accepts 1.005 as
  // 1.0, so no step is marked.
  for (double step : kSpeedSteps) selected += speedSelected(1.3, step) ? 1 : 0;
  EXPECT_EQ(selected, 0);
  QStringList keys;
  for (double step : kSpeedSteps) keys << speedKey(step);
  EXPECT_EQ(keys, (QStringList{"speed-0.8", "speed-1.0", "speed-1.15", "speed-1.25", "speed-1.5", "speed-1.75",
                               "speed-2.0"}));
}

TEST(SleepTimer, MinutesRoundUp) {
  // Part seconds are dropped before minutes are rounded up: 999 ms is 0 whole seconds and so 0
  // minutes, while 61 s is already 2.
  for (const auto& [left, minutes] : std::vector<std::pair<std::chrono::milliseconds, int>>{
           {59s, 1}, {60s, 1}, {61s, 2}, {999ms, 0}, {0ms, 0}, {61999ms, 2}, {15min, 15}}) {
    EXPECT_EQ(sleepMinutesLeft(left), minutes) << left.count();
  }
}

TEST(Flyouts, OffsetsWidthsAndSizes) {
  EXPECT_EQ(flyoutOffset(false), 16);
  EXPECT_EQ(flyoutOffset(true), 52);
  EXPECT_EQ(flyoutMaxWidth(Flyout::speed), 200);
  EXPECT_EQ(flyoutMaxWidth(Flyout::sleep), 200);
  EXPECT_EQ(flyoutMaxWidth(Flyout::volume), 300);
  EXPECT_EQ(flyoutMaxWidth(Flyout::appearance), 360);
  EXPECT_EQ(flyoutMaxWidth(Flyout::chapters), 360);
  EXPECT_EQ(flyoutMaxWidth(Flyout::upNext), 340);
  EXPECT_EQ(flyoutMaxWidth(Flyout::more), 320);

  EXPECT_EQ(chapterListScroll(10), 280);
  EXPECT_EQ(chapterListScroll(1), 0);
  EXPECT_EQ(chapterListScroll(std::nullopt), 0);

  // Values go to the nearest multiple of 5 and are then held between 0 and 200.
  EXPECT_EQ(volumeSliderStep(137), 135);
  EXPECT_EQ(volumeSliderStep(138), 140);
  EXPECT_EQ(volumeSliderStep(250), 200);
  EXPECT_EQ(volumeSliderStep(-3), 0);
  EXPECT_EQ(volumePercent(1.5), 150);
  EXPECT_EQ(volumePercent(0), 0);

  // 496 is 204 less than the given 700. The same sum would give 196 for 400 and 996 for 1200,
  // where 240 and 720 are expected instead. The flag takes off 36, as much as it adds to the
  // flyout offset.
  EXPECT_EQ(aaPanelMaxHeight(700, false), 496);
  EXPECT_EQ(aaPanelMaxHeight(700, true), 460);
  EXPECT_EQ(aaPanelMaxHeight(400, false), 240);
  EXPECT_EQ(aaPanelMaxHeight(1200, false), 720);
}

}  // namespace
}  // namespace vn::playback

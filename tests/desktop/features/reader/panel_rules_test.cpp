// The reader panel's numbers: pill width, texts from a snapshot, the layout
// budget and the menus.
#include "desktop/features/reader/chrome/panel_rules.h"

#include <gtest/gtest.h>

namespace vn::reader {
namespace {

using repositories::Book;
using repositories::Chapter;
using repositories::PlaybackSnapshot;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

// 7 px a character for every style, 6 px for the small one.
PanelMeasures fixedMeasures() {
  return {[](const QString& t) { return 7.0 * t.size(); }, [](const QString& t) { return 7.0 * t.size(); },
          [](const QString& t) { return 6.0 * t.size(); }};
}

// The position counts from the start of the book: the chapter starts at 20 min and runs 15, so 20
// min + 75 s is 75 s into it. The 1.25 speed is there to show that the time texts ignore it.
PlaybackSnapshot playing(const QString& bookId) {
  PlaybackSnapshot s;
  Book b;
  b.id = bookId;
  b.duration = minutes(90);
  s.book = b;
  s.chapter = Chapter{2, "The Third", minutes(20), minutes(15)};
  s.position = minutes(20) + seconds(75);
  s.playing = true;
  s.speed = 1.25;
  return s;
}

TEST(PanelRules, PillWidthIsClampedAndCountsDigitsAsZero) {
  // Times with the same number of digits become one text, so a width measured from it holds still
  // while the countdown runs.
  EXPECT_EQ(zeroedDigits("12:41 left"), "00:00 left");
  EXPECT_EQ(pillWidth(std::nullopt, 40, 800), 200);
  // The title adds 12 to its own width: 160 + 12 + 18 + 36 + 12 + 80 + 16 = 334.
  EXPECT_EQ(pillWidth(500, 80, 800), 334);       // a long title counts as 160
  // The sum would be 454 here.
  EXPECT_EQ(pillWidth(500, 200, 800), 360);      // and the pill stops at 360
  EXPECT_EQ(pillWidth(100, 60.2, 800), 255);     // 112 + 18 + 36 + 12 + 60.2 + 16, rounded up
  EXPECT_EQ(pillWidth(100, 60, 240), 240);       // narrower panel
  // The floor of 200 wins over the panel's limit, so the result can be wider than the 150 given.
  EXPECT_EQ(pillWidth(100, 60, 150), 200);       // never under 200
}

TEST(PanelRules, TextsForThisBookAndAnother) {
  const PanelTexts t = panelTextsFor(playing("b1"), "b1", 12, 0.42, QString("3 / 120"));
  EXPECT_TRUE(t.thisBook);
  EXPECT_EQ(t.chapterTitle, QString("The Third"));
  // The chapter index counts from 0 and the shown number from 1, so index 2 reads as 3 of 12.
  EXPECT_EQ(t.position, (ChapterPosition{3, 12}));
  EXPECT_EQ(t.scrubberMax, 15 * 60);
  EXPECT_EQ(t.scrubberValue, 75);
  EXPECT_EQ(t.elapsed, "1:15");
  // 900 − 75 = 825 s, or 13:45 in the book's own time; divided by the speed it would be 11:00.
  EXPECT_EQ(t.remaining, "-13:45");
  EXPECT_EQ(t.pillRemaining, "13:45 left");
  EXPECT_EQ(t.speed, "1.25×");
  EXPECT_EQ(t.transcription, QString("Transcribing 42%"));
  EXPECT_EQ(t.counter, QString("3 / 120"));

  // The snapshot plays b1 but the panel belongs to b2, so nothing of b1's chapter or time may
  // show.
  const PanelTexts other = panelTextsFor(playing("b1"), "b2", 12, std::nullopt, std::nullopt);
  EXPECT_FALSE(other.thisBook);
  EXPECT_EQ(other.chapterTitle, std::nullopt);
  EXPECT_EQ(other.position, std::nullopt);
  EXPECT_EQ(other.elapsed, "0:00");
  EXPECT_EQ(other.remaining, "-0:00");
  EXPECT_EQ(other.scrubberValue, 0);
  EXPECT_EQ(other.transcription, std::nullopt);

  PlaybackSnapshot sleeping = playing("b1");
  sleeping.sleepTimer = minutes(12);
  EXPECT_EQ(panelTextsFor(sleeping, "b1", 0, {}, {}).sleep, QString("12m"));
  EXPECT_EQ(panelTextsFor(sleeping, "b1", 0, {}, {}).position, std::nullopt);  // chapters still loading

  PlaybackSnapshot noChapter = playing("b1");
  noChapter.chapter.reset();
  // With no chapter the scrubber spans the whole 90-minute book.
  EXPECT_EQ(panelTextsFor(noChapter, "b1", 3, {}, {}).scrubberMax, 90 * 60);
  // With no book either, the maximum is 1 and not 0, so the scrubber's range is never empty.
  EXPECT_EQ(panelTextsFor(PlaybackSnapshot{}, "b1", 3, {}, {}).scrubberMax, 1);
}

TEST(PanelRules, BudgetDropsVolumeCharactersAndCounterTogether) {
  PanelTexts t = panelTextsFor(playing("b1"), "b1", 12, std::nullopt, QString("3 / 120"));
  const PanelMeasures m = fixedMeasures();
  const PanelBudget roomy = panelBudget(1000, t, m);
  EXPECT_FALSE(roomy.narrow);
  EXPECT_TRUE(roomy.wide);
  EXPECT_DOUBLE_EQ(roomy.side, (1000 - 144) / 2.0 - 12);
  // Counter part 7 × 7 + 25 = 74; 74 + 124 > side once side < 198, i.e. W < 564.
  EXPECT_FALSE(panelBudget(566, t, m).narrow);
  // Side is (562 − 144) / 2 − 12 = 197, one short of 198; at 566 it is 199. Without the counter
  // only 124 is needed, so the same width is no longer narrow.
  EXPECT_TRUE(panelBudget(562, t, m).narrow);
  t.counter.reset();
  EXPECT_FALSE(panelBudget(562, t, m).narrow);
  // Wide needs both labelled buttons, the Aa button and the counter on one side.
  const double chapters = 7 * 8 + 50 + 7 * 4 + 6;
  const double characters = 7 * 10 + 50;
  const double wideSide = chapters + 8 + characters + 8 + 36;
  // The counter was cleared above, so one side needs 140 + 8 + 120 + 8 + 36 = 312, which a width
  // of 792 gives exactly. At 791 the side is 311.5 and wide is lost.
  EXPECT_TRUE(panelBudget((wideSide + 12) * 2 + 144, t, m).wide);
  EXPECT_FALSE(panelBudget((wideSide + 12) * 2 + 143, t, m).wide);
}

TEST(PanelRules, TranscriptionShowsOnlyWhileTheScrubberKeeps160) {
  PanelTexts t = panelTextsFor(playing("b1"), "b1", 12, 0.5, std::nullopt);
  const PanelMeasures m = fixedMeasures();
  // W − min(0.25 W, 240) − 12 − 4·7 − 24 − 6·7 − 12 − 16·6 ≥ 160.
  const auto scrubber = [&](double W) { return W - std::min(0.25 * W, 240.0) - 12 - 28 - 24 - 42 - 12 - 96; };
  // Below 960 the quarter applies, so the room is 0.75 W − 214: the loop stops at 499 with 160.25,
  // and 498 leaves 159.5.
  double W = 400;
  while (scrubber(W) < 160) W += 1;
  EXPECT_TRUE(panelBudget(W, t, m).showTranscription);
  EXPECT_FALSE(panelBudget(W - 1, t, m).showTranscription);
}

TEST(PanelRules, MenuItems) {
  QStringList labels;
  for (const PanelMenuItem& i : speedMenuItems(1.15)) {
    labels << i.label;
    EXPECT_EQ(i.selected, i.speed == 1.15);
  }
  EXPECT_EQ(labels, (QStringList{"0.8×", "1×", "1.15×", "1.25×", "1.5×", "1.75×", "2×"}));
  // A speed that is not on the menu marks no entry.
  for (const PanelMenuItem& i : speedMenuItems(1.3)) EXPECT_FALSE(i.selected);

  const std::vector<PanelMenuItem> running = sleepMenuItems(true);
  // ASSERT ends the test here on a wrong size, since the lines below index up to 4.
  ASSERT_EQ(running.size(), 5u);
  EXPECT_EQ(running[0].label, "15m");
  EXPECT_EQ(running[3].label, "1h");
  EXPECT_EQ(running[3].sleep, minutes(60));
  EXPECT_EQ(running[4].label, "Off");
  EXPECT_EQ(running[4].sleep, std::nullopt);
  // The menu is told only that a timer runs, not which length was picked, so no length is marked.
  for (const PanelMenuItem& i : running) EXPECT_FALSE(i.selected);
  EXPECT_TRUE(sleepMenuItems(false)[4].selected);
}

}  // namespace
}  // namespace vn::reader

// The recorder's pure rules: crediting a sample, the pause gap, the playback
// phase, book positions across files and the seek-jump detector.
#include <gtest/gtest.h>

#include "shared/features/analytics/playback_signals.h"
#include "shared/features/analytics/session_rules.h"

#include <cmath>
#include <limits>

namespace vn::analytics {
namespace {

TEST(SessionRules, CreditFollowsThePositionWithinTheWallTimeAtTheSpeed) {
  // The wall time multiplied by the speed is the expected advance. The position's own advance is
  // credited while it is at most 2 s beyond that. For example, 5,000 ms at 1.5 expects 7,500, so
  // an advance of 9,500 stands and 9,501 falls back to 7,500. The cap of five times the wall time
  // comes on top: at speed 6.0 the advance matches the expected 30,000, yet 25,000 is credited.
  struct Case {
    qint64 from, to, wall;
    double speed;
    qint64 credited;
    const char* why;
  } cases[] = {
      {0, 7'500, 5'000, 1.5, 7'500, "the position's advance"},
      {0, 30'000, 5'000, 1.5, 7'500, "ran ahead beyond 2 s: the wall time at the speed"},
      {0, 9'500, 5'000, 1.5, 9'500, "2 s ahead is still the position's own"},
      {0, 9'501, 5'000, 1.5, 7'500, "one more is a run ahead"},
      {10'000, 9'000, 5'000, 1.0, 5'000, "went back: the expected time, never negative"},
      {0, 5'000, 0, 1.0, 0, "no wall time"},
      {0, 5'000, -5, 1.0, 0, "negative wall time"},
      {0, 30'000, 5'000, 6.0, 25'000, "never more than five times the wall time"},
      {0, 3, 2, 0.25, 3, "2 ms at a quarter: 0.5 rounds to 1, the advance of 3 is within 2 s"},
  };
  // The reason is printed with a failure, since the loop gives each case the same source line.
  for (const Case& c : cases) EXPECT_EQ(creditedPlayedMs(c.from, c.to, c.wall, c.speed), c.credited) << c.why;
}

TEST(SessionRules, APauseEndsItsSessionAfterTenMinutes) {
  // The first argument is when the pause began, the second is now. The limit is inclusive: 599,999
  // ms is still a pause, 600,000 ms ends the session.
  EXPECT_FALSE(pauseGapElapsed(1'000, 1'000 + 599'999));
  EXPECT_TRUE(pauseGapElapsed(1'000, 1'000 + 600'000));
}

TEST(PlaybackSignalsRules, PhaseFollowsTheProcessingState) {
  using audio::ProcessingState;
  // The playing flag is true in these first three cases, yet the processing state decides. The
  // flag matters once there is something to play: buffering with it counts as playing, ready
  // without it as paused.
  EXPECT_EQ(phaseFor(true, ProcessingState::idle), PlaybackPhase::idle);
  EXPECT_EQ(phaseFor(true, ProcessingState::loading), PlaybackPhase::loading);
  EXPECT_EQ(phaseFor(true, ProcessingState::completed), PlaybackPhase::completed);
  EXPECT_EQ(phaseFor(true, ProcessingState::buffering), PlaybackPhase::playing);
  EXPECT_EQ(phaseFor(false, ProcessingState::ready), PlaybackPhase::paused);
}

// Separate files need just an index and a length. The start and end are for marks inside one
// shared file.
db::BookChapter chapter(int index, qint64 durationMs, qint64 startMs = 0, std::optional<qint64> endMs = {}) {
  db::BookChapter c;
  c.bookId = QStringLiteral("b");
  c.chapterIndex = index;
  c.audioPath = QStringLiteral("b.%1.mp3").arg(index);
  c.durationMs = durationMs;
  c.startMs = startMs;
  c.endMs = endMs;
  return c;
}

TEST(PlaybackSignalsRules, BookPositionsAcrossSeparateFilesAndEmbeddedMarks) {
  // The lengths add up to starts at 0, 10, 30 and 60 s and to a whole book of 68 s.
  const audio::ChapterTimeline files(audio::AudioTopology::separateFiles,
                                     {chapter(0, 10'000), chapter(1, 20'000), chapter(2, 30'000), chapter(3, 8'000)},
                                     68'000);
  EXPECT_EQ(bookPositionMs(3, 5'000, &files), 65'000) << "chapter 3 starts at 60 s";
  // The 50 s are cut to the 8 s the chapter lasts: 60 + 8 = 68 s.
  EXPECT_EQ(bookPositionMs(3, 50'000, &files), 68'000) << "at most the chapter's length";
  EXPECT_EQ(bookPositionMs(9, 1'000, &files), 61'000) << "beyond the list is the last chapter";
  EXPECT_EQ(bookPositionMs(std::nullopt, 1'000, &files), 1'000) << "no index is the first";
  EXPECT_EQ(bookPositionMs(2, 1'234, nullptr), 1'234) << "without a timeline the source is the book";

  std::vector<db::BookChapter> marks = {chapter(0, 10'000, 0, 10'000), chapter(1, 20'000, 10'000, 30'000)};
  // Both marks point to one file, which is what sets an embedded timeline apart from the separate
  // paths chapter() gives.
  for (auto& c : marks) c.audioPath = QStringLiteral("b.m4b");
  const audio::ChapterTimeline embedded(audio::AudioTopology::embeddedTimeline, marks, 30'000);
  // In a single file the source position already is the book position. It gets no chapter offset
  // and is not cut at 10 s, where mark 0 ends.
  EXPECT_EQ(bookPositionMs(0, 15'000, &embedded), 15'000);
}

TEST(PlaybackSignalsRules, TheDetectorReportsMovesNormalPlaybackCannotExplain) {
  // Each event gives the playing flag, the wall time, the position and the speed. The detector
  // predicts the position from the event before and allows 2,000 ms of difference.
  SeekJumpDetector d;
  EXPECT_FALSE(d.onEvent(true, 0, 50'000, 2.0)) << "nothing to compare with";
  EXPECT_FALSE(d.onEvent(true, 1'000, 52'000, 2.0)) << "2 s at double speed";
  // From 52,000, one second at double speed predicts 54,000. The position is 56,001, which is
  // 2,001 off and so a jump.
  const auto jump = d.onEvent(true, 2'000, 52'000 + 2'000 + 2'001, 2.0);
  ASSERT_TRUE(jump);
  // The jump starts at the predicted position, not at 52,000, the last one seen.
  EXPECT_EQ(jump->fromMs, 54'000);
  EXPECT_EQ(jump->toString(), QStringLiteral("SeekJump(54000 -> 56001)"));

  SeekJumpDetector paused;
  paused.onEvent(false, 0, 10'000, 1.0);
  EXPECT_FALSE(paused.onEvent(false, 5'000, 12'000, 1.0)) << "2,000 while paused";
  // An event becomes the new reference even when it was no jump: 14,001 is measured from 12,000,
  // not from 10,000.
  EXPECT_TRUE(paused.onEvent(false, 6'000, 14'001, 1.0)) << "2,001 while paused";

  SeekJumpDetector unusable;
  // Neither NaN nor 0.0 can predict anything, so 1.0 stands in: 3 s of wall time then explain the
  // move to 3,000.
  unusable.onEvent(true, 0, 0, std::numeric_limits<double>::quiet_NaN());
  EXPECT_FALSE(unusable.onEvent(true, 3'000, 3'000, 0.0)) << "a speed that is no number predicts at 1.0";
  // A reset drops the reference, so the next event is treated like the first and even 900,000 is
  // accepted.
  unusable.reset();
  EXPECT_FALSE(unusable.onEvent(true, 4'000, 900'000, 1.0)) << "after a reset nothing is a jump";
}

}  // namespace
}  // namespace vn::analytics

// Playback as the listening recorder reads it, over the real player session
// and its provider: the timeline follows the ready book, repeats of
// "playing" are dropped, idle and loading forget the past, buffering plays
// nothing; and what the recorder's own cell refreshes when a session ends.
#include "shared/core/db/analytics_providers.h"
#include "shared/features/analytics/analytics_refresh_tick.h"
#include "shared/features/analytics/engagement_measures.h"
#include "shared/features/analytics/playback_signals.h"
#include "shared/features/analytics/session_clock.h"
#include "shared/features/analytics/session_tracker.h"
#include "tests/support/player/player_fixture.h"

#include <map>
#include <string>

namespace vn::analytics {
namespace {

using audio::ProcessingState;
using vn::test::await;
using Ms = std::chrono::milliseconds;

class PlaybackSignalsTest : public player::test::PlayerFixture {
 protected:
  std::vector<services::Override> moreOverrides() override {
    return {sessionClockProvider.overrideWithValue(std::make_shared<SessionClock>(clock_)),
            counted("wordsToday", db::wordsTodayProvider),
            counted("engagementSnapshot", engagementSnapshotProvider),
            counted("engagementTrend", engagementTrendProvider),
            counted("listeningStreak", db::thresholdStreakProvider),
            counted("wordsThisWeek", db::wordsThisWeekProvider),
            counted("wordsThisMonth", db::wordsThisMonthProvider),
            counted("totalListeningDays", db::totalListeningDaysProvider),
            counted("thisWeekActivity", db::thisWeekActivityProvider),
            counted("streakState", db::streakStateProvider)};
  }
  // A figure the insights read, in a cell that counts how often it is made
  // and depends on nothing else, so only an invalidation makes it again.
  template <class T>
  services::Override counted(const char* name, const services::NotifierProvider<services::FutureNotifier<T>>& p) {
    builds_[name] = 0;
    watchFigures_.push_back([this, &p] { registry_->watch(p, &screen_, [](const auto&) {}); });
    return p.overrideWith([this, name](services::Ref&) {
      ++builds_[name];
      return std::make_shared<services::FutureNotifier<T>>(services::AsyncValue<T>::loading());
    });
  }
  std::map<std::string, int> builds_;
  std::vector<std::function<void()>> watchFigures_;
  QObject screen_;
  void SetUp() override {
    PlayerFixture::SetUp();
    signals_ = registry_->read(playbackSignalsProvider);
    QObject::connect(signals_.get(), &PlaybackSignals::jumped, &context_,
                     [this](const SeekJump& j) { jumps_.push_back(j); });
    QObject::connect(signals_.get(), &PlaybackSignals::playingChanged, &context_,
                     [this](bool p) { playing_.push_back(p); });
  }
  void TearDown() override {
    signals_.reset();
    PlayerFixture::TearDown();
  }
  // `afterMs` after the last report the engine reports `state` at `positionMs`
  // of source `index`, playing or not.
  void report(qint64 afterMs, qint64 positionMs, ProcessingState state = ProcessingState::ready, bool playing = true,
              std::optional<int> index = 0) {
    clock_->advance(Ms(afterMs));
    player_->playingNow = playing;
    player_->stateNow = state;
    player_->positionNow = Ms(positionMs);
    player_->indexNow = index;
    player_->publish();
    settle();
  }
  // Loads without playing, so no report of the player's own comes after the
  // book is ready.
  void loadPaused(const QString& bookId) {
    await(session_->load(bookId, std::nullopt, false));
    settle();
    ASSERT_TRUE(state().ready);
  }

  std::shared_ptr<PlaybackSignals> signals_;
  std::vector<SeekJump> jumps_;
  std::vector<bool> playing_;
};

TEST_F(PlaybackSignalsTest, TheTimelineFollowsTheReadyBookAndANewBookStartsWithoutAJump) {
  player_->indexNow = 2;
  player_->positionNow = Ms(5'000);
  EXPECT_EQ(signals_->positionMs(), 5'000) << "before any book the source position is the book's";

  addBook("files", 180'000, 0, separate(3));
  loadPaused("files");
  player_->indexNow = 2;
  player_->positionNow = Ms(5'000);
  EXPECT_EQ(signals_->positionMs(), 125'000) << "chapter 3 of three one-minute files";
  player_->indexNow = 7;
  EXPECT_EQ(signals_->positionMs(), 125'000) << "an index past the list is the last chapter";

  report(0, 5'000, ProcessingState::ready, true, 2);
  report(1'000, 6'000, ProcessingState::ready, true, 2);
  ASSERT_TRUE(jumps_.empty());

  // Another book: its first report is far from where the first one was, and
  // is no jump; the one after it, just as far again, is.
  addBook("marks", 180'000, 0, embedded(3));
  loadPaused("marks");
  jumps_.clear();
  report(1'000, 170'000, ProcessingState::ready, true, 0);
  EXPECT_TRUE(jumps_.empty()) << "a new timeline forgets the old book's position";
  EXPECT_EQ(signals_->positionMs(), 170'000) << "one file with marks: the file position";
  report(1'000, 20'000, ProcessingState::ready, true, 0);
  ASSERT_EQ(jumps_.size(), 1u);
  EXPECT_EQ(jumps_[0], (SeekJump{171'000, 20'000}));

  // A session that is loading keeps the timeline it had.
  jumps_.clear();
  report(0, 0, ProcessingState::idle, false, 0);
  report(1'000, 20'000, ProcessingState::ready, false, 0);
  report(1'000, 20'000, ProcessingState::ready, false, 0);
  EXPECT_TRUE(jumps_.empty());
}

TEST_F(PlaybackSignalsTest, IdleAndLoadingForgetThePastAndBufferingPlaysNothing) {
  addBook("one", 3'600'000, 0, {});
  loadPaused("one");
  struct Step {
    qint64 afterMs;
    qint64 positionMs;
    ProcessingState state;
  };
  struct Case {
    const char* why;
    std::vector<Step> steps;
    std::vector<SeekJump> jumps;
  };
  const auto ready = ProcessingState::ready;
  const Case cases[] = {
      {"playing on at the speed", {{0, 10'000, ready}, {1'000, 11'000, ready}, {3'000, 14'000, ready}}, {}},
      {"a stall while ready is a jump back",
       {{0, 10'000, ready}, {1'000, 11'000, ready}, {3'000, 11'100, ready}},
       {{14'000, 11'100}}},
      {"buffering predicts no advance for the next report",
       {{0, 10'000, ready}, {1'000, 11'000, ProcessingState::buffering}, {3'000, 11'100, ready}},
       {}},
      {"a jump without anything between", {{0, 10'000, ready}, {1'000, 500'000, ready}}, {{11'000, 500'000}}},
      {"idle forgets the last position", {{0, 10'000, ready}, {1'000, 0, ProcessingState::idle}, {1'000, 500'000, ready}}, {}},
      {"loading forgets the last position",
       {{0, 10'000, ready}, {1'000, 0, ProcessingState::loading}, {1'000, 500'000, ready}},
       {}},
  };
  for (const Case& c : cases) {
    report(0, 0, ProcessingState::idle, false);
    jumps_.clear();
    for (const Step& s : c.steps) report(s.afterMs, s.positionMs, s.state, true);
    EXPECT_EQ(jumps_, c.jumps) << c.why;
  }
}

TEST_F(PlaybackSignalsTest, PlayingIsReportedOnlyWhenItChanges) {
  ASSERT_TRUE(playing_.empty());
  struct Step {
    bool playing;
    ProcessingState state;
  };
  for (const Step& s : {Step{true, ProcessingState::ready}, Step{true, ProcessingState::ready},
                        Step{true, ProcessingState::buffering}, Step{false, ProcessingState::ready},
                        Step{false, ProcessingState::buffering}, Step{true, ProcessingState::loading},
                        Step{true, ProcessingState::idle}, Step{true, ProcessingState::ready},
                        Step{true, ProcessingState::completed}}) {
    engineState(s.playing, s.state);
    settle();
  }
  EXPECT_EQ(playing_, (std::vector<bool>{true, false, true, false}))
      << "ready and buffering both play; a repeat is dropped; loading, idle and completed do not play";
  EXPECT_FALSE(signals_->isPlaying());
  EXPECT_EQ(signals_->phase(), PlaybackPhase::completed);
}

// The recorder's real cell over the same player: a session that ends with
// time played rebuilds every figure the insights read and bumps the tick; one
// with nothing played leaves them all as they were.
TEST_F(PlaybackSignalsTest, ASessionWithTimePlayedRefreshesEveryListeningFigure) {
  auto tracker = registry_->notifier(sessionTrackerProvider);
  auto tick = registry_->notifier(analyticsRefreshTickProvider);
  const int tickBefore = tick->state();
  // Watched, as a screen would, so each figure is made once now.
  for (const auto& watch : watchFigures_) watch();
  std::map<std::string, int> once;
  for (const auto& [name, n] : builds_) once[name] = 1;
  std::map<std::string, int> twice;
  for (const auto& [name, n] : builds_) twice[name] = 2;
  // The streak's cell has two names, and the refresh names both.
  twice["listeningStreak"] = 3;
  ASSERT_EQ(builds_, once);

  addBook("one", 3'600'000, 0, {});
  loadPaused("one");
  report(0, 0, ProcessingState::ready, true);
  report(0, 0, ProcessingState::ready, false);
  await(tracker->settled());
  await(tracker->endOpenSession());
  settle();
  EXPECT_EQ(builds_, once) << "nothing was played";
  EXPECT_EQ(tick->state(), tickBefore);

  for (qint64 at = 5'000; at <= 60'000; at += 5'000) {
    report(5'000, at, ProcessingState::ready, true);
    await(tracker->settled());
  }
  ASSERT_TRUE(tracker->openSessionId());
  await(tracker->endOpenSession());
  settle();
  EXPECT_EQ(builds_, twice) << "each figure is made again";
  EXPECT_EQ(tick->state(), tickBefore + 1);
}

}  // namespace
}  // namespace vn::analytics

// Verified seeks against a scripted engine: landing, tolerance, clamping,
// retries, read failures, the unverified log line, landings and the
// settling flag. Waits are injected, so no case sleeps.
#include "shared/core/audio/seek_verification.h"

#include "shared/core/diagnostics/app_log.h"
#include "tests/support/await_task.h"
#include "tests/support/audio/fake_audio_player.h"
#include "tests/support/data_folder/app_log_lines.h"
#include "tests/support/data_folder/scoped_app_log.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace vn::audio {
namespace {

using namespace std::chrono_literals;
using diagnostics::AppLog;
using test::FakeAudioPlayer;

// Each case sets up a fake player, runs one or more seeks through the fixture's helper, and then
// checks the returned result, the engine calls recorded and the lines written to the log. The fake
// lands on the requested position by itself, so cases that need a miss replace its seek hook, and
// cases that need a throw set its failure hooks. The counts show the retry plan: three attempts at
// most, with seven waits of 50 ms in an attempt that never lands. The last two tests need no
// fixture and check the settling tokens and the loading test directly.
class SeekVerifyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_.emplace(dir_.path());
    player_ = std::make_shared<FakeAudioPlayer>();
    // Gives the upper bound that targets are clamped to, so a case that seeks past 10,000 ms gets
    // a different target back.
    player_->durationNow = 10000ms;
  }
  void TearDown() override { log_.reset(); }

  SeekVerificationResult seek(std::chrono::milliseconds target, SeekVerifyOptions options = {},
                              std::shared_ptr<SeekSettlingNotifier> settling = nullptr) {
    // Replaces whatever wait the caller passed and finishes at once, so the length of waits_
    // equals the number of pauses between reads. The hook runs after the delay is recorded and
    // before the next read, which lets a case move the player between two polls.
    options.wait = [this](std::chrono::milliseconds delay) -> QCoro::Task<void> {
      waits_.push_back(delay);
      if (duringWait_) duringWait_();
      co_return;
    };
    return test::await(seekAndVerify(player_, target, std::move(settling), std::move(options)));
  }

  std::vector<nlohmann::json> logLines() const { return test::appLogLines(dir_.path()); }

  static QString errorText(const SeekVerificationResult& r) { return AppLog::errorText(r.error); }

  // Declared before log_, so the directory outlives the log that writes into it, even without the
  // reset in TearDown.
  QTemporaryDir dir_;
  std::optional<test::ScopedAppLog> log_;
  std::shared_ptr<FakeAudioPlayer> player_;
  std::vector<std::chrono::milliseconds> waits_;
  std::function<void()> duringWait_;
};

TEST_F(SeekVerifyTest, LandingOnTheFirstReadCostsOneSeekAndNoWait) {
  const auto r = seek(4000ms);
  EXPECT_TRUE(r.verified());
  EXPECT_TRUE(r.seekAccepted);
  EXPECT_EQ(r.target, 4000ms);
  EXPECT_EQ(r.actual, 4000ms);
  EXPECT_EQ(r.toleranceMs, 100);
  EXPECT_EQ(player_->seeks.size(), 1u);
  EXPECT_TRUE(waits_.empty());
  EXPECT_TRUE(logLines().empty());
}

// The limit is inclusive on both sides: with a target of 5000 ms, landings at 4900 and 5100 pass,
// while 4899 and 5101 fail.
TEST_F(SeekVerifyTest, ToleranceIsOneHundredMilliseconds) {
  struct Case {
    std::chrono::milliseconds offset;
    bool verified;
  };
  for (const Case& c : {Case{100ms, true}, Case{-100ms, true}, Case{101ms, false}, Case{-101ms, false}}) {
    // The player and the wait list are shared by all rounds of the loop, so the counts checked
    // below need a fresh start in each.
    player_->seeks.clear();
    waits_.clear();
    player_->onSeek = [&](FakeAudioPlayer& p, std::chrono::milliseconds target, std::optional<int>) {
      p.positionNow = target + c.offset;
    };
    const auto r = seek(5000ms);
    EXPECT_EQ(r.verified(), c.verified) << c.offset.count();
    EXPECT_EQ(r.deltaMs(), c.offset.count());
    if (!c.verified) {
      EXPECT_EQ(player_->seeks.size(), 3u);
      // Three attempts with seven waits each make 21. A miss is retried in full, even though the
      // position never changes between polls.
      EXPECT_EQ(waits_.size(), 21u);
      EXPECT_TRUE(std::all_of(waits_.begin(), waits_.end(), [](auto w) { return w == 50ms; }));
      EXPECT_EQ(errorText(r), QString::fromUtf8("Native seek exceeded ±100ms"));
      // Accepted and verified are separate answers: the engine took the seek without an error but
      // ended up outside the tolerance.
      EXPECT_TRUE(r.seekAccepted);
    }
  }
}

TEST_F(SeekVerifyTest, LandingAfterSomePollsStopsPolling) {
  int polls = 0;
  // The empty hook keeps the fake from landing by itself, so only the third wait below can bring
  // the position to the target.
  player_->onSeek = [](FakeAudioPlayer&, std::chrono::milliseconds, std::optional<int>) {};
  duringWait_ = [&] {
    if (++polls == 3) player_->positionNow = 2000ms;
  };
  const auto r = seek(2000ms);
  EXPECT_TRUE(r.verified());
  EXPECT_EQ(waits_.size(), 3u);
  EXPECT_EQ(player_->seeks.size(), 1u);
}

// The result carries the clamped target, not the one asked for, so the difference is measured
// against a place the item really has: 15,000 becomes 10,000 and -250 becomes 0.
TEST_F(SeekVerifyTest, TargetsAreClampedIntoTheItem) {
  auto r = seek(15000ms);
  EXPECT_EQ(r.target, 10000ms);
  EXPECT_EQ(player_->seeks.back().first, 10000ms);
  EXPECT_TRUE(r.verified());
  r = seek(-250ms);
  EXPECT_EQ(r.target, 0ms);
  EXPECT_EQ(player_->seeks.back().first, 0ms);
  EXPECT_TRUE(r.verified());
  // Without a known duration only the lower bound applies.
  player_->durationNow.reset();
  r = seek(15000ms);
  EXPECT_EQ(r.target, 15000ms);
  // With no playback event to read, the lower bound still holds and -1 becomes 0.
  player_->hasEvent = false;
  r = seek(-1ms);
  EXPECT_EQ(r.target, 0ms);
}

TEST_F(SeekVerifyTest, TheItemMustMatchWhenOneIsAsked) {
  player_->onSeek = [](FakeAudioPlayer& p, std::chrono::milliseconds target, std::optional<int>) {
    p.positionNow = target;  // right position, item left unchanged
  };
  player_->indexNow = 1;
  auto r = seek(3000ms, {.index = 2});
  EXPECT_FALSE(r.verified());
  EXPECT_EQ(r.index, 2);
  EXPECT_EQ(r.actualIndex, 1);
  // A wrong item counts as a miss even at the right position, so all three attempts are used up,
  // and the retries keep asking for item 2.
  EXPECT_EQ(player_->seeks.size(), 3u);
  EXPECT_EQ(player_->seeks.back().second, 2);
  r = seek(3000ms);
  EXPECT_TRUE(r.verified()) << "with no item asked only the position counts";
  EXPECT_EQ(r.index, std::nullopt);
  EXPECT_EQ(r.actualIndex, 1);
}

TEST_F(SeekVerifyTest, SeekWhileLoadingThatLandsIsVerified) {
  player_->stateNow = ProcessingState::loading;
  const auto r = seek(1500ms);
  EXPECT_TRUE(r.verified());
  EXPECT_TRUE(r.seekAccepted);
}

// While the player is loading, an engine call that returns without an error is not enough to count
// as accepted; only a landing shows that the seek took effect. Compare the tolerance case, where a
// miss outside loading stays accepted.
TEST_F(SeekVerifyTest, SeekWhileLoadingThatNeverLandsHasNoLanding) {
  player_->stateNow = ProcessingState::loading;
  player_->onSeek = [](FakeAudioPlayer&, std::chrono::milliseconds, std::optional<int>) {};
  player_->positionNow = 0ms;
  const auto r = seek(5000ms);
  EXPECT_FALSE(r.verified());
  EXPECT_FALSE(r.seekAccepted);
  EXPECT_FALSE(r.hasLanding());
}

TEST_F(SeekVerifyTest, FailedEngineSeeksAreLoggedAndRetried) {
  player_->seekFailure = [](int call) {
    // Calls are counted from 1, so the first two throw and the third goes through.
    return call < 3 ? std::make_exception_ptr(std::runtime_error("engine busy")) : nullptr;
  };
  auto r = seek(700ms);
  EXPECT_TRUE(r.verified()) << "the third attempt lands";
  EXPECT_EQ(player_->seeks.size(), 3u);
  // An attempt whose engine call threw still polls for its full seven waits before the next one,
  // so two failures cost 14.
  EXPECT_EQ(waits_.size(), 14u);
  auto lines = logLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["feature"], "audio-seek");
  EXPECT_EQ(lines[0]["error"], "engine busy");

  player_->seeks.clear();
  player_->seekFailure = [](int) { return std::make_exception_ptr(std::runtime_error("engine gone")); };
  // The player already stands at 700 ms from the seek before, yet the result is not verified: a
  // matching position does not make up for engine calls that all threw.
  r = seek(700ms);
  EXPECT_FALSE(r.verified());
  EXPECT_FALSE(r.seekAccepted);
  EXPECT_EQ(errorText(r), "engine gone");
  EXPECT_EQ(player_->seeks.size(), 3u);
}

// A seek that throws is tried again, but a position that cannot be read ends the whole run: one
// seek, one wait, and no second attempt.
TEST_F(SeekVerifyTest, AReadingFailureStopsTheAttempts) {
  player_->onSeek = [](FakeAudioPlayer&, std::chrono::milliseconds, std::optional<int>) {};
  const int readsBefore = player_->positionReads;
  player_->readFailure = [readsBefore](int read) {
    // The first read after the seek's own baseline reading succeeds, the second fails.
    return read == readsBefore + 4 ? std::make_exception_ptr(std::runtime_error("engine unreadable")) : nullptr;
  };
  const auto r = seek(6000ms);
  EXPECT_FALSE(r.verified());
  EXPECT_EQ(errorText(r), "engine unreadable");
  EXPECT_EQ(player_->seeks.size(), 1u);
  EXPECT_EQ(waits_.size(), 1u);
  const auto lines = logLines();
  // The read error is logged first, followed by the summary line, which reports the single attempt
  // made.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["feature"], "audio-seek");
  EXPECT_EQ(lines[0]["error"], "engine unreadable");
  EXPECT_NE(lines[1]["error"].get<std::string>().find("attempts=1"), std::string::npos);
}

TEST_F(SeekVerifyTest, UnverifiedSeekIsLoggedWithItsReadings) {
  player_->onSeek = [](FakeAudioPlayer& p, std::chrono::milliseconds, std::optional<int>) { p.positionNow = 80ms; };
  player_->indexNow = 3;
  auto r = seek(5000ms, {.index = 3, .fileType = QStringLiteral("mp3")});
  EXPECT_FALSE(r.hasLanding());
  auto lines = logLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["feature"], "audio-seek");
  // The delta is actual minus target, 80 - 5000 = -4920, so a negative value means the player
  // stopped short.
  EXPECT_EQ(lines[0]["error"],
            "seek_unverified targetMs=5000 actualMs=80 deltaMs=-4920 durationMs=10000 index=3 actualIndex=3 "
            "attempts=3 ext=mp3");

  player_->durationNow.reset();
  player_->indexNow.reset();
  r = seek(90ms + 200ms);
  lines = logLines();
  // The log keeps the line from the first seek, so the new one is at index 1.
  ASSERT_EQ(lines.size(), 2u);
  // Missing values are written as numbers, 0 for the duration and -1 for both indexes, while an
  // empty file type drops the ext field altogether.
  EXPECT_EQ(lines[1]["error"],
            "seek_unverified targetMs=290 actualMs=80 deltaMs=-210 durationMs=0 index=-1 actualIndex=-1 attempts=3");
}

// A reading within the first 100 ms is no landing when the target lies beyond them, since the
// player may simply still be at the start. So 80 for a target of 5000 fails, 80 for 90 passes, and
// 100 for 101 fails. Without an accepted seek even 4000 is no landing.
TEST_F(SeekVerifyTest, LandingNeedsAnAcceptedSeekAwayFromTheStart) {
  struct Case {
    bool accepted;
    std::chrono::milliseconds actual;
    std::chrono::milliseconds target;
    bool landing;
  };
  for (const Case& c : {Case{true, 80ms, 5000ms, false}, Case{true, 80ms, 90ms, true}, Case{true, 101ms, 5000ms, true},
                        Case{false, 4000ms, 5000ms, false}, Case{true, 100ms, 101ms, false}}) {
    SeekVerificationResult r;
    r.seekAccepted = c.accepted;
    r.actual = c.actual;
    r.target = c.target;
    EXPECT_EQ(r.hasLanding(), c.landing) << c.actual.count() << " " << c.target.count();
  }
}

TEST_F(SeekVerifyTest, SettlingFlagIsRaisedWhileTheSeekRuns) {
  auto settling = std::make_shared<SeekSettlingNotifier>();
  std::vector<bool> seen;
  player_->onSeek = [&](FakeAudioPlayer&, std::chrono::milliseconds, std::optional<int>) {};
  duringWait_ = [&] {
    seen.push_back(settling->state());
    player_->positionNow = 1000ms;
  };
  const auto r = seek(1000ms, {}, settling);
  EXPECT_TRUE(r.verified());
  // The first read misses, the single wait sees the flag raised and moves the player, and the next
  // read lands, so exactly one value is seen.
  EXPECT_EQ(seen, std::vector<bool>{true});
  EXPECT_FALSE(settling->state());
}

// Each begin() hands out a higher token, and end() clears the flag only for the latest one.
// Overlapping seeks therefore keep it raised until the newest ends, and ending the same token
// twice changes nothing.
TEST(SeekSettling, OnlyTheNewestTokenClears) {
  SeekSettlingNotifier settling;
  EXPECT_FALSE(settling.state());
  const int first = settling.begin();
  const int second = settling.begin();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  settling.end(first);
  EXPECT_TRUE(settling.state()) << "an earlier seek ending must not clear a later one";
  settling.end(second);
  EXPECT_FALSE(settling.state());
  settling.end(second);
  EXPECT_FALSE(settling.state());
}

// Buffering must not count as loading, because a seek is judged by stricter rules while the player
// loads.
TEST(SeekIsLoading, ReadsTheProcessingState) {
  FakeAudioPlayer player;
  player.stateNow = ProcessingState::loading;
  EXPECT_TRUE(isLoading(player));
  player.stateNow = ProcessingState::buffering;
  EXPECT_FALSE(isLoading(player));
}

}  // namespace
}  // namespace vn::audio

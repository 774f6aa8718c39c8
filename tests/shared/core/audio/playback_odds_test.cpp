// The pieces around playback: audio diagnostics and their log texts, the
// audio session, the system volume, the keep-alive queue, the player mode
// and the engine's providers.
#include "shared/core/audio/audio_diagnostics.h"
#include "shared/core/audio/audio_player_providers.h"
#include "shared/core/audio/player_mode.h"
#include "shared/core/audio/silent_audio_player.h"
#include "shared/core/audio/transcription_keep_alive.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/storage/async_queue.h"
#include "shared/core/util/clock/manual_clock.h"
#include "tests/support/await_task.h"
#include "tests/support/audio/fake_audio_player.h"
#include "tests/support/data_folder/app_log_lines.h"
#include "tests/support/data_folder/scoped_app_log.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace vn::audio {
namespace {

using namespace std::chrono_literals;
using diagnostics::AppLog;
using test::FakeAudioPlayer;

// Several suites below use this fixture under other names, so that their tests are grouped by
// subject while sharing the log set-up. Members are destroyed in reverse order, which keeps the
// directory alive longer than the log that writes into it.
class LoggedTest : public ::testing::Test {
 protected:
  void SetUp() override { log_.emplace(dir_.path()); }
  void TearDown() override {
    // Detaching comes first, so that no player event can reach the diagnostics once the test's log
    // has been closed.
    diagnostics_->detach();
    log_.reset();
  }
  std::vector<nlohmann::json> logLines() const { return test::appLogLines(dir_.path()); }
  // Breadcrumbs are reached through a static function and don't belong to the fixture's log
  // object. The tests therefore look at the last one or at the growth from an earlier count, not
  // at a total.
  static QStringList crumbs() { return AppLog::breadcrumbs(); }

  QTemporaryDir dir_;
  std::optional<test::ScopedAppLog> log_;
  std::shared_ptr<AudioDiagnostics> diagnostics_ = std::make_shared<AudioDiagnostics>();
};

// A platform audio session driven by the test.
class TestSession : public AudioSession {
 public:
  // These three values reappear in the session log line as cat=playback opts=none mode=default.
  Configuration configuration() const override { return {"playback", "none", "default"}; }
};

using AudioDiagnosticsTest = LoggedTest;

TEST_F(AudioDiagnosticsTest, PlayerStatesBecomeBreadcrumbs) {
  auto player = std::make_shared<FakeAudioPlayer>();
  test::await(diagnostics_->attach(player));
  EXPECT_TRUE(diagnostics_->attached());
  // Nothing has been published yet, so this breadcrumb comes from subscribing, which delivers the
  // stream's current value at once.
  EXPECT_EQ(crumbs().last(), "audio: playing=false state=idle") << "the current state comes first";
  player->stateNow = ProcessingState::ready;
  player->playingNow = true;
  player->publish();
  EXPECT_EQ(crumbs().last(), "audio: playing=true state=ready");
  player->fail(std::make_exception_ptr(std::runtime_error("decoder died")));
  const auto lines = logLines();
  // One line after two states and an error: states leave breadcrumbs only, while the error becomes
  // a log entry.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["feature"], "audio-playerstate");
  EXPECT_EQ(lines[0]["error"], "decoder died");
}

TEST_F(AudioDiagnosticsTest, SecondAttachAddsNoSubscription) {
  auto player = std::make_shared<FakeAudioPlayer>();
  test::await(diagnostics_->attach(player));
  test::await(diagnostics_->attach(player));
  const int before = crumbs().size();
  player->playingNow = true;
  player->publish();
  // A second subscription would record the same state twice and give before + 2.
  EXPECT_EQ(crumbs().size(), before + 1);
  diagnostics_->detach();
  EXPECT_FALSE(diagnostics_->attached());
  player->playingNow = false;
  player->publish();
  EXPECT_EQ(crumbs().size(), before + 1) << "detached: nothing more";
  test::await(diagnostics_->attach(player));
  // One of the two came from the first publish and one from attaching again, which delivers the
  // current state. The publish made while detached left nothing.
  EXPECT_EQ(crumbs().size(), before + 2);
}

TEST_F(AudioDiagnosticsTest, SnapshotBeforeAnyState) {
  diagnostics_->snapshot();
  // With no player attached there is no state to report, so both values are written as null. The
  // snapshot then stays a breadcrumb and makes no log entry.
  EXPECT_EQ(crumbs().last(), "audio-snapshot[transcription-start] playing=null state=null");
  EXPECT_TRUE(logLines().empty());
}

TEST_F(AudioDiagnosticsTest, SnapshotWhilePlayingIsAnEvent) {
  auto player = std::make_shared<FakeAudioPlayer>();
  player->playingNow = true;
  player->stateNow = ProcessingState::buffering;
  // The state is published before attaching, so the diagnostics learn it from the value delivered
  // on subscribing.
  player->publish();
  test::await(diagnostics_->attach(player));
  diagnostics_->snapshot();
  const auto lines = logLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["feature"], "audio");
  EXPECT_EQ(lines[0]["error"], "audio-snapshot[transcription-start] playing=true state=buffering");
}

TEST_F(AudioDiagnosticsTest, SessionLogHasNoSessionPartHere) {
  auto player = std::make_shared<FakeAudioPlayer>();
  player->stateNow = ProcessingState::ready;
  player->publish();
  test::await(diagnostics_->attach(player));
  test::await(diagnostics_->logSession(QStringLiteral("play-start")));
  const auto lines = logLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["feature"], "audio");
  // attach() was called without a platform, so the text ends after the player state. With a
  // session, the cat, opts and mode parts would follow.
  EXPECT_EQ(lines[0]["error"], "audio-session[play-start] playing=false state=ready");
}

TEST_F(AudioDiagnosticsTest, PlatformSessionEventsAreLogged) {
  auto player = std::make_shared<FakeAudioPlayer>();
  auto session = std::make_shared<TestSession>();
  auto clock = std::make_shared<clock::ManualClock>();
  // The session comes from a coroutine, and the manual clock lets the twelve-second watch be
  // tested without real waiting.
  AudioDiagnosticsPlatform platform{true,
                                    [session]() -> QCoro::Task<std::shared_ptr<AudioSession>> { co_return session; },
                                    clock};
  test::await(diagnostics_->attach(player, platform));

  emit session->becomingNoisy();
  EXPECT_EQ(crumbs().last(), "audio: becoming-noisy (output route lost)");
  emit session->devicesChanged(2, 1);
  EXPECT_EQ(crumbs().last(), "audio: devices changed +2 -1");
  emit session->interruptionBegan();
  EXPECT_EQ(crumbs().last(), "audio: interruption begin type=unknown");
  // The watch looks for sound that stays away after an interruption. With nothing playing there is
  // no sound to miss, so no timer may be started.
  EXPECT_EQ(clock->activeTimers(), 0) << "not playing: no watch";

  player->playingNow = true;
  player->publish();
  emit session->becomingNoisy();
  emit session->interruptionBegan();
  clock->advance(11s);
  // The first interruption starts a watch that would end at 12 s. This one, at 11 s, starts the
  // count again, so it now ends at 23 s.
  emit session->interruptionBegan();  // restarts the watch
  clock->advance(11s);
  // The clock stands at 22 s, past the first deadline but 11 s into the new one. The single line
  // is the becoming-noisy entry, and the next second brings the watch to its end.
  EXPECT_EQ(logLines().size(), 1u);
  clock->advance(1s);
  test::await(diagnostics_->logSession(QStringLiteral("chapter-jump")));
  const auto lines = logLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["error"], "audio: becoming-noisy while playing (output route lost)");
  EXPECT_EQ(lines[1]["error"],
            "audio: interruption began with no end after 12s while playing (likely stuck-silent) type=unknown");
  EXPECT_EQ(lines[2]["error"],
            "audio-session[chapter-jump] playing=true state=ready cat=playback opts=none mode=default");

  // Playback is still on, so this starts a new watch and gives detach() a running timer to cancel.
  emit session->interruptionBegan();
  diagnostics_->detach();
  EXPECT_EQ(clock->activeTimers(), 0) << "detach cancels the watch";
}

TEST_F(AudioDiagnosticsTest, AMissingSessionIsLogged) {
  auto player = std::make_shared<FakeAudioPlayer>();
  AudioDiagnosticsPlatform platform{true,
                                    []() -> QCoro::Task<std::shared_ptr<AudioSession>> {
                                      throw std::runtime_error("no session service");
                                      // This is never reached, but a co_return makes the lambda a
                                      // coroutine. The exception is then kept in the task and
                                      // appears when it is awaited, instead of leaving the call
                                      // directly.
                                      co_return std::shared_ptr<AudioSession>();
                                    },
                                    nullptr};
  // The await stands without a guard on purpose: a session that can't be had is logged, and
  // attach() itself must still succeed.
  test::await(diagnostics_->attach(player, platform));
  const auto lines = logLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["feature"], "audio-diagnostics");
  EXPECT_EQ(lines[0]["error"], "no session service");
}

TEST(SystemVolume, StartsAtFullAndFollowsTheSource) {
  struct Source : SystemVolumeSource {
    std::function<void(double)> report;
    // The source keeps a weak reference only, leaving the notifier as the owner of the
    // subscription handle. The handle expires exactly when the notifier lets go of it.
    std::weak_ptr<void> hold;
    std::shared_ptr<void> subscribe(std::function<void(double)> onVolume) override {
      report = std::move(onVolume);
      auto h = std::make_shared<int>(0);
      hold = h;
      return h;
    }
  };
  auto source = std::make_shared<Source>();
  std::weak_ptr<void> hold;
  {
    SystemVolumeNotifier volume(source);
    hold = source->hold;
    EXPECT_EQ(volume.state(), 1.0);
    source->report(0.25);
    EXPECT_EQ(volume.state(), 0.25);
    // Reports outside 0 to 1 are clamped: 3.0 reads as 1.0 and -1.0 as 0.0.
    source->report(3.0);
    EXPECT_EQ(volume.state(), 1.0);
    source->report(-1.0);
    EXPECT_EQ(volume.state(), 0.0);
    test::await(volume.sessionReady());
  }
  EXPECT_TRUE(hold.expired()) << "disposal ends the subscription";
}

// Playback waits on the set-up the notifier started when it was made; every
// waiter shares that one run instead of configuring the session again.
TEST(SystemVolume, TheSessionSetUpRunsOnceFromCreationAndEveryWaiterAwaitsIt) {
  int setups = 0;
  auto gate = std::make_shared<storage::Latch>();
  // A lambda's captures live in the lambda object, not in the coroutine frame. Because the body
  // uses `gate` after it has started, the callable must stay alive until the set-up has finished.
  SystemVolumeNotifier volume(std::make_shared<FixedSystemVolumeSource>(), [&setups, gate]() -> QCoro::Task<void> {
    ++setups;
    co_await gate->wait();
  });
  EXPECT_EQ(setups, 1) << "started by creating the notifier, before anyone waits";
  auto first = volume.sessionReady();
  auto second = volume.sessionReady();
  EXPECT_FALSE(first.isReady()) << "playback waits until the session is configured";
  EXPECT_FALSE(second.isReady());
  gate->open();
  test::await(std::move(first));
  test::await(std::move(second));
  // Waiting after the set-up is over returns as well, and the count below shows that it didn't
  // start another run.
  test::await(volume.sessionReady());
  EXPECT_EQ(setups, 1);
}

// The registry's notifier hears the source the program (or a test) binds.
TEST(SystemVolume, TheProvidedNotifierFollowsTheBoundSource) {
  struct Source : SystemVolumeSource {
    std::function<void(double)> report;
    std::shared_ptr<void> subscribe(std::function<void(double)> onVolume) override {
      report = std::move(onVolume);
      return std::make_shared<int>(0);
    }
  };
  auto source = std::make_shared<Source>();
  // The cast to the base type gives the override the type the provider holds, as the test's Source
  // is a local type.
  services::Registry registry(
      {systemVolumeSourceProvider.overrideWithValue(std::static_pointer_cast<SystemVolumeSource>(source))});
  // The first read creates the notifier, and that is what subscribes. Before it, `report` is an
  // empty function, and calling it would throw.
  EXPECT_EQ(registry.read(systemVolumeProvider), 1.0);
  ASSERT_TRUE(source->report) << "the notifier subscribed to the bound source";
  source->report(0.4);
  EXPECT_EQ(registry.read(systemVolumeProvider), 0.4);
  test::await(registry.notifier(systemVolumeProvider)->sessionReady());
}

TEST(SystemVolume, SessionSetupFailureReachesOnlyTheWaiter) {
  // The set-up starts and throws while the notifier is being constructed, yet the constructor must
  // not fail. The error is kept until someone awaits sessionReady().
  SystemVolumeNotifier volume(std::make_shared<FixedSystemVolumeSource>(), []() -> QCoro::Task<void> {
    throw std::runtime_error("session refused");
    co_return;
  });
  EXPECT_THROW(test::await(volume.sessionReady()), std::runtime_error);
}

using KeepAliveTest = LoggedTest;

TEST_F(KeepAliveTest, OperationsRunInOrderAndAFailureBlocksNothing) {
  TranscriptionKeepAlive keepAlive;
  std::vector<int> order;
  // The gate holds the first operation open until all three are queued. Without it each could
  // finish on its own, and the order would prove nothing.
  auto gate = std::make_shared<storage::Latch>();
  auto first = keepAlive.enqueue([&, gate]() -> QCoro::Task<void> {
    co_await gate->wait();
    order.push_back(1);
  });
  auto failing = keepAlive.enqueue([&]() -> QCoro::Task<void> {
    order.push_back(2);
    throw std::runtime_error("wake lock refused");
    co_return;
  });
  auto third = keepAlive.enqueue([&]() -> QCoro::Task<void> {
    order.push_back(3);
    co_return;
  });
  EXPECT_TRUE(order.empty());
  gate->open();
  test::await(std::move(first));
  // The error goes to the caller that queued the operation. The third still runs after it, so the
  // queue must not pass the failure along.
  EXPECT_THROW(test::await(std::move(failing)), std::runtime_error);
  test::await(std::move(third));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  const auto lines = logLines();
  ASSERT_EQ(lines.size(), 1u) << "logged once";
  EXPECT_EQ(lines[0]["feature"], "keepalive-transition");
  // The ordinary calls are made after the failure to show that the queue still completes new work.
  test::await(keepAlive.acquire(true));
  test::await(keepAlive.setBookState(false, true));
  test::await(keepAlive.release());
}

// Each registry has its own queue: an operation still waiting in one
// registry holds up nothing in another.
TEST_F(KeepAliveTest, EachRegistryQueuesOnItsOwn) {
  services::Registry first;
  services::Registry second;
  const std::shared_ptr<TranscriptionKeepAlive> busy = first.read(transcriptionKeepAliveProvider);
  ASSERT_NE(busy, second.read(transcriptionKeepAliveProvider));
  auto gate = std::make_shared<storage::Latch>();
  auto waiting = busy->enqueue([gate]() -> QCoro::Task<void> { co_await gate->wait(); });
  bool ran = false;
  // An operation put into an empty queue starts at once, so `ran` must be true before anything is
  // awaited. If both registries shared a queue, this one would sit behind the closed gate.
  auto other = second.read(transcriptionKeepAliveProvider)->enqueue([&]() -> QCoro::Task<void> {
    ran = true;
    co_return;
  });
  EXPECT_TRUE(ran) << "the second registry's operation did not wait for the first's";
  test::await(std::move(other));
  // The gate is opened before awaiting the first operation, which would otherwise wait forever.
  gate->open();
  test::await(std::move(waiting));
}

TEST(PlayerMode, CoverAtFirstAndChangesOnlyOnADifference) {
  services::Registry registry;
  EXPECT_EQ(registry.read(playerModeProvider), PlayerMode::cover);
  auto mode = registry.notifier(playerModeProvider);
  // The spy is attached after the first read, so it counts changes and not the creation. Of the
  // two equal set() calls, the first alone may signal.
  QSignalSpy changes(mode.get(), &services::NotifierBase::changed);
  mode->set(PlayerMode::lyrics);
  mode->set(PlayerMode::lyrics);
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(registry.read(playerModeProvider), PlayerMode::lyrics);
}

using AudioProvidersTest = LoggedTest;

TEST_F(AudioProvidersTest, ThePlayerComesFromTheRegistrysBackEnd) {
  {
    // No back end by default: a player with nothing loaded that refuses to play.
    services::Registry registry;
    const std::shared_ptr<AudioPlayer> silent = registry.read(audioPlayerProvider);
    ASSERT_TRUE(std::dynamic_pointer_cast<SilentAudioPlayer>(silent));
    EXPECT_FALSE(silent->playing());
    EXPECT_EQ(silent->processingState(), ProcessingState::idle);
    EXPECT_EQ(silent->playerStateStream()->latest().value, PlayerState{});
    // Loading and playing fail with the error of a missing output, so callers handle it like a
    // broken device. Pausing and setting the speed succeed, and the speed is kept.
    EXPECT_THROW(test::await(silent->setAudioSource(EngineSource{}, AudioPlayer::Ms{0})), AudioOutputError);
    EXPECT_THROW(test::await(silent->play()), AudioOutputError);
    test::await(silent->pause());
    test::await(silent->setSpeed(1.5));
    EXPECT_EQ(silent->speed(), 1.5);
  }
  auto fake = std::make_shared<FakeAudioPlayer>();
  int made = 0;
  // The factory counts its calls and returns the same fake, so `made` shows how often the registry
  // asked for a player, which comparing the pointers alone could not.
  const AudioPlayerFactory backend = [&]() -> std::shared_ptr<AudioPlayer> {
    ++made;
    return fake;
  };
  {
    services::Registry registry(
        {audioBackendProvider.overrideWithValue(backend), audioDiagnosticsProvider.overrideWithValue(diagnostics_)});
    EXPECT_EQ(registry.read(audioPlayerProvider), fake);
    EXPECT_EQ(registry.read(audioPlayerProvider), fake);
    EXPECT_EQ(made, 1) << "one player for the registry";
    EXPECT_TRUE(diagnostics_->attached());
    EXPECT_FALSE(registry.read(seekSettlingProvider));
  }
  // The registry has been destroyed at the end of the block above. The diagnostics object belongs
  // to the fixture and was passed in as an override, so it can still be examined here.
  EXPECT_FALSE(diagnostics_->attached()) << "detached before the player goes";
  // The whole list is compared: the registry disposes the player once, and attaching the
  // diagnostics makes no recorded call on it.
  EXPECT_EQ(fake->calls, std::vector<std::string>{"dispose"});
  {
    services::Registry other;
    EXPECT_TRUE(std::dynamic_pointer_cast<SilentAudioPlayer>(other.read(audioPlayerProvider)))
        << "another registry has no back end of the first";
  }
}

TEST_F(AudioProvidersTest, EachRegistryAttachesItsOwnDiagnostics) {
  auto fake = std::make_shared<FakeAudioPlayer>();
  const AudioPlayerFactory backend = [fake]() -> std::shared_ptr<AudioPlayer> { return fake; };
  services::Registry playing({audioBackendProvider.overrideWithValue(backend)});
  services::Registry idle;
  // Reading the player is the step that attaches the diagnostics. The other registry never reads
  // its player, so its diagnostics stay unattached even when they are read.
  ASSERT_EQ(playing.read(audioPlayerProvider), fake);
  EXPECT_TRUE(playing.read(audioDiagnosticsProvider)->attached());
  EXPECT_FALSE(idle.read(audioDiagnosticsProvider)->attached()) << "a registry without a player watches none";
  EXPECT_NE(playing.read(audioDiagnosticsProvider), idle.read(audioDiagnosticsProvider));
}

}  // namespace
}  // namespace vn::audio

// The libmpv engine in-process, with the null audio output, on short sine
// files made by ffmpeg: loading, positions, seeks, playlists, the streams,
// stop, failures and disposal. Waits are on conditions, never fixed sleeps.
#include "shared/core/audio/mpv_audio_player.h"

#include "shared/core/audio/seek_verification.h"
#include "tests/support/audio/audio_fixtures.h"
#include "tests/support/await_task.h"
#include "tests/support/wait_until.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <limits>

#include <algorithm>
#include <stdexcept>

namespace vn::audio {
namespace {

using namespace std::chrono_literals;
using Ms = std::chrono::milliseconds;

// The sine files are made once for the suite and shared, because encoding them again for each test
// would be slow. The player is new for each test, so volume, sources and playing state can't carry
// over from one test to the next.
class MpvPlayerTest : public ::testing::Test {
 protected:
  // The directory has to exist before the first file() call, which asks it for the path. The
  // lengths are in milliseconds, and the tests lean on them: 3000 for long.wav, 700 for a.wav and
  // b.wav and 2000 for tone.mp3 come back in the duration and end position checks, so change both
  // together.
  static void SetUpTestSuite() {
    dir_ = new QTemporaryDir();
    test::makeSineFile(file("long.wav"), 3000, 440);
    test::makeSineFile(file("a.wav"), 700, 330);
    test::makeSineFile(file("b.wav"), 700, 550);
    test::makeSineFile(file("c.wav"), 700, 660);
    test::makeSineFile(file("tone.mp3"), 2000, 500);
  }
  static void TearDownTestSuite() {
    // Destroying the QTemporaryDir also removes the directory with the sound files, including any
    // copy a test has put there.
    delete dir_;
    dir_ = nullptr;
  }
  static QString file(const QString& name) { return dir_->filePath(name); }

  void SetUp() override {
    MpvPlayerOptions options;
    options.audioOutput = QStringLiteral("null");
    options.positionInterval = 50ms;
    player_ = std::make_shared<MpvAudioPlayer>(options);
  }
  void TearDown() override {
    // Disposal is awaited so that the engine has shut down before the next test makes its own.
    // Tests that have disposed player_ themselves still pass through here, which relies on a
    // second dispose being harmless. The pointer is null if SetUp failed before making the player.
    if (player_) test::await(player_->dispose());
  }

  // Each call makes a new UUID, so two sources for the same file still differ in their first
  // field.
  static EngineSource source(const QString& name) {
    return EngineSource{QUuid::createUuid().toString(QUuid::WithoutBraces), QUrl::fromLocalFile(file(name)),
                        std::nullopt, {}};
  }

  // Runs the event loop until `condition` holds; false after `limit`.
  static bool waitFor(const std::function<bool()>& condition, Ms limit = 8000ms) {
    return test::waitUntil(condition, limit);
  }

  static QTemporaryDir* dir_;
  std::shared_ptr<MpvAudioPlayer> player_;
};

QTemporaryDir* MpvPlayerTest::dir_ = nullptr;

TEST_F(MpvPlayerTest, StartsIdle) {
  EXPECT_EQ(player_->processingState(), ProcessingState::idle);
  EXPECT_FALSE(player_->playing());
  EXPECT_EQ(player_->position(), 0ms);
  EXPECT_EQ(player_->currentIndex(), std::nullopt);
  EXPECT_TRUE(player_->sequence().empty());
  EXPECT_EQ(player_->playerStateStream()->latest().value, (PlayerState{false, ProcessingState::idle}));
}

TEST_F(MpvPlayerTest, OneSourceLoadsAtItsInitialPositionAndWaitsForPlay) {
  // The task is kept instead of awaited at once, so that the state during the load can be seen.
  // The loading state and the requested 1500 ms must be visible as soon as the call returns,
  // before the event loop has run.
  auto task = player_->setAudioSource(source("long.wav"), 1500ms);
  EXPECT_EQ(player_->processingState(), ProcessingState::loading);
  EXPECT_EQ(player_->position(), 1500ms);
  const auto duration = test::await(std::move(task));
  ASSERT_TRUE(duration.has_value());
  EXPECT_NEAR(duration->count(), 3000, 60);
  EXPECT_EQ(player_->processingState(), ProcessingState::ready);
  EXPECT_FALSE(player_->playing());
  EXPECT_EQ(player_->currentIndex(), 0);
  EXPECT_EQ(player_->sequence().size(), 1u);
  EXPECT_NEAR(player_->position().count(), 1500, 60);
  const auto event = player_->playbackEvent();
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ(event->currentIndex, 0);
  // Both sides are optionals and compared exactly: the event must carry the very duration the load
  // returned, not a second measurement of it.
  EXPECT_EQ(event->duration, duration);

  test::await(player_->play());
  EXPECT_TRUE(player_->playing());
  // 1700 ms is 200 ms past the starting point, so the condition can't be met by the initial
  // position and its 60 ms margin. Playback has to move.
  ASSERT_TRUE(waitFor([&] { return player_->position() > 1700ms; }));
}

TEST_F(MpvPlayerTest, PositionStreamTicksWhilePlaying) {
  test::await(player_->setAudioSource(source("long.wav"), 0ms));
  std::vector<Ms> ticks;
  // The context is declared after the vector its callback fills, so it is destroyed first. Keep
  // this order in the tests that listen: TearDown still disposes the player after these locals are
  // gone.
  QObject context;
  services::listen<Ms>(player_->positionStream(), &context, [&](const Ms& p) { ticks.push_back(p); });
  // Values delivered on subscribing are left out of the count. If one came at once, `before` is 1
  // and the wait ends at four entries, three of them after it.
  const size_t before = ticks.size();
  test::await(player_->play());
  ASSERT_TRUE(waitFor([&] { return ticks.size() >= before + 3; }));
  EXPECT_TRUE(std::is_sorted(ticks.begin() + before, ticks.end()));
}

TEST_F(MpvPlayerTest, SeeksAreVerifiedOnTheRealEngine) {
  test::await(player_->setAudioSource(source("long.wav"), 0ms));
  // The first seek is checked while paused and the second, after play(), while the position is
  // moving.
  auto r = test::await(seekAndVerify(player_, 2200ms, nullptr));
  EXPECT_TRUE(r.verified()) << r.deltaMs();
  EXPECT_TRUE(r.seekAccepted);
  test::await(player_->play());
  r = test::await(seekAndVerify(player_, 500ms, nullptr));
  EXPECT_TRUE(r.verified()) << r.deltaMs();
  // Past the end: clamped to the file's duration.
  r = test::await(seekAndVerify(player_, 9000ms, nullptr));
  // The target in the result is the clamped one, about 3000 for a request of 9000. The test checks
  // that number alone and doesn't ask for verified() at the very end of the file.
  EXPECT_NEAR(r.target.count(), 3000, 60);
}

TEST_F(MpvPlayerTest, PreciseTimingSourcesSeekExactly) {
  EngineSource mp3 = source("tone.mp3");
  // The option travels with the source, so it has to be set before the source is handed to the
  // player.
  mp3.options.preciseTiming = true;
  const auto duration = test::await(player_->setAudioSource(mp3, 250ms));
  ASSERT_TRUE(duration.has_value());
  // The margin is 80 ms here against 60 ms for the wave files, since MP3 stores sound in whole
  // frames and encoders pad the ends.
  EXPECT_NEAR(duration->count(), 2000, 80);
  EXPECT_NEAR(player_->position().count(), 250, 60);
  const auto r = test::await(seekAndVerify(player_, 1234ms, nullptr));
  EXPECT_TRUE(r.verified()) << r.deltaMs();
}

TEST_F(MpvPlayerTest, PlaylistStartsAtTheGivenItemAndSeeksAcrossItems) {
  // Index and position belong together: playback is to start 300 ms into b.wav, the second item,
  // not 300 ms into the list.
  test::await(player_->setAudioSources({source("a.wav"), source("b.wav"), source("c.wav")}, 1, 300ms));
  EXPECT_EQ(player_->currentIndex(), 1);
  EXPECT_EQ(player_->sequence().size(), 3u);
  EXPECT_NEAR(player_->position().count(), 300, 60);
  std::vector<std::optional<int>> seen;
  QObject context;
  services::listen<std::optional<int>>(player_->currentIndexStream(), &context,
                                       [&](const std::optional<int>& i) { seen.push_back(i); });
  test::await(player_->seek(200ms, 2));
  EXPECT_EQ(player_->currentIndex(), 2);
  EXPECT_NEAR(player_->position().count(), 200, 60);
  // The listener gets the current index 1 on subscribing and then 2. Comparing the whole list also
  // rules out a null or a repeated index while the engine changes files.
  EXPECT_EQ(seen, (std::vector<std::optional<int>>{1, 2}));
  // The current item is 2, so this goes back over two items and checks that the verification
  // compares the item as well as the position.
  const auto r = test::await(seekAndVerify(player_, 400ms, nullptr, {.index = 0}));
  EXPECT_TRUE(r.verified()) << r.deltaMs();
  EXPECT_EQ(r.actualIndex, 0);
  // Three items make 0 to 2 the valid indexes, so 3 is the first one outside. The error must reach
  // the caller through the awaited task.
  EXPECT_THROW(test::await(player_->seek(0ms, 3)), std::out_of_range);
}

TEST_F(MpvPlayerTest, PlaylistMovesOnByItselfAndCompletesAtTheEnd) {
  // Starting at 450 ms leaves about 250 ms of the first item, which with the 700 ms of the second
  // keeps the test near one second.
  test::await(player_->setAudioSources({source("a.wav"), source("b.wav")}, 0, 450ms));
  std::vector<PlayerState> states;
  QObject context;
  services::listen<PlayerState>(player_->playerStateStream(), &context,
                                [&](const PlayerState& s) { states.push_back(s); });
  test::await(player_->play());
  // Reaching item 1 is awaited before completion, so a player that reported completion at the end
  // of the first item and stayed there would fail here.
  ASSERT_TRUE(waitFor([&] { return player_->currentIndex() == 1; }));
  ASSERT_TRUE(waitFor([&] { return player_->processingState() == ProcessingState::completed; }));
  // playing() tells what was asked for, not whether sound is coming out. Code that wants to know
  // if the list has ended must look at the processing state too.
  EXPECT_TRUE(player_->playing()) << "playing stays requested at the end";
  EXPECT_EQ(player_->currentIndex(), 1);
  EXPECT_NEAR(player_->position().count(), 700, 60);
  EXPECT_EQ(states.front(), (PlayerState{false, ProcessingState::ready}));
  EXPECT_EQ(states.back(), (PlayerState{true, ProcessingState::completed}));
  // A seek back leaves the end and plays on.
  test::await(player_->seek(100ms, std::nullopt));
  EXPECT_EQ(player_->processingState(), ProcessingState::ready);
  // No play() is called after the seek. The position can pass 200 ms because the earlier request
  // to play still stands.
  ASSERT_TRUE(waitFor([&] { return player_->position() > 200ms; }));
}

TEST_F(MpvPlayerTest, AnItemReportsItsFinalPositionBeforeThePlaylistMovesOn) {
  test::await(player_->setAudioSources({source("a.wav"), source("b.wav")}, 0, 400ms));
  std::vector<PlaybackEvent> events;
  QObject context;
  services::listen<PlaybackEvent>(player_->playbackEventStream(), &context,
                                  [&](const PlaybackEvent& e) { events.push_back(e); });
  test::await(player_->play());
  ASSERT_TRUE(waitFor([&] { return player_->currentIndex() == 1; }));
  // The search runs backwards, so it finds the last event that still names the first item.
  const auto last = std::find_if(events.rbegin(), events.rend(),
                                 [](const PlaybackEvent& e) { return e.currentIndex == 0; });
  // This has to be an ASSERT: without a match the iterator is rend(), and reading through it below
  // would be undefined.
  ASSERT_NE(last, events.rend());
  // With 60 ms either way, 640 to 760 passes. The 400 ms at which the item started does not, so an
  // event left over from the start of play can't satisfy the check.
  EXPECT_NEAR(last->updatePosition.count(), 700, 60) << "the end of the first item, not where play began";
}

TEST_F(MpvPlayerTest, PauseHoldsThePositionAndPlayGoesOn) {
  test::await(player_->setAudioSource(source("long.wav"), 0ms));
  test::await(player_->play());
  // Pausing after the position has moved matters: at 0 ms a player that fell back to the beginning
  // would look the same as one that held its place.
  ASSERT_TRUE(waitFor([&] { return player_->position() > 300ms; }));
  test::await(player_->pause());
  EXPECT_FALSE(player_->playing());
  EXPECT_EQ(player_->playerStateStream()->latest().value, (PlayerState{false, ProcessingState::ready}));
  const Ms held = player_->position();
  test::await(player_->play());
  // The 30 ms allow for a slightly earlier reading after resuming. With 310 held, 280 or more
  // passes, while a restart from 0 fails.
  EXPECT_GE(player_->position().count() + 30, held.count()) << "play goes on from the paused place";
  ASSERT_TRUE(waitFor([&] { return player_->position() > held + 200ms; }));
}

TEST_F(MpvPlayerTest, VolumeIsAFactorUpToTwo) {
  EXPECT_EQ(player_->volume(), 1.0);
  test::await(player_->setVolume(0.25));
  EXPECT_EQ(player_->volume(), 0.25);
  test::await(player_->setVolume(1.8));
  EXPECT_EQ(player_->volume(), 1.8) << "above the file's level, within mpv's volume-max of 200";
  // Values outside the range are clamped instead of refused: 7.0 becomes 2.0 and -1.0 becomes 0.0.
  // The comparisons are exact, so volume() must return the same double that was set within the
  // range.
  test::await(player_->setVolume(7.0));
  EXPECT_EQ(player_->volume(), 2.0);
  test::await(player_->setVolume(-1.0));
  EXPECT_EQ(player_->volume(), 0.0);
  EXPECT_EQ(player_->volumeStream()->latest().value, 0.0) << "every change reaches the volume stream";
}

TEST_F(MpvPlayerTest, SpeedIsSetAndPublished) {
  EXPECT_EQ(player_->speed(), 1.0);
  EXPECT_EQ(player_->speedStream()->latest().value, 1.0);
  test::await(player_->setSpeed(1.5));
  EXPECT_EQ(player_->speed(), 1.5);
  EXPECT_EQ(player_->speedStream()->latest().value, 1.5);
  // NaN compares false with everything, so a plain clamp would let it through and it needs its own
  // check. Coming from 1.5, the expected 1.0 also shows that the previous speed isn't simply kept.
  test::await(player_->setSpeed(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_EQ(player_->speed(), 1.0) << "a rate that is not a number plays at the recording's pace";
}

TEST_F(MpvPlayerTest, StopReleasesTheSources) {
  test::await(player_->setAudioSource(source("long.wav"), 0ms));
  test::await(player_->play());
  test::await(player_->stop());
  EXPECT_EQ(player_->processingState(), ProcessingState::idle);
  EXPECT_FALSE(player_->playing());
  EXPECT_TRUE(player_->sequence().empty());
  EXPECT_EQ(player_->currentIndex(), std::nullopt);
  // Without sources a seek fails with runtime_error. An index outside a loaded list gives
  // out_of_range, which is a logic_error, so a caller can tell the two apart.
  EXPECT_THROW(test::await(player_->seek(100ms, std::nullopt)), std::runtime_error);
  // The player takes new sources after a stop.
  test::await(player_->setAudioSource(source("a.wav"), 0ms));
  EXPECT_EQ(player_->processingState(), ProcessingState::ready);
}

TEST_F(MpvPlayerTest, MissingFileFailsTheLoad) {
  std::vector<std::string> errors;
  QObject context;
  services::listen<PlaybackEvent>(
      player_->playbackEventStream(), &context, [](const PlaybackEvent&) {},
      [&](std::exception_ptr e) {
        try {
          // An exception_ptr can't be inspected directly. Rethrowing it is the way to reach the
          // message.
          std::rethrow_exception(e);
        } catch (const std::exception& ex) {
          errors.push_back(ex.what());
        }
      });
  // A valid source is taken and its address alone replaced, so the missing file is the one reason
  // for the load to fail.
  EngineSource missing = source("long.wav");
  missing.uri = QUrl::fromLocalFile(file("nowhere.wav"));
  EXPECT_THROW(test::await(player_->setAudioSource(missing, 0ms)), std::runtime_error);
  EXPECT_EQ(player_->processingState(), ProcessingState::idle);
  EXPECT_TRUE(player_->sequence().empty());
  // The failed load is reported twice over, by the awaited task and on the event stream, but the
  // stream gets it once. The count is taken before the two argument errors below, so it says
  // nothing about those.
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_THROW(test::await(player_->setAudioSources({}, 0, 0ms)), std::invalid_argument);
  EXPECT_THROW(test::await(player_->setAudioSources({source("a.wav")}, 1, 0ms)), std::out_of_range);
}

TEST_F(MpvPlayerTest, ASoundDeviceThatWontOpenStopsPlaybackAndSaysWhy) {
  MpvPlayerOptions options;
  options.audioOutput = QStringLiteral("alsa");
  options.audioDevice = QStringLiteral("alsa/vn-no-such-device");
  // The output is chosen when a player is constructed, so the fixture's player can't be used here.
  // TearDown doesn't know this one, hence the dispose at the end.
  auto player = std::make_shared<MpvAudioPlayer>(options);
  std::vector<std::exception_ptr> errors;
  std::vector<PlayerState> states;
  QObject context;
  services::listen<PlayerState>(
      player->playerStateStream(), &context, [&](const PlayerState& s) { states.push_back(s); },
      [&](std::exception_ptr e) { errors.push_back(e); });
  // libmpv opens the device once the file is open, so the failure may come
  // before or after playback was asked for.
  test::await(player->setAudioSource(source("long.wav"), 0ms));
  // Both orders are accepted: if the device has failed already, play() throws, otherwise the error
  // arrives later on the stream. Any other exception type escapes the handler and fails the test.
  try {
    test::await(player->play());
  } catch (const AudioOutputError&) {
  }
  ASSERT_TRUE(waitFor([&] { return !errors.empty(); }));
  EXPECT_THROW(std::rethrow_exception(errors.front()), AudioOutputError);
  EXPECT_FALSE(player->playing()) << "nothing plays, so nothing may say it does";
  EXPECT_EQ(player->processingState(), ProcessingState::idle);
  EXPECT_EQ(states.back(), (PlayerState{false, ProcessingState::idle}));
  bool toldLate = false;
  QObject later;
  services::listen<PlayerState>(
      player->playerStateStream(), &later, [](const PlayerState&) {}, [&](std::exception_ptr) { toldLate = true; });
  // There is no wait between subscribing and this check, so the stored error has to be delivered
  // during the listen call itself.
  EXPECT_TRUE(toldLate) << "a listener that comes later learns it too";
  EXPECT_THROW(test::await(player->play()), AudioOutputError) << "a later play names the same cause";
  EXPECT_FALSE(player->playing());
  test::await(player->stop());
  // After stop() there is nothing loaded, so play() must still fail instead of quietly claiming to
  // play.
  EXPECT_THROW(test::await(player->play()), std::runtime_error);
  test::await(player->dispose());
}

TEST_F(MpvPlayerTest, ANewLoadInterruptsThePendingOne) {
  // Neither task is awaited before both loads are started, so the second call meets the first one
  // still pending. The first must end with an error, since a caller waiting on it would otherwise
  // hang.
  auto first = player_->setAudioSource(source("long.wav"), 0ms);
  auto second = player_->setAudioSource(source("b.wav"), 100ms);
  EXPECT_THROW(test::await(std::move(first)), std::runtime_error);
  const auto duration = test::await(std::move(second));
  ASSERT_TRUE(duration.has_value());
  // The lengths tell the files apart: 700 is b.wav, while 3000 would mean the interrupted load had
  // won.
  EXPECT_NEAR(duration->count(), 700, 60);
  EXPECT_EQ(player_->sequence().front().uri, QUrl::fromLocalFile(file("b.wav")));
}

TEST_F(MpvPlayerTest, PathsWithUnusualCharactersOpen) {
  // In a URL, # starts a fragment, ? starts a query and % starts an escape. If the player passed
  // the address on without decoding it properly, the engine would look for another file name.
  const QString odd = file("odd #1, 50% ?.wav");
  ASSERT_TRUE(QFile::copy(file("a.wav"), odd));
  EngineSource s = source("a.wav");
  s.uri = QUrl::fromLocalFile(odd);
  EXPECT_TRUE(test::await(player_->setAudioSource(s, 0ms)).has_value());
}

TEST_F(MpvPlayerTest, DisposeEndsThePlayer) {
  test::await(player_->setAudioSource(source("long.wav"), 0ms));
  test::await(player_->play());
  test::await(player_->dispose());
  EXPECT_EQ(player_->processingState(), ProcessingState::idle);
  EXPECT_FALSE(player_->playing());
  // Use after disposal is a logic_error, unlike the runtime_error of a failed load, as it is a
  // mistake in the calling code.
  EXPECT_THROW(test::await(player_->play()), std::logic_error);
  EXPECT_THROW(test::await(player_->setAudioSource(source("a.wav"), 0ms)), std::logic_error);
  test::await(player_->dispose());  // a second dispose does nothing
}

TEST_F(MpvPlayerTest, DisposingDuringALoadFailsIt) {
  auto load = player_->setAudioSource(source("long.wav"), 0ms);
  test::await(player_->dispose());
  // The exception type is left open. What counts is that the pending load ends at all when the
  // player goes away.
  EXPECT_ANY_THROW(test::await(std::move(load)));
}

}  // namespace
}  // namespace vn::audio

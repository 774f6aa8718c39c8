// Catalogue samples on the real engine (libmpv, null output) fetching
// ffmpeg-made tones from a loopback server: the window runs out and the
// sample stops; a second book replaces the first; a file the server refuses
// or never sends ends as failed; the main player starting stops the sample;
// and the views follow the state.
#include "desktop/features/discover/discover_sample.h"

#include "desktop/data/repositories/app_providers.h"
#include "desktop/features/discover/discover_copy.h"
#include "shared/core/audio/audio_player_providers.h"
#include "desktop/ui/kit/controls/vn_pressable.h"
#include "shared/core/audio/mpv_audio_player.h"
#include "shared/theme/display_settings.h"
#include <gtest/gtest.h>

#include "tests/desktop/features/library/screen_rig.h"
#include "tests/support/audio/audio_fixtures.h"
#include "tests/support/audio/fake_audio_player.h"
#include "tests/support/await_task.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/next_turn.h"
#include "tests/support/wait_until.h"

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace vn::discover {
namespace {

using namespace std::chrono_literals;
using vn::test::LoopbackHttpServer;
using vn::test::ReceivedRequest;
using vn::test::ScriptedAnswer;
using vn::test::waitUntil;

// Runs the sample controller against a real engine and a local server. The server's handler reads
// tone, stall and slow through this at every request, so a test changes the answers by setting a
// flag before it starts a load. Those members are declared ahead of the server and therefore
// outlive it; the rig comes after the server and is torn down before it.
class SampleTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QByteArray tone;
  bool stall = false;
  // The whole file, 1.5 s after the request.
  bool slow = false;
  LoopbackHttpServer server{[this](const ReceivedRequest& r) {
    // Any other name is refused, which is how a test gets a failing load: it asks for missing.wav.
    if (!r.target.endsWith("tone.wav")) return ScriptedAnswer{404, {}, "no"};
    ScriptedAnswer answer{200, {{"Content-Type", "audio/wav"}}, tone};
    if (slow) {
      // One piece as large as the file, so the delay applies to the whole body and no early part
      // of it can start playing.
      answer.pieceBytes = int(tone.size());
      answer.pieceDelayMs = 1500;
    }
    if (stall) {
      // Nothing of the body is sent and the answer is left hanging, so the load can end only by
      // the client's time limit or a stop.
      answer.stopAfter = 0;
      answer.stall = true;
    }
    return answer;
  }};
  vn::test::ScreenRig rig;
  const store::StoreItemRef a{"librivox", "tales_a"};
  const store::StoreItemRef b{"librivox", "tales_b"};

  // The tone the server sends, made once a process: ffmpeg is slow to start.
  static QByteArray& madeTone() {
    static QByteArray bytes;
    return bytes;
  }
  static void SetUpTestSuite() {
    // SampleLoadTest inherits this function and shares the same bytes, so when both suites run in
    // one process the second finds the tone ready.
    if (!madeTone().isEmpty()) return;
    QTemporaryDir made;
    const QString path = made.filePath("tone.wav");
    test::makeSineFile(path, 3000, 440);
    QFile file(path);
    // If the file could not be made or opened the bytes stay empty, and the check in SetUp() then
    // fails the test before its body runs.
    if (file.open(QIODevice::ReadOnly)) madeTone() = file.readAll();
  }
  void SetUp() override {
    tone = madeTone();
    ASSERT_FALSE(tone.isEmpty());
    // A copy on disk as well, so that the test of local addresses refers to a file that really
    // exists.
    QFile file(dir.filePath("tone.wav"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(tone);
    file.close();
    audio::MpvPlayerOptions options;
    options.audioOutput = QStringLiteral("null");
    // The factory makes a new engine at every call and holds the options by value, because it is
    // called after SetUp() has returned. The load limit of 1.5 s lets a stalled load fail well
    // within the 8 s the tests wait.
    rig.build({audio::audioBackendProvider.overrideWithValue(audio::AudioPlayerFactory(
                   [options]() -> std::shared_ptr<audio::AudioPlayer> { return std::make_shared<audio::MpvAudioPlayer>(options); })),
               discoverSampleLoadLimitProvider.overrideWithValue(milliseconds(1500))});
  }
  std::shared_ptr<DiscoverSampleController> controller() { return rig.registry->notifier(discoverSampleProvider); }
  DiscoverSampleState state() { return rig.registry->read(discoverSampleProvider); }
  // The sample starts at the beginning of the file, and length is the window after which it should
  // stop.
  store::StoreSample sample(const QString& name, std::chrono::seconds length) {
    return {server.url("/" + name).toString(), 0s, length};
  }
};

// The cases that wait out a failing or late load, a CTest test beside the others.
class SampleLoadTest : public SampleTest {};

TEST_F(SampleTest, ASampleRunsForItsWindowAndTheViewsFollowIt) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  auto* button = new SampleButton(*rig.registry, a, sample("tone.wav", 1s), box);
  auto* line = new SampleStatusLine(*rig.registry, a, theme::VnTextStyle{}, box);
  auto* other = new SampleStatusLine(*rig.registry, b, theme::VnTextStyle{}, box);
  // The same book without a sample: the widget keeps its 36 by 36 place but builds no face inside,
  // so the rows around it stay aligned.
  auto* none = new SampleButton(*rig.registry, b, std::nullopt, box);
  column->addWidget(button);
  column->addWidget(line);
  column->addWidget(other);
  column->addWidget(none);
  rig.show(box);
  EXPECT_EQ(none->size(), QSize(36, 36)) << "without a sample the space stays";
  EXPECT_EQ(none->findChild<QWidget*>("sample-librivox/tales_b"), nullptr);
  auto* face = button->findChild<kit::VnPressable*>("sample-librivox/tales_a");
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->accessibleName(), "Play a 30-second sample");

  std::vector<DiscoverSampleState> seen;
  // Registered before the click so that the record holds the whole run, from loading to idle.
  rig.registry->watch(discoverSampleProvider, box, [&](const DiscoverSampleState& s) { seen.push_back(s); });
  QTest::mouseClick(face, Qt::LeftButton);
  // Read without waiting: the click itself must put the state, the line and the button's name into
  // loading, before the server has answered.
  EXPECT_EQ(state().status, SampleStatus::loading);
  EXPECT_EQ(line->text(), "Connecting to the sample");
  EXPECT_EQ(face->accessibleName(), "Stop sample");
  ASSERT_TRUE(waitUntil([&] { return state().status == SampleStatus::playing; }, 8s));
  ASSERT_TRUE(waitUntil([&] { return line->text() == "Sample 0:00 of 0:01"; }));
  EXPECT_TRUE(other->text().isEmpty()) << "another book's line stays empty";
  ASSERT_TRUE(waitUntil([&] { return state() == DiscoverSampleState::idle(); }, 5s)) << "the window ran out";
  EXPECT_TRUE(line->text().isEmpty());
  EXPECT_EQ(face->accessibleName(), "Play a 30-second sample");
  // The ticks published 250, 500 and 750 ms, never the length itself.
  std::vector<milliseconds> elapsed;
  for (const DiscoverSampleState& s : seen) {
    // Drops loading, idle and the playing state at zero. For a window of 1 s the ticks are 250 ms
    // apart and the fourth, at 1000 ms, ends the sample, so three remain. Comparing the full list
    // also catches a tick published twice.
    if (s.status == SampleStatus::playing && s.elapsed > 0ms) elapsed.push_back(s.elapsed);
  }
  EXPECT_EQ(elapsed, (std::vector<milliseconds>{250ms, 500ms, 750ms}));
}

TEST_F(SampleLoadTest, ASecondBookReplacesTheFirstAndASampleThatCannotLoadFails) {
  // The returned tasks are not awaited in this test; the outcome is read from the published state.
  auto playing = controller()->play(a, sample("tone.wav", 30s));
  ASSERT_TRUE(waitUntil([&] { return state().status == SampleStatus::playing; }, 8s));
  // The first sample is still playing here. The state must pass to the second book at once, and
  // the refusal that follows must be reported for that book and not bring the first one back.
  auto other = controller()->play(b, sample("missing.wav", 30s));
  EXPECT_TRUE(state().isFor(b));
  EXPECT_EQ(state().status, SampleStatus::loading);
  ASSERT_TRUE(waitUntil([&] { return state().status == SampleStatus::failed; }, 8s)) << "the server refused the file";
  EXPECT_TRUE(state().isFor(b)) << "the first book never came back";
  // Created after the failure, so the line has to show the current state from the start and not
  // wait for a change.
  SampleStatusLine line(*rig.registry, b, theme::VnTextStyle{});
  EXPECT_EQ(line.text(), "The sample didn't play. Check the connection.");

  // Toggling a failed sample tries again; one that never arrives fails at the limit.
  stall = true;
  auto again = controller()->toggle(b, sample("tone.wav", 30s));
  EXPECT_EQ(state().status, SampleStatus::loading);
  ASSERT_TRUE(waitUntil([&] { return state().status == SampleStatus::failed; }, 8s)) << "nothing arrived in time";
  // Stopping also clears a failure: the state is idle as soon as stop() has been called, without
  // awaiting its task.
  auto stopping = controller()->stop();
  EXPECT_EQ(state(), DiscoverSampleState::idle());
}

TEST_F(SampleTest, TheMainPlayerStartingStopsTheSampleAndPausingDoesNot) {
  auto main = rig.registry->read(repositories::nowPlayingControllerProvider);
  ASSERT_NE(main, nullptr);
  // The main player can start only once a book is loaded, and that happens some turns after the
  // rig is built.
  ASSERT_TRUE(waitUntil([&] { return main->current().book.has_value(); })) << "the demo has a book loaded";
  main->play();
  ASSERT_TRUE(waitUntil([&] { return rig.registry->read(repositories::playbackProvider).playing; }));
  // Starting the sample pauses the main player, and that change must not be taken for a takeover:
  // the sample still has to reach playing below. Only the main player's later start ends it.
  auto playing = controller()->play(a, sample("tone.wav", 30s));
  ASSERT_TRUE(waitUntil([&] { return !rig.registry->read(repositories::playbackProvider).playing; }))
      << "a sample pauses the main player";
  ASSERT_TRUE(waitUntil([&] { return state().status == SampleStatus::playing; }, 8s));
  main->play();
  ASSERT_TRUE(waitUntil([&] { return state() == DiscoverSampleState::idle(); })) << "the main player took over";
}

TEST_F(SampleLoadTest, OnlyWebAddressesPlayAndALoadThatEndsAfterAStopStaysSilent) {
  // Anything but an http(s) address fails without reaching the engine's loader.
  const QString local = QUrl::fromLocalFile(dir.filePath("tone.wav")).toString();
  for (const QString& url : {local, QString("av://lavfi:sine"), QString("edl://x"), QString("ytdl://x"), QString("http:/x")}) {
    auto playing = controller()->play(a, store::StoreSample{url, 0s, 30s});
    ASSERT_TRUE(waitUntil([&] { return state().status == SampleStatus::failed; }, 3s)) << url.toStdString();
    EXPECT_TRUE(state().isFor(a));
  }
  EXPECT_TRUE(server.requests().empty());

  // The file arrives 1.5 s after a stop: the engine must not start playing it.
  std::shared_ptr<audio::AudioPlayer> engine;
  audio::MpvPlayerOptions options;
  options.audioOutput = QStringLiteral("null");
  // The factory also stores the engine in the local variable, which lets the test look at the
  // engine's own state after the stop.
  StandaloneSamplePlayer player([&] { return engine = std::make_shared<audio::MpvAudioPlayer>(options); });
  slow = true;
  auto loading = player.play(server.url("/tone.wav"), 0ms);
  // The request list was empty just above, so an entry means this load has reached the server.
  // Stopping now falls inside the 1.5 s before the file arrives.
  ASSERT_TRUE(waitUntil([&] { return !server.requests().empty(); }, 5s));
  vn::test::await(player.stop());
  try {
    vn::test::await(std::move(loading));
  } catch (const std::exception&) {
    // A load cut short by the stop, or one the stop made stale: both are fine.
  }
  ASSERT_NE(engine, nullptr);
  // Wait until the server's late answer is over (the file sent whole, or the
  // engine hung up on it), then past what the engine does with it.
  ASSERT_TRUE(waitUntil([&] { return server.connectionsClosed() >= 1; }, 5s));
  // The closed connection says only that the transfer is over. One more turn of the event loop
  // gives the engine's reaction a chance to show before the checks.
  ASSERT_TRUE(vn::test::nextTurn());
  EXPECT_FALSE(engine->playing()) << "a late source plays under a stopped sample";
  EXPECT_NE(engine->processingState(), audio::ProcessingState::ready) << "the late source was never opened";
  vn::test::await(player.dispose());
}

TEST_F(SampleTest, TheFaceShrinksWhilePressedEasedOverItsMotionUnlessMotionIsReduced) {
  for (const bool reduced : {false, true}) {
    SCOPED_TRACE(reduced ? "reduced motion" : "motion");
    // Set before the button is built, so that the button finds the setting when it is created.
    theme::provideDisplaySettings(rig.window.get(), {reduced, false});
    auto* play = new SampleButton(*rig.registry, a, sample("tone.wav", 2s));
    rig.show(play);
    QWidget* face = play->findChild<QWidget*>("sample-librivox/tales_a");
    ASSERT_NE(face, nullptr);
    QTest::mousePress(face, Qt::LeftButton, {}, face->rect().center());
    if (!reduced) {
      // Right after the press the scale must still be above its target, which shows that the
      // change is animated. With reduced motion there is no wait, and 0.97 must hold at once.
      EXPECT_GT(play->faceScale(), 0.97) << "on its way";
      EXPECT_TRUE(waitUntil([&] { return play->faceScale() == 0.97; }, 2s));
    }
    EXPECT_DOUBLE_EQ(play->faceScale(), 0.97);
    // Released outside: nothing plays, and the face grows back.
    QTest::mouseRelease(face, Qt::LeftButton, {}, QPoint(-5, -5));
    if (!reduced) {
      EXPECT_TRUE(waitUntil([&] { return play->faceScale() == 1.0; }, 2s));
    }
    EXPECT_DOUBLE_EQ(play->faceScale(), 1.0);
    EXPECT_EQ(state().status, SampleStatus::idle);
    delete play;
  }
}

TEST(StandaloneSamplePlayerTest, ASourceThatFinishesLoadingAfterAStopIsNotStarted) {
  auto engine = std::make_shared<test::FakeAudioPlayer>();
  bool release = false;
  // Holds the load open until release is set, checking every 10 ms. The test thus decides whether
  // stop() comes before the load ends, with no dependence on network timing.
  engine->whileSettingSources = [&](test::FakeAudioPlayer&) -> QCoro::Task<void> {
    while (!release) co_await QCoro::sleepFor(10ms);
  };
  StandaloneSamplePlayer player([engine] { return engine; });
  const QUrl url("http://127.0.0.1:9/sample.mp3");
  struct Case {
    bool stopWhileLoading;
    bool started;
  };
  // Both cases use one player, the stopped one first, so the second also shows that an earlier
  // stop does not keep a later play from starting.
  for (const Case& c : {Case{true, false}, Case{false, true}}) {
    // The calls of the previous round have to go: an old setAudioSource would satisfy the wait
    // below at once, and an old play would spoil the count.
    engine->calls.clear();
    release = false;
    auto loading = player.play(url, 0ms);
    // The stop must find a load already under way; coming earlier, it would not exercise the stale
    // result.
    ASSERT_TRUE(waitUntil([&] {
      return std::find(engine->calls.begin(), engine->calls.end(), "setAudioSource") != engine->calls.end();
    }));
    if (c.stopWhileLoading) vn::test::await(player.stop());
    // Set after the stop, so the source finishes loading when it is no longer wanted. The waiting
    // task then throws, and the engine must not receive play.
    release = true;
    bool failed = false;
    try {
      vn::test::await(std::move(loading));
    } catch (const std::exception&) {
      failed = true;
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(failed, !c.started) << "the stale load reports failure";
    EXPECT_EQ(std::count(engine->calls.begin(), engine->calls.end(), "play"), c.started ? 1 : 0)
        << (c.stopWhileLoading ? "stopped while loading" : "left alone");
  }
  // The exception is carried by the task and surfaces when it is awaited. The engine is a fake
  // here, so the refusal comes from the player's own check of the address.
  EXPECT_THROW(vn::test::await(player.play(QUrl("file:///tmp/a.mp3"), 0ms)), std::invalid_argument);
}

TEST(SampleCopyTest, ProgressReadsAsClockTimes) {
  // Seconds are padded to two digits and minutes are not, so 5 s reads as 0:05.
  EXPECT_EQ(DiscoverCopy::sampleProgress(5s, 30s), "Sample 0:05 of 0:30");
  EXPECT_EQ(DiscoverCopy::sampleProgress(11s, 12s), "Sample 0:11 of 0:12");
}

}  // namespace
}  // namespace vn::discover

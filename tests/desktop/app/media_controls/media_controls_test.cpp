// The media controls over a real in-process channel: the calls the host
// receives, the push rules against an injected clock, the presses, the
// start-up outcomes, and the whole round trip through the host's own bridge.
#include <QTest>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "desktop/app/runtime_service.h"
#include "desktop/data/repositories/app_providers.h"
#include "desktop/app/runtime/desktop_runtime.h"
#include "desktop/app/host_bridges.h"
#include "desktop/app/host_messenger.h"
#include "desktop/app/media_controls/channel_media_controls.h"
#include "desktop/app/media_controls/media_controls_bridge.h"
#include "desktop/app/media_controls/media_controls_platform.h"
#include "desktop/data/settings/app_settings.h"
#include "host/embedding/engine_api.h"
#include "host/embedding/message_transport.h"
#include "host/smtc_bridge.h"
#include "tests/support/await_task.h"
#include "tests/support/channels/fake_host_channel.h"
#include "tests/support/data_folder/fixed_paths.h"
#include "tests/support/playback/hand_playback.h"

// Readable failure output.
void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
namespace vn::embedding {
// Must live in the namespace of ChannelValue, because GoogleTest looks the overload up through the
// argument's type. The QString version is global for the same reason.
void PrintTo(const ChannelValue& value, std::ostream* out) { *out << describe(value).toStdString(); }
}  // namespace vn::embedding

namespace {

using namespace vn;
using namespace vn::mediacontrols;
using namespace std::chrono_literals;
using embedding::ChannelMap;
using embedding::ChannelValue;
using embedding::MethodCall;
using embedding::MethodChannel;
using embedding::MethodResponse;
using embedding::MethodResult;
using repositories::Book;
using repositories::PlaybackSnapshot;

// Records the controller operations; publishes only what the test gives it.
class RecordingController : public vn::test::HandPlayback {
 public:
  // The operations are only noted and the snapshot stays as it is, so a press does not cause a
  // push of its own in these tests.
  void play() override { calls.push_back("play"); }
  void pause() override { calls.push_back("pause"); }
  void toggle() override { calls.push_back("toggle"); }
  // The amount is recorded in milliseconds with its sign, so 15 s back reads "seekBy -15000".
  void seekBy(std::chrono::milliseconds delta) override {
    calls.push_back("seekBy " + std::to_string(delta.count()));
  }

  std::vector<std::string> calls;
};

// The host's reply to init, with a real boolean; other shapes of the reply are tried in
// InitOutcomes.
MethodResponse available(bool value) { return MethodResponse::success(ChannelMap{{"available", value}}); }

// The cover can be a path, an empty string or absent. The push rules tell the last two apart, so
// the parameter is optional rather than a plain string.
Book book(QString id = "b1", std::optional<QString> cover = QString("/covers/b1.jpg")) {
  Book b;
  b.id = std::move(id);
  b.title = "Dune";
  b.author = "Frank Herbert";
  b.coverPath = std::move(cover);
  b.duration = 3600s;
  return b;
}

// The book is always the default one with its length of 3600 s; tests that need another change the
// returned copy.
PlaybackSnapshot playing(std::chrono::milliseconds position, double speed = 1.0, bool isPlaying = true) {
  PlaybackSnapshot s;
  s.book = book();
  s.position = position;
  s.playing = isPlaying;
  s.speed = speed;
  return s;
}

// Lets every queued delivery and answer of the transport arrive.
void settle() {
  // One round is not enough, since handling a delivery can queue an answer or a further message
  // that arrives in a later round.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// App end and host end of one transport sit in the same process, so a push or a press crosses a
// real channel. Bridge time is now_, which stands still until a test moves it; drift and refresh
// limits can therefore be hit to the millisecond.
class MediaControlsTest : public ::testing::Test {
 protected:
  // A book is loaded before the bridge starts, so the start has metadata and playback to push.
  void SetUp() override { controller_->snapshot = playing(0ms); }

  std::shared_ptr<MediaControlsBridge> makeBridge(bool macos = false) {
    // The transport member owns the app end. The empty deleter lets the bridge share the pointer
    // without deleting part of the fixture.
    std::shared_ptr<embedding::Messenger> messenger(&transport_.appEnd(), [](embedding::Messenger*) {});
    platform_ = mediaControlsPlatformFor(macos ? platform::VnPlatform::macos : platform::VnPlatform::windows,
                                         messenger);
    // The skip steps are passed as functions, not values, so a change to the members counts for a
    // bridge that already exists. The lambdas capture this, so the bridge must not be used after
    // the fixture.
    auto bridge = std::make_shared<MediaControlsBridge>(
        platform_, controller_, [this] { return skipBack_; }, [this] { return skipForward_; });
    // Set before start(), so that the first push is already timed on the test clock.
    bridge->clock = [this] { return now_; };
    return bridge;
  }
  // A started, available bridge on the Windows channel, the first pushes taken.
  std::shared_ptr<MediaControlsBridge> activeBridge(bool macos = false) {
    // The host side has to exist before start() sends init; with no handler there the controls
    // count as unavailable.
    host_ = std::make_unique<vn::test::FakeHostChannel>(
        transport_.hostEnd(), QString::fromLatin1(macos ? kMacNowPlayingChannel : embedding::kMediaControlsChannel),
        "init");
    host_->answer(available(true));
    auto bridge = makeBridge(macos);
    test::await(bridge->start());
    // The first pushes are still on their way when start() finishes. Afterwards they remain
    // recorded in host_, so tests interested in later calls drop them with takeMethods().
    settle();
    return bridge;
  }
  // Moves the clock first, so the bridge sees the snapshot at the new time. The result holds what
  // was recorded since the last takeMethods(), which makes successive calls independent of each
  // other.
  QStringList pushesAfter(const PlaybackSnapshot& s, std::chrono::milliseconds advance) {
    now_ += advance;
    controller_->show(s);
    settle();
    return host_->takeMethods();
  }

  // Declared first and so destroyed last, after the fake host and the platform that use its two
  // ends.
  embedding::MessageTransport transport_;
  std::unique_ptr<vn::test::FakeHostChannel> host_;
  std::shared_ptr<MediaControlsPlatform> platform_;
  std::shared_ptr<RecordingController> controller_ = std::make_shared<RecordingController>();
  std::chrono::system_clock::time_point now_ = std::chrono::system_clock::time_point(1'700'000'000s);
  int skipBack_ = 15;
  int skipForward_ = 30;
};

TEST_F(MediaControlsTest, StartPushesMetadataThenPlaybackWithTheHostsKeys) {
  auto bridge = activeBridge();
  EXPECT_TRUE(bridge->available());
  // Metadata goes before playback, so the host knows the title before it shows a state.
  EXPECT_EQ(host_->methods(), (QStringList{"init", "metadata", "playback"})) << "no skipIntervals on Windows";
  EXPECT_EQ(host_->last("metadata"),
            ChannelValue(ChannelMap{{"title", "Dune"}, {"artist", "Frank Herbert"}, {"coverPath", "/covers/b1.jpg"}}));
  // The whole map is compared, so a missing or extra key fails too. Times are 64-bit milliseconds:
  // 3600 s becomes 3'600'000.
  EXPECT_EQ(host_->last("playback"),
            ChannelValue(ChannelMap{{"playing", true},
                                    {"positionMs", std::int64_t{0}},
                                    {"durationMs", std::int64_t{3'600'000}},
                                    {"rate", 1.0},
                                    {"volume", 1.0}}));
}

TEST_F(MediaControlsTest, ABookWithoutCoverSendsAnEmptyCoverPath) {
  controller_->snapshot.book = book("b1", std::nullopt);
  auto bridge = activeBridge();
  // The key is still sent, with an empty string, rather than left out or null.
  EXPECT_EQ(host_->entry("metadata", "coverPath"), ChannelValue(QString()));
}

// Each row: what happens after the first push, and the calls it causes.
struct PushCase {
  // A row runs on its own bridge, whose first push is at position 0 and speed 1.
  const char* what;
  std::chrono::milliseconds advance;  // of the clock
  PlaybackSnapshot snapshot;
  QStringList calls;
  // The book of the first push, when not the usual one.
  std::optional<Book> first = std::nullopt;
};

// The bridge should push when something the host cannot work out for itself has changed, and
// otherwise stay quiet. Each variant below differs from plain steady play in one field, so a row
// tests one reason to push.
TEST_F(MediaControlsTest, PushRules) {
  Book otherCover = book();
  otherCover.coverPath = "/covers/new.jpg";
  // An absent cover is also sent as an empty path, yet going from absent to empty still counts as
  // a change of cover.
  Book emptyCover = book();
  emptyCover.coverPath = QString();
  PlaybackSnapshot longer = playing(5000ms);
  longer.book->duration = 7200s;
  PlaybackSnapshot withCover = playing(5000ms);
  withCover.book = otherCover;
  PlaybackSnapshot withEmptyCover = playing(5000ms);
  withEmptyCover.book = emptyCover;
  PlaybackSnapshot quieter = playing(5000ms);
  quieter.volume = 0.4;
  PlaybackSnapshot newBook = playing(0ms);
  newBook.book = book("b2");
  // The expected position is the last pushed one plus elapsed time times speed. After 5 s that is
  // 5000 ms: 8000 is 3000 off and is pushed, 7000 and 3000 are exactly 2000 off and are not, 2999
  // is 2001 off and is. The age limit is strict as well: 10'000 ms sends nothing, 10'001 ms
  // refreshes. Changes that concern the book send metadata and playback, the others playback
  // alone.
  const std::vector<PushCase> cases = {
      {"steady play within the drift", 5000ms, playing(5000ms), {}},
      {"a seek of 3 s", 5000ms, playing(8000ms), {"playback"}},
      {"a seek of exactly 2 s", 5000ms, playing(7000ms), {}},
      {"a seek of exactly 2 s back", 5000ms, playing(3000ms), {}},
      {"a seek of 2001 ms back", 5000ms, playing(2999ms), {"playback"}},
      {"exactly 10 s in step", 10000ms, playing(10000ms), {}},
      {"10 s and 1 ms in step", 10001ms, playing(10001ms), {"playback"}},
      {"pausing", 5000ms, playing(5000ms, 1.0, false), {"playback"}},
      {"changing speed", 5000ms, playing(5000ms, 1.25), {"playback"}},
      {"changing the volume", 5000ms, quieter, {"playback"}},
      {"a new length", 5000ms, longer, {"playback"}},
      {"a new book", 5000ms, newBook, {"metadata", "playback"}},
      {"the cover path changes", 5000ms, withCover, {"metadata", "playback"}},
      {"an absent cover becomes empty", 5000ms, withEmptyCover, {"metadata", "playback"}, book("b1", std::nullopt)},
  };
  for (const PushCase& c : cases) {
    SCOPED_TRACE(c.what);
    // activeBridge() builds its new fake before the assignment drops the old one. Resetting here
    // avoids two fakes on the same channel name at once.
    host_.reset();
    controller_->snapshot = playing(0ms);
    if (c.first) controller_->snapshot.book = c.first;
    auto bridge = activeBridge();
    // Drops the calls of the start, so the comparison sees the effect of this row alone.
    host_->takeMethods();
    EXPECT_EQ(pushesAfter(c.snapshot, c.advance), c.calls);
    // The controller is shared by all rows; a bridge left running would react to the snapshots of
    // the next one.
    bridge->stop();
  }
}

TEST_F(MediaControlsTest, SteadyPlayAtOneAndAHalfIsExtrapolatedAndRefreshedAfterTenSeconds) {
  controller_->snapshot = playing(0ms, 1.5);
  auto bridge = activeBridge();
  host_->takeMethods();
  // 6 s of wall time move 9 s through the book at 1.5; an unscaled guess
  // would see 3 s of drift.
  EXPECT_EQ(pushesAfter(playing(9000ms, 1.5), 6000ms), QStringList{});
  // After 10'001 ms at 1.5 the expected position is 15'001.5, so 15'002 is well within the drift.
  // The push can only come from the age limit.
  EXPECT_EQ(pushesAfter(playing(15002ms, 1.5), 4001ms), QStringList{"playback"}) << "over 10 s since the first push";
  // The push carries the position of the snapshot, not the extrapolated one.
  EXPECT_EQ(host_->entry("playback", "positionMs").integer(), 15002);
}

TEST_F(MediaControlsTest, WhilePausedOnlyTheTenSecondRefreshPushes) {
  auto bridge = activeBridge();
  host_->takeMethods();
  // Pausing is a change of state and is pushed at once, which also restarts the ten seconds.
  EXPECT_EQ(pushesAfter(playing(1000ms, 1.0, false), 1000ms), QStringList{"playback"});
  EXPECT_EQ(host_->entry("playback", "playing"), ChannelValue(false));
  // While paused the expected position stands still. If the 9 s were added to it, the unchanged
  // 1000 ms would look like a 9 s jump and be pushed.
  EXPECT_EQ(pushesAfter(playing(1000ms, 1.0, false), 9000ms), QStringList{});
  // 9000 + 1001 ms is just over ten seconds since the pause was pushed.
  EXPECT_EQ(pushesAfter(playing(1000ms, 1.0, false), 1001ms), QStringList{"playback"});
}

TEST_F(MediaControlsTest, UnloadingSendsOneClearAndReloadingSendsMetadataAndPlayback) {
  auto bridge = activeBridge();
  host_->takeMethods();
  PlaybackSnapshot empty;
  // A snapshot without a book becomes clear, and the next two calls show that it is sent once.
  EXPECT_EQ(pushesAfter(empty, 100ms), QStringList{"clear"});
  EXPECT_EQ(pushesAfter(empty, 100ms), QStringList{});
  // The ten-second refresh does not apply while nothing is loaded.
  EXPECT_EQ(pushesAfter(empty, 20000ms), QStringList{});
  // The same book as before the clear, yet its metadata is sent again: after a clear the host has
  // nothing left to show.
  EXPECT_EQ(pushesAfter(playing(0ms), 100ms), (QStringList{"metadata", "playback"}));
}

// A press as the host sends it. A null value means that the "value" key is left out, and calls
// lists what the controller should be told.
struct PressCase {
  const char* name;
  ChannelValue value;
  bool withBook;
  std::vector<std::string> calls;
};

TEST_F(MediaControlsTest, PressesBecomeControllerCommands) {
  // Presses turn into relative seeks from the current position of 100'000 ms. A target of 90'000
  // gives -10'000; 90'000.9 gives the same, as the fraction is cut off, not rounded; a missing
  // target counts as 0 and gives -100'000. Stop only pauses, a toggle without a book does nothing,
  // and an unknown name is ignored.
  const std::vector<PressCase> cases = {
      {"play", {}, true, {"play"}},
      {"pause", {}, true, {"pause"}},
      {"stop", {}, true, {"pause"}},
      {"toggle", {}, true, {"toggle"}},
      {"toggle", {}, false, {}},
      {"next", {}, true, {"seekBy 30000"}},
      {"fastForward", {}, true, {"seekBy 30000"}},
      {"previous", {}, true, {"seekBy -15000"}},
      {"rewind", {}, true, {"seekBy -15000"}},
      {"seekTo", std::int64_t{90000}, true, {"seekBy -10000"}},
      {"seekTo", 90000.9, true, {"seekBy -10000"}},
      {"seekTo", {}, true, {"seekBy -100000"}},
      {"shuffle", {}, true, {}},
  };
  auto bridge = activeBridge();
  for (const PressCase& c : cases) {
    SCOPED_TRACE(c.name);
    controller_->calls.clear();
    // Assigned without being published. The bridge started at position 0, so the seeks above come
    // out right only if a press reads the controller's position at that moment.
    controller_->snapshot = playing(100s);
    if (!c.withBook) controller_->snapshot.book.reset();
    ChannelMap argument{{"name", c.name}};
    if (!c.value.isNull()) argument.emplace("value", c.value);
    // Ignored presses are answered with success too; an error is kept for malformed events.
    EXPECT_TRUE(host_->send("event", argument).isSuccess());
    EXPECT_EQ(controller_->calls, c.calls);
  }
}

TEST_F(MediaControlsTest, AChangedSkipStepCountsAtTheNextPress) {
  auto bridge = activeBridge();
  // Changed after the bridge was started, so a step copied at the start would still give 30000.
  skipForward_ = 45;
  host_->takeMethods();
  bridge->pushSkipIntervals();
  settle();
  // pushSkipIntervals() may be called on either platform; the Windows channel simply sends
  // nothing.
  EXPECT_EQ(host_->takeMethods(), QStringList{}) << "Windows takes no skip intervals";
  host_->send("event", ChannelMap{{"name", "next"}});
  EXPECT_EQ(controller_->calls, std::vector<std::string>{"seekBy 45000"});
}

TEST_F(MediaControlsTest, TheMacChannelTakesSkipIntervals) {
  auto bridge = activeBridge(true);
  // The intervals follow init directly, before the book is described.
  EXPECT_EQ(host_->methods(), (QStringList{"init", "skipIntervals", "metadata", "playback"}));
  // These are whole seconds, unlike the millisecond values of playback and seekBy.
  EXPECT_EQ(host_->last("skipIntervals"), ChannelValue(ChannelMap{{"back", 15}, {"forward", 30}}));
  host_->takeMethods();
  skipBack_ = 10;
  bridge->pushSkipIntervals();
  settle();
  EXPECT_EQ(host_->last("skipIntervals"), ChannelValue(ChannelMap{{"back", 10}, {"forward", 30}}));
}

TEST_F(MediaControlsTest, MalformedEventsGetAnErrorAndChangeNothing) {
  auto bridge = activeBridge();
  // In turn: not a map, no name, a name that is not text, and a seek target given as text. A
  // missing target is accepted as 0, but one of the wrong type is not.
  const std::vector<ChannelValue> bad = {
      ChannelValue("play"),
      ChannelValue(ChannelMap{{"value", 1}}),
      ChannelValue(ChannelMap{{"name", 3}}),
      ChannelValue(ChannelMap{{"name", "seekTo"}, {"value", "90000"}}),
  };
  for (const ChannelValue& argument : bad) {
    SCOPED_TRACE(embedding::describe(argument).toStdString());
    EXPECT_TRUE(host_->send("event", argument).isError());
  }
  EXPECT_TRUE(controller_->calls.empty());
  // An unknown method gets success with a null value. That differs from "not implemented", which
  // the tests below read as no handler being registered.
  EXPECT_TRUE(host_->send("somethingElse", ChannelValue(1)).isSuccess());
  EXPECT_TRUE(host_->send("somethingElse", ChannelValue(1)).value.isNull());
}

TEST_F(MediaControlsTest, InitOutcomes) {
  struct Case {
    const char* what;
    // No value stands for a host without a handler, which is different from a host that answers
    // with an error.
    std::optional<MethodResponse> answer;
    bool throws;
  };
  // Only a map whose "available" is the boolean true activates the bridge, so the number 1 and a
  // bare true are both turned down. A missing handler is an ordinary "unavailable"; an error
  // answer is thrown out of start().
  const std::vector<Case> cases = {
      {"available false", available(false), false},
      {"available as a number", MethodResponse::success(ChannelMap{{"available", 1}}), false},
      {"not a map", MethodResponse::success(ChannelValue(true)), false},
      {"no handler on the host", std::nullopt, false},
      {"an error answer", MethodResponse::error("boom", "no controls"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built by hand because activeBridge() always answers true and expects start() to succeed.
    host_ = std::make_unique<vn::test::FakeHostChannel>(transport_.hostEnd(), QString::fromLatin1(embedding::kMediaControlsChannel), "init");
    host_->answer(c.answer);
    controller_->calls.clear();
    auto bridge = makeBridge();
    if (c.throws) {
      EXPECT_THROW(test::await(bridge->start()), std::runtime_error);
    } else {
      EXPECT_NO_THROW(test::await(bridge->start()));
    }
    EXPECT_FALSE(bridge->available());
    // A playing book and a skip push are what an active bridge would send, so silence here shows
    // that the bridge follows nothing.
    controller_->show(playing(50s));
    bridge->pushSkipIntervals();
    settle();
    // Expected to be empty although init was sent: takeMethods() reports what comes besides init,
    // whereas methods() lists it.
    EXPECT_EQ(host_->takeMethods(), QStringList{}) << "an inert bridge sends nothing";
    EXPECT_TRUE(host_->send("event", ChannelMap{{"name", "play"}}).isNotImplemented()) << "no press handler";
    EXPECT_TRUE(controller_->calls.empty());
    // The close step still reaches the host.
    if (c.answer) {
      (void)test::await(platform_->clear());
      // clear() is called on the platform, past the inert bridge, and still arrives. The row
      // without a host handler is left out, as nothing there would record it.
      EXPECT_EQ(host_->takeMethods(), QStringList{"clear"});
    }
    host_.reset();
  }
}

TEST_F(MediaControlsTest, StopBeforeInitAnswersActivatesNothing) {
  host_ = std::make_unique<vn::test::FakeHostChannel>(transport_.hostEnd(), QString::fromLatin1(embedding::kMediaControlsChannel), "init");
  // Keeps the answer to init back, so the test decides when it arrives and can stop the bridge in
  // between.
  host_->hold = true;
  host_->answer(available(true));
  auto bridge = makeBridge();
  bool done = false;
  // The bridge and the flag are parameters, not captures. Parameters are stored with the
  // coroutine, while captures would die with the temporary lambda at the end of this statement,
  // long before the coroutine resumes.
  auto starting = [](std::shared_ptr<MediaControlsBridge> b, bool& finished) -> QCoro::Task<void> {
    co_await b->start();
    finished = true;
  }(bridge, done);
  // Waits until init has reached the host, so that stop() really falls between question and
  // answer.
  ASSERT_TRUE(QTest::qWaitFor([&] { return host_->held != nullptr; }, 5000));
  bridge->stop();
  // The host says yes, but too late: the stop wins and the bridge stays unavailable.
  host_->held->success(ChannelMap{{"available", true}});
  // start() must still finish after a stop, or whoever awaits it would hang.
  ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
  EXPECT_FALSE(bridge->available());
  controller_->show(playing(1s));
  settle();
  EXPECT_EQ(host_->takeMethods(), QStringList{});
  EXPECT_TRUE(host_->send("event", ChannelMap{{"name", "play"}}).isNotImplemented());
}

TEST_F(MediaControlsTest, StopRemovesTheHandlerAndFollowsNoMoreSnapshots) {
  auto bridge = activeBridge();
  host_->takeMethods();
  bridge->stop();
  EXPECT_FALSE(bridge->available());
  // The speed changes to 2.0, which a running bridge would push at once, so an empty list means it
  // no longer listens.
  EXPECT_EQ(pushesAfter(playing(1000ms, 2.0), 100ms), QStringList{});
  EXPECT_TRUE(host_->send("event", ChannelMap{{"name", "play"}}).isNotImplemented());
  EXPECT_TRUE(controller_->calls.empty());
}

TEST_F(MediaControlsTest, TheNoopControlsAreInert) {
  NoopMediaControls noop;
  // False is the answer of a host without controls, so code that starts with these goes the same
  // way as on an unavailable host.
  EXPECT_FALSE(test::await(noop.init()));
  EXPECT_NO_THROW(test::await(noop.clear()));
}

// ---- against the host's own end of the channel ----

// What the host shows, and the sink its presses go into.
class ShownControls : public host::MediaControls {
 public:
  void setButtons(const host::MediaButtons& b) override { buttons_ = b; }
  host::MediaButtons buttons() const override { return buttons_; }
  void setMediaId(const QString&) override {}
  // Texts are only staged here and become visible with update(). A host bridge that forgot to call
  // update() would leave the shown title empty.
  void setTitleAndArtist(const QString& t, const QString& a) override {
    stagedTitle_ = t;
    stagedArtist_ = a;
  }
  void setThumbnail(const std::optional<QString>&) override {}
  // Clears the staged texts alone; the shown ones stay until the next update().
  void clearDisplay() override { stagedTitle_ = stagedArtist_ = QString(); }
  void update() override {
    title_ = stagedTitle_;
    artist_ = stagedArtist_;
  }
  QString shownTitle() const override { return title_; }
  QString shownArtist() const override { return artist_; }
  void setStatus(host::MediaStatus s) override { status_ = s; }
  host::MediaStatus status() const override { return status_; }
  void setTimeline(qint64 positionMs, qint64 endMs) override {
    positionMs_ = positionMs;
    endMs_ = endMs;
  }
  void setRate(double rate) override { rate_ = rate; }

  // Filled in by the factory in the round-trip test. Calling it plays the part of a user pressing
  // a button.
  host::MediaControls::EventSink sink;
  // Starts at -1, which no push in the test sends, so waiting for a position cannot be satisfied
  // before one has arrived.
  qint64 positionMs_ = -1;
  qint64 endMs_ = -1;
  double rate_ = 0;

 private:
  host::MediaButtons buttons_;
  QString stagedTitle_, stagedArtist_, title_, artist_;
  host::MediaStatus status_ = host::MediaStatus::closed;
};

// Stands in for the host's window: an event of type kMediaEventsQueued makes it drain the presses
// the host bridge has queued.
class DrainWindow final : public QObject {
 public:
  // Set after construction, because the host bridge needs the window's address first. Until then a
  // queued event is accepted and does nothing.
  host::SmtcBridge* bridge = nullptr;
  bool event(QEvent* e) override {
    if (e->type() != host::kMediaEventsQueued) return QObject::event(e);
    if (bridge) bridge->drainEvents();
    return true;
  }
};

TEST_F(MediaControlsTest, TheHostShowsWhatTheBridgePushesAndSendsItsPressesBack) {
  auto shown = std::make_shared<ShownControls>();
  DrainWindow window;
  // Declared after the window, so it is destroyed before it and never holds a dangling window
  // pointer. The factory keeps the sink and returns the same object the test inspects.
  host::SmtcBridge hostBridge(&window, transport_.hostEnd(), [shown](host::MediaControls::EventSink sink) {
    shown->sink = std::move(sink);
    return shown;
  });
  window.bridge = &hostBridge;
  controller_->snapshot = playing(42'500ms, 1.5);
  auto bridge = makeBridge();
  test::await(bridge->start());
  ASSERT_TRUE(bridge->available());
  // The pushes arrive some time after start(), so the test waits for the position to appear before
  // it reads the other fields.
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown->positionMs_ == 42'500; }, 5000));
  EXPECT_EQ(shown->shownTitle(), "Dune");
  EXPECT_EQ(shown->shownArtist(), "Frank Herbert");
  EXPECT_EQ(shown->status(), host::MediaStatus::playing);
  EXPECT_EQ(shown->endMs_, 3'600'000);
  EXPECT_EQ(shown->rate_, 1.5);

  // The seek target is absolute: 40'000 minus the current 42'500 gives the -2500 expected below.
  shown->sink("seekTo", 40'000);
  shown->sink("stop", 0);
  // A press goes from the sink through the window's event and the channel to the controller, so
  // both are awaited; their order must be kept.
  ASSERT_TRUE(QTest::qWaitFor([&] { return controller_->calls.size() == 2; }, 5000));
  EXPECT_EQ(controller_->calls, (std::vector<std::string>{"seekBy -2500", "pause"}));

  // A snapshot without a book sends clear, which the host shows as a closed state and an empty
  // title.
  controller_->show(PlaybackSnapshot{});
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown->status() == host::MediaStatus::closed; }, 5000));
  EXPECT_EQ(shown->shownTitle(), QString());
  bridge->stop();
}

}  // namespace

// ---- the providers ----

namespace {

// Uses the same transport, controller and fake host, but lets the provider build and start the
// bridge, with the skip steps taken from the settings instead of the fixture members.
class MediaControlsProviderTest : public MediaControlsTest {
 protected:
  std::unique_ptr<services::Registry> registry(bool macos) {
    std::shared_ptr<embedding::Messenger> messenger(&transport_.appEnd(), [](embedding::Messenger*) {});
    host_ = std::make_unique<vn::test::FakeHostChannel>(
        transport_.hostEnd(), QString::fromLatin1(macos ? kMacNowPlayingChannel : embedding::kMediaControlsChannel),
        "init");
    // The answer is ready before a test reads the provider, since that read already starts the
    // bridge.
    host_->answer(available(true));
    std::vector<services::Override> overrides;
    overrides.push_back(app::hostMessengerProvider.overrideWithValue(messenger));
    overrides.push_back(repositories::nowPlayingControllerProvider.overrideWithValue(
        std::shared_ptr<repositories::NowPlayingController>(controller_)));
    // The platform is chosen by the flag, so the Mac channel can be tested on any system. It still
    // gets its messenger from the provider overridden above.
    overrides.push_back(mediacontrols::mediaControlsPlatformProvider.overrideWith([macos](services::Ref& ref) {
      return mediaControlsPlatformFor(macos ? platform::VnPlatform::macos : platform::VnPlatform::windows,
                                      ref.watch(app::hostMessengerProvider));
    }));
    return std::make_unique<services::Registry>(std::move(overrides));
  }
  // Returns when the change is stored and the messages it caused have arrived, so callers can
  // check the host right away.
  void updateSettings(services::Registry& r, std::function<settings::AppSettings(settings::AppSettings)> change) {
    test::await(r.notifier(settings::settingsProvider)->update(std::move(change)));
    settle();
  }
};

TEST_F(MediaControlsProviderTest, StartsAtOnceAndPushesTheSkipPairOnlyWhenItChanges) {
  auto r = registry(true);
  auto bridge = r->read(app::mediaControlsProvider);
  // Nobody calls start() here: reading the provider began it, and it finishes later in the event
  // loop.
  ASSERT_TRUE(QTest::qWaitFor([&] { return bridge->available(); }, 5000));
  settle();
  // Compared with the settings actually in force, so the test does not depend on what the default
  // steps are.
  const settings::AppSettings start = r->read(settings::settingsProvider);
  EXPECT_EQ(host_->last("skipIntervals"),
            ChannelValue(ChannelMap{{"back", start.skipBackSeconds}, {"forward", start.skipForwardSeconds}}));
  host_->takeMethods();

  updateSettings(*r, [](settings::AppSettings s) {
    s.skipForwardSeconds = 45;
    return s;
  });
  // Exactly one message, without a repeat of metadata or playback.
  EXPECT_EQ(host_->takeMethods(), QStringList{"skipIntervals"});
  EXPECT_EQ(host_->entry("skipIntervals", "forward"), ChannelValue(45));
  updateSettings(*r, [](settings::AppSettings s) {
    // Flips a setting that has nothing to do with skipping. The settings object is new, but the
    // pair of steps is equal, so nothing may be sent.
    s.sidebarExpanded = !s.sidebarExpanded;
    return s;
  });
  EXPECT_EQ(host_->takeMethods(), QStringList{}) << "another setting sends nothing";

  controller_->calls.clear();
  host_->send("event", ChannelMap{{"name", "next"}});
  EXPECT_EQ(controller_->calls, std::vector<std::string>{"seekBy 45000"});
}

TEST_F(MediaControlsProviderTest, OnWindowsANewStepTakesEffectAtTheNextPressWithoutAMessage) {
  auto r = registry(false);
  auto bridge = r->read(app::mediaControlsProvider);
  ASSERT_TRUE(QTest::qWaitFor([&] { return bridge->available(); }, 5000));
  settle();
  host_->takeMethods();
  updateSettings(*r, [](settings::AppSettings s) {
    s.skipBackSeconds = 5;
    return s;
  });
  EXPECT_EQ(host_->takeMethods(), QStringList{});
  // The new step of 5 s works although the host was told nothing, because the press reads the
  // settings.
  host_->send("event", ChannelMap{{"name", "rewind"}});
  EXPECT_EQ(controller_->calls, std::vector<std::string>{"seekBy -5000"});
}

TEST_F(MediaControlsProviderTest, DisposingStopsTheBridge) {
  auto r = registry(false);
  auto bridge = r->read(app::mediaControlsProvider);
  ASSERT_TRUE(QTest::qWaitFor([&] { return bridge->available(); }, 5000));
  // Disposing the provider must stop the bridge. The test's own pointer keeps the object alive, so
  // it can still be asked for its state.
  r->invalidate(app::mediaControlsProvider);
  EXPECT_FALSE(bridge->available());
  EXPECT_TRUE(host_->send("event", ChannelMap{{"name", "play"}}).isNotImplemented());
}

TEST(MediaControlsSets, TheDemoSetKeepsTheInertControls) {
  services::Registry r;
  // A registry without overrides gives the inert controls, so no host channel is needed.
  EXPECT_NE(std::dynamic_pointer_cast<NoopMediaControls>(r.read(mediacontrols::mediaControlsPlatformProvider)), nullptr);
}

TEST(MediaControlsSets, TheRealSetUsesTheWindowsChannel) {
  QTemporaryDir data;
  // A temporary folder and in-memory preferences keep the real provider set away from the user's
  // own data.
  services::Registry r(runtime::realDataOverrides(vn::test::pathsIn(data.path()), prefs::PreferenceStore::inMemory()));
  auto controls = std::dynamic_pointer_cast<ChannelMediaControls>(r.read(mediacontrols::mediaControlsPlatformProvider));
  // The cast gives null for any other kind of controls, and ASSERT ends the test before the
  // pointer is used.
  ASSERT_NE(controls, nullptr);
  EXPECT_EQ(controls->channelName(), embedding::kMediaControlsChannel);
  EXPECT_FALSE(controls->sendsSkipIntervals());
}

}  // namespace

// The media-controls bridge over a real MPRIS player on a private bus, driven
// by a D-Bus client the way a desktop shell or media keys drive it: the
// channel's answers, the button mapping, what the player shows, the cover
// generations, posts from many threads, and detach. Then the real host with
// the fake module on the same kind of bus.
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QImage>
#include <QTest>
#include <QUrl>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "host/embedding/engine_api.h"
#include "host/embedding/message_transport.h"
#include "host/platform/mpris_controls.h"
#include "host/smtc_bridge.h"
#include "tests/host/host_test_support.h"

namespace {

using namespace vn::host;
using namespace vn::embedding;
using namespace vn::test::host;
using namespace std::chrono_literals;

// Works the bridge from its two outer ends in one process: the app's method channel over an
// in-memory transport, and a D-Bus client on a private bus. App calls go through the transport to
// the bridge and come back out as player properties, which the client reads. Presses go the other
// way: the player hands them to the bridge's shared queue, a notice event reaches the drain
// target, and its drain sends "event" calls that the fixture collects. Answers and signals arrive
// through the Qt event loop, so the tests wait by running that loop. A test attaches a bridge
// before its first call; the last test starts two host processes instead.
constexpr char kPlayer[] = "org.mpris.MediaPlayer2.Player";
constexpr char kRoot[] = "org.mpris.MediaPlayer2";

// Records the D-Bus signals it is connected to.
class SignalRecorder final : public QObject {
  Q_OBJECT

 public:
  // In order of arrival and never cleared, so a test can ask both what was told and how often.
  std::vector<QDBusMessage> messages;

 public slots:
  // Takes the whole message, so one recorder fits signals of different signatures. It is connected
  // by a SLOT string, which has to match this name and parameter type.
  void record(const QDBusMessage& message) { messages.push_back(message); }
};

// Stands in for the main window: drains the bridge when told events wait.
class DrainTarget final : public QObject {
 public:
  // Not owned. attach() points it at the new bridge; while it is null a notice is counted and
  // nothing is drained.
  SmtcBridge* bridge = nullptr;
  // Counts notices, not media events: one drain can deliver several posts.
  int notices = 0;

  // The notice carries no media event that is read here. Draining takes the waiting ones from the
  // bridge, which sends them over the transport to the app handler set in SetUp.
  bool event(QEvent* event) override {
    if (event->type() != kMediaEventsQueued) return QObject::event(event);
    ++notices;
    if (bridge) bridge->drainEvents();
    return true;
  }
};

// A FIFO as a cover file: a loader that opens it blocks until the test lets
// it go, so its result arrives as late as the test wants.
class SlowCover {
 public:
  // Opening a FIFO for reading blocks until a writer opens it, which is what holds the loader. The
  // mode lets the owner read and write.
  explicit SlowCover(const QString& path) : path_(path) { ::mkfifo(QFile::encodeName(path).constData(), 0600); }
  QString path() const { return path_; }
  // Lets the blocked loader finish opening, once it is there; from any
  // thread. The writing end opens only while a reader waits on the other.
  bool release() {
    // Bounds the wait, so a loader that never opens the file becomes a false result and not a hung
    // test.
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    int fd = -1;
    // With O_NONBLOCK, opening the writing end fails at once while there is no reader; without it
    // the call itself would block. Success therefore proves that a loader has reached its open.
    while ((fd = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_NONBLOCK)) < 0) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(1ms);
    }
    ::close(fd);
    // Nothing was written before the close, so the reader meets the end of the file at once.
    return true;
  }

 private:
  QString path_;
};

// Members are destroyed in reverse order, so the bridge goes first, while the drain target, the
// transport and the bus it uses still exist. Keep the bridge last and the bus first when adding
// members.
class SmtcBridgeTest : public ::testing::Test {
 protected:
  PrivateBus bus;
  // A connection of its own, apart from the one the player is registered on.
  QDBusConnection client = bus.open("client");
  QTemporaryDir files;
  // Its two ends join the app's channel to the bridge: appEnd() serves the channel below,
  // hostEnd() goes to the bridge in attach().
  MessageTransport transport;
  MethodChannel app{transport.appEnd(), kMediaControlsChannel};
  // Filled by the handler set in SetUp, in the order in which the bridge sends the calls.
  std::vector<MediaEvent> events;
  DrainTarget target;
  // The process id follows letters because an element of a D-Bus service name may not begin with a
  // digit.
  QString service = "org.mpris.MediaPlayer2.varnolet.test" + QString::number(::getpid());
  std::unique_ptr<SmtcBridge> bridge;

  // Plays the app's side of the channel. The value has to arrive as a 64-bit integer even when it
  // is 0, so a change of number type on the way fails in whichever test is running.
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
    // missing bus.
    ASSERT_TRUE(bus.isUp());
    app.setMethodCallHandler([this](const MethodCall& call, const MethodResult& result) {
      EXPECT_EQ(call.method, "event");
      EXPECT_TRUE(call.argument.find("value")->isInt64());
      events.push_back({*call.argument.find("name")->text(), *call.argument.find("value")->integer()});
      result.success();
    });
  }

  // The new bridge is built before the assignment drops an old one. A test that attaches
  // repeatedly resets the bridge in between, so that two never share the transport end.
  void attach(MediaControlsFactory factory) {
    bridge = std::make_unique<SmtcBridge>(&target, transport.hostEnd(), factory);
    target.bridge = bridge.get();
  }

  // The factory looks the fixture's bus connection up by name and hands the sink to the player;
  // presses come back through that sink.
  void attachToBus() {
    attach([this](MediaControls::EventSink sink) -> std::shared_ptr<MediaControls> {
      return MprisControls::attach(QDBusConnection(bus.connectionName()), service, std::move(sink));
    });
  }

  // Turns the asynchronous channel call into a blocking one by running the event loop for up to
  // two seconds. A missing answer is recorded as a failure and returned as an error response, so
  // comparisons with success fail too.
  MethodResponse call(const QString& method, const ChannelValue& argument = {}) {
    std::optional<MethodResponse> got;
    app.invokeMethod(method, argument, [&](const MethodResponse& r) { got = r; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, 2000));
    return got.value_or(MethodResponse::error("timed out"));
  }

  // Expects the answer to be a map and dereferences it unasked. Tests then read it with at(),
  // which throws for an absent key.
  ChannelMap readback() { return *call("readback").value.map(); }

  // Returns the reply itself, so a test can tell a D-Bus error from a request that was accepted
  // but had no effect.
  QDBusMessage press(const QString& method, const QVariantList& arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, kMprisObjectPath, kPlayer, method);
    message.setArguments(arguments);
    return callAndWait(client, message);
  }

  // Reads through the standard Properties interface, as a desktop shell does. The value comes
  // wrapped in a D-Bus variant and is unwrapped here; an error or an empty reply gives an invalid
  // QVariant, which reads as false, 0 or an empty string.
  QVariant property(const QString& name, const QString& interface = kPlayer) {
    QDBusMessage get = QDBusMessage::createMethodCall(service, kMprisObjectPath, "org.freedesktop.DBus.Properties", "Get");
    get << interface << name;
    const QDBusMessage reply = callAndWait(client, get);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
  }

  // A nested map arrives still marshalled, and qdbus_cast unpacks it. An invalid property gives an
  // empty map as well.
  QVariantMap metadata() { return qdbus_cast<QVariantMap>(property("Metadata")); }

  // Writes a small real picture that a loader can decode. The format is named outright, so it does
  // not depend on the file's suffix.
  QString cover(const QString& name) {
    const QString path = QDir(files.path()).filePath(name);
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    image.save(path, "PNG");
    return path;
  }
};

TEST_F(SmtcBridgeTest, WithThePlayerOnTheBusInitSaysAvailable) {
  attachToBus();
  EXPECT_EQ(call("init"), MethodResponse::success(ChannelMap{{"available", true}}));
  EXPECT_TRUE(client.interface()->isServiceRegistered(service));
  EXPECT_EQ(property("Identity", kRoot).toString(), "Varnolet");
  EXPECT_EQ(property("DesktopEntry", kRoot).toString(), "com.varnolet.varnolet");
  for (const char* flag : {"CanPlay", "CanPause", "CanGoNext", "CanGoPrevious", "CanSeek", "CanControl"}) {
    EXPECT_TRUE(property(flag).toBool()) << flag;
  }
  // Before the first playback call the player is on the bus but closed: it shows Stopped, no
  // metadata, and status 0 in the readback.
  EXPECT_EQ(property("PlaybackStatus").toString(), "Stopped");
  EXPECT_TRUE(metadata().isEmpty());
  const ChannelMap back = readback();
  EXPECT_EQ(back.at("status"), ChannelValue(std::int32_t{0}));
  EXPECT_EQ(back.at("enabled"), ChannelValue(true));
  EXPECT_EQ(back.at("playEnabled"), ChannelValue(true));
  EXPECT_EQ(back.at("thumbnail"), ChannelValue(false));
  // A method the bridge does not know is answered as not implemented, which the app can tell apart
  // from an error.
  EXPECT_TRUE(call("skipIntervals", ChannelMap{{"back", 10}}).isNotImplemented());
}

// Covers three ways to end up without controls. In each one the app's calls still get their normal
// answers, so the app needs no special path, and "available" is what tells it.
TEST_F(SmtcBridgeTest, WithoutControlsEverythingAnswersAndNothingHappens) {
  QDBusConnection squatter = bus.open("squatter");
  // Holds the service name from another connection before any attach, which is what makes the last
  // case fail.
  ASSERT_TRUE(squatter.registerService(service));
  const struct {
    const char* name;
    MediaControlsFactory factory;
  } cases[] = {
      {"no controls at all", {}},
      {"no session bus",
       [this](MediaControls::EventSink sink) -> std::shared_ptr<MediaControls> {
         // Asking for a connection name that was never opened gives a disconnected object, which
         // stands for a session without a bus.
         return MprisControls::attach(QDBusConnection("vn-never-connected"), service, std::move(sink));
       }},
      {"name taken",
       [this](MediaControls::EventSink sink) -> std::shared_ptr<MediaControls> {
         return MprisControls::attach(QDBusConnection(bus.connectionName()), service, std::move(sink));
       }},
  };
  for (const auto& c : cases) {
    attach(c.factory);
    EXPECT_EQ(call("init"), MethodResponse::success(ChannelMap{{"available", false}})) << c.name;
    EXPECT_EQ(call("metadata", ChannelMap{{"title", "x"}}), MethodResponse::success()) << c.name;
    EXPECT_EQ(call("playback", ChannelMap{{"playing", true}}), MethodResponse::success()) << c.name;
    EXPECT_EQ(call("clear"), MethodResponse::success()) << c.name;
    // The whole map is compared: without controls the readback has this one key and no status,
    // title or thumbnail.
    EXPECT_EQ(readback(), (ChannelMap{{"available", false}})) << c.name;
    // Drops this bridge before the next case attaches its own to the same transport end.
    bridge.reset();
  }
}

// Nine requests make eight events: a Seek of 0 has no direction and is dropped. Seeks of 5 seconds
// forwards and backwards become "fastForward" and "rewind" with value 0, so the distance is not
// passed on.
TEST_F(SmtcBridgeTest, EachPressBecomesOneEvent) {
  attachToBus();
  const struct {
    const char* method;
    QVariantList arguments;
  } presses[] = {
      {"Play", {}},
      {"Pause", {}},
      {"Stop", {}},
      {"Next", {}},
      {"Previous", {}},
      {"PlayPause", {}},
      {"Seek", {QVariant::fromValue<qlonglong>(5'000'000)}},
      {"Seek", {QVariant::fromValue<qlonglong>(-5'000'000)}},
      {"Seek", {QVariant::fromValue<qlonglong>(0)}},
  };
  for (const auto& p : presses) {
    EXPECT_EQ(press(p.method, p.arguments).type(), QDBusMessage::ReplyMessage) << p.method;
  }
  const std::vector<MediaEvent> expected{{"play", 0},     {"pause", 0},       {"stop", 0},
                                         {"next", 0},     {"previous", 0},    {"toggle", 0},
                                         {"fastForward", 0}, {"rewind", 0}};
  EXPECT_TRUE(QTest::qWaitFor([&] { return events.size() >= expected.size(); }, 3000));
  // The wait above ends at the eighth event. This pause gives a ninth, from the Seek of 0, time to
  // show up before the exact comparison.
  QTest::qWait(100);
  EXPECT_EQ(events, expected);
}

// A position is taken when the track id is the current one and it lies from 0 to the length, both
// ends included. Refused requests still get an ordinary reply, so the events are what tells them
// apart.
TEST_F(SmtcBridgeTest, SetPositionMovesOnlyTheCurrentTrackWithinItsLength) {
  attachToBus();
  const auto setPosition = [&](const QString& track, qlonglong position) {
    return press("SetPosition", {QVariant::fromValue(QDBusObjectPath(track)), QVariant::fromValue(position)});
  };
  // Sent before any metadata or playback, while the player is closed. It must leave no event,
  // which the exact list at the end also checks.
  EXPECT_EQ(setPosition("/com/varnolet/track/0", 1'000'000).type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(call("metadata", ChannelMap{{"title", "Emma"}}), MethodResponse::success());
  EXPECT_EQ(call("playback", ChannelMap{{"playing", true}, {"positionMs", 0}, {"durationMs", std::int64_t{90000}}}),
            MethodResponse::success());
  // The 90000 ms duration appears as mpris:length once the player has a track to show; the id is
  // read after that and not assumed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return metadata().contains("mpris:length"); }, 3000));
  const QString current = qvariant_cast<QDBusObjectPath>(metadata().value("mpris:trackid")).path();
  ASSERT_FALSE(current.isEmpty());
  // Positions are in microseconds. The length is 90,000,000, so 90,000,001 is refused and exactly
  // 90,000,000 is taken. The accepted requests come last: an event from a refused one would
  // already stand before theirs in the list.
  const struct {
    const char* what;
    QString track;
    qlonglong position;
  } requests[] = {
      {"a stale track", "/com/varnolet/track/0", 2'000'000},
      {"another player's track", "/org/mpris/MediaPlayer2/TrackList/NoTrack", 3'000'000},
      {"before the start", current, -1},
      {"past the end", current, 90'000'001},
      {"the current track", current, 83'456'700},
      {"its very end", current, 90'000'000},
  };
  for (const auto& r : requests) {
    EXPECT_EQ(setPosition(r.track, r.position).type(), QDBusMessage::ReplyMessage) << r.what;
  }
  // Microseconds become whole milliseconds by cutting off: 83,456,700 gives 83456, where rounding
  // would give 83457.
  const std::vector<MediaEvent> expected{{"seekTo", 83456}, {"seekTo", 90000}};
  EXPECT_TRUE(QTest::qWaitFor([&] { return events.size() >= expected.size(); }, 3000));
  EXPECT_EQ(events, expected) << "the closed player, stale ids and positions out of range move nothing";
}

TEST_F(SmtcBridgeTest, WhatThePlayerShowsFollowsTheApp) {
  attachToBus();
  const QString art = cover("cover.png");
  EXPECT_EQ(call("metadata", ChannelMap{{"title", "Le Tour ü"}, {"artist", "Verne"}, {"coverPath", art}}),
            MethodResponse::success());
  // The position goes as a 32-bit and the duration as a 64-bit integer, and both are accepted. The
  // 60000 ms come out as a length of 60,000,000 microseconds.
  EXPECT_EQ(call("playback", ChannelMap{{"playing", true},
                                        {"positionMs", 5000},
                                        {"durationMs", std::int64_t{60000}},
                                        {"rate", 1.5}}),
            MethodResponse::success());
  // The cover is loaded after the metadata call has been answered, so the picture has to be waited
  // for before the art URL is checked.
  ASSERT_TRUE(QTest::qWaitFor([&] { return readback().at("thumbnail") == ChannelValue(true); }, 3000));
  QVariantMap shown = metadata();
  EXPECT_EQ(shown.value("xesam:title").toString(), "Le Tour ü");
  EXPECT_EQ(qdbus_cast<QStringList>(shown.value("xesam:artist")), QStringList{"Verne"});
  EXPECT_EQ(shown.value("mpris:artUrl").toString(), QUrl::fromLocalFile(art).toString());
  EXPECT_EQ(shown.value("mpris:length").toLongLong(), 60'000'000);
  EXPECT_EQ(property("PlaybackStatus").toString(), "Playing");
  EXPECT_DOUBLE_EQ(property("Rate").toDouble(), 1.5);
  // The position is carried forward from the last update, so it can only be bounded. At rate 1.5,
  // the 3,000,000 microseconds of slack allow two seconds between the update and this query.
  const qlonglong position = property("Position").toLongLong();
  EXPECT_GE(position, 5'000'000);
  EXPECT_LT(position, 5'000'000 + 3'000'000) << "moves on at the rate between updates";
  ChannelMap back = readback();
  EXPECT_EQ(back.at("title"), ChannelValue("Le Tour ü"));
  EXPECT_EQ(back.at("artist"), ChannelValue("Verne"));
  EXPECT_EQ(back.at("status"), ChannelValue(std::int32_t{3}));

  // Lenient reading: missing playing is paused, an integer rate is 1.0,
  // times of another kind are 0; an argument that is not a map has no keys.
  call("playback", ChannelMap{{"positionMs", 2.5}, {"durationMs", "long"}, {"rate", 2}});
  EXPECT_EQ(property("PlaybackStatus").toString(), "Paused");
  EXPECT_DOUBLE_EQ(property("Rate").toDouble(), 1.0);
  // Exactly 0 can be expected here because a paused position does not move on.
  EXPECT_EQ(property("Position").toLongLong(), 0);
  // A duration of 0 means the length is unknown, so the key is left out and not shown as 0.
  EXPECT_FALSE(metadata().contains("mpris:length"));
  call("metadata", "not a map");
  back = readback();
  EXPECT_EQ(back.at("title"), ChannelValue(""));
  EXPECT_EQ(back.at("thumbnail"), ChannelValue(false));
  // Still the paused status from the playback call: metadata changes the title and cover and
  // leaves the status alone.
  EXPECT_EQ(back.at("status"), ChannelValue(std::int32_t{4}));

  EXPECT_EQ(call("clear"), MethodResponse::success());
  EXPECT_EQ(property("PlaybackStatus").toString(), "Stopped");
  EXPECT_TRUE(metadata().isEmpty());
  EXPECT_EQ(readback().at("status"), ChannelValue(std::int32_t{0}));
}

// Both signals are subscribed to before the first call, since a signal sent earlier would not be
// delivered later.
TEST_F(SmtcBridgeTest, ListenersAreToldWhenTheDisplayChanges) {
  attachToBus();
  SignalRecorder changes, seeks;
  ASSERT_TRUE(client.connect(service, kMprisObjectPath, "org.freedesktop.DBus.Properties", "PropertiesChanged", &changes,
                             SLOT(record(QDBusMessage))));
  ASSERT_TRUE(client.connect(service, kMprisObjectPath, kPlayer, "Seeked", &seeks, SLOT(record(QDBusMessage))));
  // Argument 0 of PropertiesChanged is the interface and argument 1 the map of changed values. The
  // first message with the key wins, so this gives the earliest value told and not the latest.
  auto changed = [&](const QString& key) {
    for (const QDBusMessage& message : changes.messages) {
      const QVariantMap map = qdbus_cast<QVariantMap>(message.arguments().value(1));
      if (message.arguments().value(0).toString() == kPlayer && map.contains(key)) return map.value(key);
    }
    return QVariant();
  };

  call("metadata", ChannelMap{{"title", "Announced"}, {"artist", "A"}, {"coverPath", ""}});
  call("playback", ChannelMap{{"playing", true}, {"positionMs", 7000}, {"durationMs", 9000}, {"rate", 1.25}});
  ASSERT_TRUE(QTest::qWaitFor([&] { return changed("Rate").isValid() && !seeks.messages.empty(); }, 3000));
  EXPECT_EQ(changed("PlaybackStatus").toString(), "Playing");
  EXPECT_DOUBLE_EQ(changed("Rate").toDouble(), 1.25);
  EXPECT_TRUE(changed("Metadata").isValid());
  // 7000 ms is 7,000,000 microseconds. It is a lower bound because a playing position may already
  // have moved on.
  EXPECT_GE(seeks.messages.front().arguments().value(0).toLongLong(), 7'000'000);
}

TEST_F(SmtcBridgeTest, TheVolumeFollowsTheAppsAndListenersAreToldOfEachChange) {
  attachToBus();
  SignalRecorder changes;
  ASSERT_TRUE(client.connect(service, kMprisObjectPath, "org.freedesktop.DBus.Properties", "PropertiesChanged", &changes,
                             SLOT(record(QDBusMessage))));
  // Gathers the volumes from the recorded messages in order, so repeats and wrong values both
  // show.
  auto volumesTold = [&] {
    std::vector<double> told;
    for (const QDBusMessage& message : changes.messages) {
      const QVariantMap map = qdbus_cast<QVariantMap>(message.arguments().value(1));
      if (map.contains("Volume")) told.push_back(map.value("Volume").toDouble());
    }
    return told;
  };
  EXPECT_DOUBLE_EQ(property("Volume").toDouble(), 1.0);
  const ChannelMap playback{{"playing", true}, {"positionMs", 0}, {"durationMs", 9000}, {"rate", 1.0}};
  ChannelMap quieter = playback;
  quieter["volume"] = 0.35;
  call("playback", quieter);
  EXPECT_DOUBLE_EQ(property("Volume").toDouble(), 0.35);
  // The same volume again: a second notice for it would put another 0.35 into the list checked at
  // the end.
  call("playback", quieter);
  call("playback", playback);
  EXPECT_DOUBLE_EQ(property("Volume").toDouble(), 0.35) << "a call without a volume leaves it";
  ChannelMap loud = playback;
  loud["volume"] = 1.7;
  call("playback", loud);
  EXPECT_DOUBLE_EQ(property("Volume").toDouble(), 1.0) << "kept within 0 to 1";
  // The repeated call was made before the loud one, so a notice for it would arrive ahead of the
  // 1.0 and be seen in the comparison.
  ASSERT_TRUE(QTest::qWaitFor([&] { return volumesTold().size() >= 2; }, 3000));
  EXPECT_EQ(volumesTold(), (std::vector<double>{0.35, 1.0})) << "one notice a change, none for the same volume";
}

TEST_F(SmtcBridgeTest, OnlyTheNewestCoverIsEverShown) {
  attachToBus();
  SlowCover slow(QDir(files.path()).filePath("slow-1"));
  const QString second = cover("second.png");
  // Closed controls show no track at all; a paused one shows its display.
  call("playback", ChannelMap{{"playing", false}});

  call("metadata", ChannelMap{{"title", "One"}, {"coverPath", slow.path()}});
  call("metadata", ChannelMap{{"title", "Two"}, {"coverPath", second}});
  // The first loader is still blocked on its FIFO at this point, so this also shows that a stuck
  // load does not hold up the next one.
  ASSERT_TRUE(QTest::qWaitFor([&] { return metadata().contains("mpris:artUrl"); }, 3000));
  // Succeeds only if a loader really had the old cover open, so the check below covers a load that
  // did finish late.
  ASSERT_TRUE(slow.release());
  // Leaves time for the late result to be handled; if it replaced the newer cover, the URL would
  // differ below.
  QTest::qWait(200);
  EXPECT_EQ(metadata().value("mpris:artUrl").toString(), QUrl::fromLocalFile(second).toString());
  EXPECT_EQ(metadata().value("xesam:title").toString(), "Two");

  // An empty cover path removes the picture at once, and a load still on its
  // way from before changes nothing; the same after "clear".
  for (const char* ending : {"empty-path", "clear"}) {
    // Each round needs its own FIFO name, because the files stay in the folder until the fixture
    // goes.
    SlowCover late(QDir(files.path()).filePath(QString("late-") + ending));
    call("metadata", ChannelMap{{"title", "Three"}, {"coverPath", late.path()}});
    if (QString(ending) == "clear") {
      call("clear");
    } else {
      call("metadata", ChannelMap{{"title", "Three"}, {"coverPath", ""}});
    }
    // Checked once before the late load is released and once after. The thumbnail matters most
    // after "clear", since a closed player has no art URL to show in any case.
    EXPECT_EQ(readback().at("thumbnail"), ChannelValue(false)) << ending;
    EXPECT_FALSE(metadata().contains("mpris:artUrl")) << ending;
    ASSERT_TRUE(late.release()) << ending;
    QTest::qWait(200);
    EXPECT_EQ(readback().at("thumbnail"), ChannelValue(false)) << ending;
    EXPECT_FALSE(metadata().contains("mpris:artUrl")) << ending;
  }

  // The "clear" round closed the player. Without opening it again, paused, the metadata would be
  // empty and the title check below would fail.
  call("playback", ChannelMap{{"playing", false}});
  call("metadata", ChannelMap{{"title", "Four"}, {"coverPath", QDir(files.path()).filePath("missing.png")}});
  QTest::qWait(200);
  // A cover that cannot be loaded leaves the picture off and does not hold back the title.
  EXPECT_EQ(readback().at("thumbnail"), ChannelValue(false));
  EXPECT_EQ(metadata().value("xesam:title").toString(), "Four");
}

// Order is promised within a thread, not between threads: t0's 5 must directly follow t0's 4, but
// events from t1 may lie in between.
TEST_F(SmtcBridgeTest, PostsFromManyThreadsAllArriveInTheirOrder) {
  attachToBus();
  constexpr int kThreads = 4;
  constexpr int kPerThread = 100;
  std::vector<std::thread> posters;
  const std::shared_ptr<SmtcShared> shared = bridge->shared();
  for (int t = 0; t < kThreads; ++t) {
    // Each thread holds its own reference to the shared state and posts without touching the
    // bridge.
    posters.emplace_back([shared, t] {
      for (int i = 0; i < kPerThread; ++i) shared->post(QString("t%1").arg(t), i);
    });
  }
  // Posting ends before the event loop runs again. Delivery happens on this thread, so the list of
  // events needs no lock.
  for (std::thread& poster : posters) poster.join();
  ASSERT_TRUE(QTest::qWaitFor([&] { return events.size() == kThreads * kPerThread; }, 5000)) << events.size();
  // Holds the latest value seen for each thread's name. A gap, a repeat or a swap within a thread
  // breaks the step of one.
  std::map<QString, qint64> last;
  for (const MediaEvent& event : events) {
    const auto it = last.find(event.name);
    if (it != last.end()) {
      EXPECT_EQ(event.value, it->second + 1) << event.name.toStdString();
    }
    last[event.name] = event.value;
  }
  EXPECT_EQ(last.size(), static_cast<size_t>(kThreads));
  EXPECT_LE(target.notices, kThreads * kPerThread) << "several posts may share one drain";
}

TEST_F(SmtcBridgeTest, AfterDetachNothingArrivesAndLateLoadsChangeNothing) {
  attachToBus();
  SlowCover slow(QDir(files.path()).filePath("slow"));
  call("metadata", ChannelMap{{"title", "Going"}, {"coverPath", slow.path()}});
  const std::shared_ptr<SmtcShared> shared = bridge->shared();
  const int noticesBefore = target.notices;

  // The loader still waits for its cover when the bridge goes, and is let go
  // only once the bridge is closing: the bridge is gone only after it ended.
  bool released = false;
  // The reset below blocks this thread until the loader has ended, so the cover must be released
  // from another one. The thread gets a plain pointer because a copied shared_ptr would raise the
  // use count checked below; the test's own reference outlives the thread.
  std::thread releaser([&slow, &released, state = shared.get()] {
    while (!state->closing()) std::this_thread::sleep_for(20ms);
    // Written on this thread and read after the join, so it needs no atomic.
    released = slow.release();
  });
  bridge.reset();
  // The test's own reference is the one left, so neither the bridge nor a loader still holds the
  // state.
  EXPECT_EQ(shared.use_count(), 1) << "a cover loader outlived the bridge";
  releaser.join();
  ASSERT_TRUE(released);
  // The old bridge is destroyed. The target must forget it before the event loop runs again, or a
  // late notice would reach freed memory.
  target.bridge = nullptr;
  EXPECT_TRUE(shared->closing());
  EXPECT_FALSE(client.interface()->isServiceRegistered(service)) << "the player leaves the bus";
  // One post from a foreign thread and one from this one: after closing, both are dropped without
  // a notice and without being queued.
  std::thread([shared] { shared->post("play", 0); }).join();
  shared->post("pause", 0);
  QTest::qWait(200);
  EXPECT_EQ(target.notices, noticesBefore);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(shared->takeAll().empty());
  // The load let go during closing must not have marked a cover as shown.
  EXPECT_FALSE(shared->coverShown.load());
}

// The real host with the fake module, on a private session bus.
class HostMediaTest : public ::testing::Test {
 protected:
  PrivateBus bus;
  PrivateFolder runtime;
  QTemporaryDir scratch;
  InstallFolder install{fakeAppModule()};

  // Two launches differ in journal and data folder and share the bus, the runtime folder and the
  // title. The offscreen platform lets the host run without a display.
  std::unique_ptr<Child> launch(const QString& journal, const QByteArray& dataDir) {
    return std::make_unique<Child>(install.binary(), std::vector<QByteArray>{},
                                   EnvChanges{{"XDG_RUNTIME_DIR", QFile::encodeName(runtime.path())},
                                              {"VARNOLET_DATA_DIR", dataDir},
                                              {"VN_FAKE_APP_JOURNAL", QFile::encodeName(journal)},
                                              {"VN_FAKE_APP_MEDIA_TITLE", "Night Book"},
                                              {"QT_QPA_PLATFORM", "offscreen"},
                                              {"DBUS_SESSION_BUS_ADDRESS", bus.address().toLocal8Bit()}});
  }
};

TEST_F(HostMediaTest, MediaKeysReachTheModuleAndEachInstanceHasItsOwnPlayer) {
  ASSERT_TRUE(bus.isUp());
  const QString journalA = QDir(scratch.path()).filePath("a.ndjson");
  const QString journalB = QDir(scratch.path()).filePath("b.ndjson");
  auto a = launch(journalA, "/books/a");
  auto b = launch(journalB, "/books/b");
  // Waits for both modules to report their init before the service names are looked up; the ten
  // seconds include process start.
  for (const QString& journal : {journalA, journalB}) {
    const auto init = waitForEntry(journal, "media:init", 10s);
    ASSERT_TRUE(init.has_value());
    EXPECT_EQ((*init)["available"], true);
  }

  QDBusConnection client = bus.open("client");
  // The process id in the name is what lets two instances stand on one bus, and it lets the test
  // address one of them.
  const QString service = QString("org.mpris.MediaPlayer2.varnolet.instance%1").arg(a->pid());
  EXPECT_TRUE(client.interface()->isServiceRegistered(service));
  EXPECT_TRUE(client.interface()->isServiceRegistered(QString("org.mpris.MediaPlayer2.varnolet.instance%1").arg(b->pid())));

  QDBusMessage get = QDBusMessage::createMethodCall(service, kMprisObjectPath, "org.freedesktop.DBus.Properties", "Get");
  get << QString(kPlayer) << QString("Metadata");
  // The title may come after init, so the same query is repeated until it shows; an empty reply
  // counts as not yet.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        const QDBusMessage reply = callAndWait(client, get);
        if (reply.arguments().isEmpty()) return false;
        const QVariantMap shown = qdbus_cast<QVariantMap>(qvariant_cast<QDBusVariant>(reply.arguments().first()).variant());
        return shown.value("xesam:title").toString() == "Night Book";
      },
      5000));

  // Sent to the first instance's name alone. The second journal must stay without media events,
  // which the last check confirms.
  for (const char* method : {"Play", "Next"}) {
    callAndWait(client, QDBusMessage::createMethodCall(service, kMprisObjectPath, kPlayer, method));
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return entries(journalA, "media:event").size() == 2; }, 5000));
  const auto got = entries(journalA, "media:event");
  EXPECT_EQ(got[0]["name"], "play");
  EXPECT_EQ(got[0]["value"], 0);
  EXPECT_EQ(got[0]["valueIsInt64"], true);
  EXPECT_EQ(got[1]["name"], "next");
  EXPECT_TRUE(entries(journalB, "media:event").empty());
}

}  // namespace

#include "smtc_test.moc"

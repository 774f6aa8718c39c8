// The host window with a scripted engine: when it reveals, what its instance,
// window and session channels answer, the hand-over of forwarded files,
// window events offered to the module, teardown, and the title bar following
// a settings portal on a private bus.
#include <QDBusConnection>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include "host/embedding/engine_api.h"
#include "host/embedding/message_transport.h"
#include "host/host_window.h"
#include "host/plugin_registrant.h"
#include "host/single_instance.h"
#include "host/window_cloak.h"
#include "tests/host/host_test_support.h"
#include "tests/support/fake_settings_portal.h"

namespace {

using namespace vn::host;
using namespace vn::embedding;
using namespace std::chrono_literals;

// An engine whose frames and event handling the test decides; the test
// plays the module through the app end of a real transport.
class ScriptedEngine final : public Engine {
 public:
  // The view is made whether or not the engine will start, because starts is set after
  // construction. The window is its Qt parent and deletes it.
  explicit ScriptedEngine(QWidget* window) : view_(new QWidget(window)) {}

  // With starts false there is no view and error() has a text, which the window passes on as
  // engineError().
  QWidget* view() const override { return starts ? view_ : nullptr; }
  QString error() const override { return starts ? QString() : QStringLiteral("scripted failure"); }
  // The window talks through this end and the tests through appEnd(), so a test's call crosses the
  // transport as a module's call would.
  Messenger& hostMessenger() override { return transport.hostEnd(); }
  void setNextFrameCallback(std::function<void()> callback) override { nextFrame = std::move(callback); }
  void forceRedraw() override { ++redraws; }
  // Without a handler the answer is false, so the event stays with the window; true means the
  // module has consumed it.
  bool offerWindowEvent(QEvent& event) override { return handleEvent && handleEvent(event); }
  PluginRegistrar& registrarForPlugin(const QString& name) override {
    plugins.append(name);
    // Each registrar has its own allocation, so references returned earlier stay valid when the
    // vector grows.
    registrars.push_back(std::make_unique<PluginRegistrar>(PluginRegistrar{name, transport.hostEnd(), view_}));
    return *registrars.back();
  }

  void presentFrame() {
    // The callback is taken out before it runs. A second presentFrame() does nothing unless a new
    // callback was set, and one set from inside the callback is kept.
    if (auto callback = std::exchange(nextFrame, nullptr)) callback();
  }

  bool starts = true;
  MessageTransport transport;
  std::function<void()> nextFrame;
  std::function<bool(QEvent&)> handleEvent;
  int redraws = 0;
  QStringList plugins;
  std::vector<std::unique_ptr<PluginRegistrar>> registrars;

 private:
  QWidget* view_;
};

// firstReveal is the fallback when neither a frame nor "placed" comes, placedReveal counts from
// the latest "placed", and sessionEndPump is how long sendEndSession() runs the event loop.
const HostWindowTimings kFast{.firstReveal = 1500ms, .placedReveal = 300ms, .sessionEndPump = 400ms};

class HostWindowTest : public ::testing::Test {
 protected:
  // Declared before the window, so it is destroyed after it; the window holds a handler in it
  // while it is open.
  ForwardedFiles files;
  ScriptedEngine* engine = nullptr;  // owned by the window until teardown drops it
  bool engineStarts = true;
  std::unique_ptr<HostWindow> window;
  // These use the engine's transport. Declared after the window that owns the engine, they are
  // destroyed before it.
  std::unique_ptr<MethodChannel> instance, windowChannel, session;

  // Opens the window with a fresh ScriptedEngine and, only if that worked, connects the three
  // channels from the module's side. After a false return they are still null and must not be
  // used.
  bool open(HostWindowTimings timings = kFast, vn::portal::SystemColorScheme* theme = nullptr) {
    HostServices services;
    services.theme = theme;
    window = std::make_unique<HostWindow>(
        EngineProject{"/nowhere/data", {}},
        [this](const EngineProject&, const EngineWindow& host) {
          auto made = std::make_unique<ScriptedEngine>(host.window);
          made->starts = engineStarts;
          // The raw pointer has to be taken here, before ownership passes to the window with the
          // return.
          engine = made.get();
          return made;
        },
        files, services, timings);
    const bool opened = window->open("Varnolet", {10, 10}, {1280, 720});
    if (opened) {
      instance = std::make_unique<MethodChannel>(engine->transport.appEnd(), kInstanceChannel);
      windowChannel = std::make_unique<MethodChannel>(engine->transport.appEnd(), kWindowChannel);
      session = std::make_unique<MethodChannel>(engine->transport.appEnd(), kSessionChannel);
    }
    return opened;
  }

  // Looks the timer up by its object name among the window's children, so tests can see and drive
  // it without an accessor in HostWindow.
  QTimer* timer(quint32 id) { return window->findChild<QTimer*>(timerName(id)); }

  // windowHandle() is null until the widget has a native window, which counts as not on screen.
  bool onScreen() { return window->windowHandle() && window->windowHandle()->isVisible(); }

  // The reply comes through the event loop, so the loop runs here until it arrives. After 2
  // seconds the check fails and an error response is returned, which lets the caller's comparison
  // go on without a value.
  static MethodResponse call(const MethodChannel& channel, const QString& method) {
    std::optional<MethodResponse> got;
    channel.invokeMethod(method, {}, [&](const MethodResponse& r) { got = r; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, 2000));
    return got.value_or(MethodResponse::error("timed out"));
  }

  // Calls the module gets from the host on one channel, in order.
  std::shared_ptr<std::vector<MethodCall>> record(MethodChannel& channel) {
    // The list is shared between the handler and the test, so it lives as long as either needs it.
    auto calls = std::make_shared<std::vector<MethodCall>>();
    channel.setMethodCallHandler([calls](const MethodCall& call, const MethodResult& result) {
      calls->push_back(call);
      // Answers the host's call, so it completes instead of staying open.
      result.success();
    });
    return calls;
  }
};

// The frame comes long before the 1500 ms fallback, so the reveal can only be the frame's doing.
// It must also stop the fallback timer, and a later "placed" must not arm the other one.
TEST_F(HostWindowTest, StaysCloakedUntilTheFirstFrameThenRevealsOnce) {
  ASSERT_TRUE(open());
  EXPECT_EQ(window->windowTitle(), "Varnolet");
  EXPECT_EQ(window->geometry().size(), QSize(1280, 720));
  EXPECT_TRUE(isCloaked(*window));
  EXPECT_FALSE(onScreen());
  EXPECT_TRUE(timer(kFirstRevealTimer)->isActive());
  // The plugins are registered during open(), in the order pluginNames() gives them and before any
  // frame.
  EXPECT_EQ(engine->plugins, pluginNames());
  EXPECT_EQ(engine->plugins.size(), 15);

  engine->presentFrame();
  EXPECT_TRUE(window->isRevealed());
  EXPECT_FALSE(isCloaked(*window));
  EXPECT_TRUE(QTest::qWaitFor([&] { return onScreen(); }, 1000));
  EXPECT_FALSE(timer(kFirstRevealTimer)->isActive());
  EXPECT_FALSE(timer(kPlacedRevealTimer)->isActive());

  // Placed after the reveal is still answered, and arms nothing.
  EXPECT_EQ(call(*windowChannel, "placed"), MethodResponse::success());
  EXPECT_FALSE(timer(kPlacedRevealTimer)->isActive());
}

TEST_F(HostWindowTest, PlacedRevealsAfterItsDelayAndARepeatRestartsIt) {
  HostWindowTimings timings = kFast;
  timings.firstReveal = 20s;  // so only the placed delay can reveal here
  // Long enough that a slow answer to "placed" never outlasts it.
  timings.placedReveal = 1500ms;
  ASSERT_TRUE(open(timings));
  QElapsedTimer sinceFirst;
  sinceFirst.start();
  EXPECT_EQ(call(*windowChannel, "placed"), MethodResponse::success());
  QTimer* placed = timer(kPlacedRevealTimer);
  ASSERT_TRUE(placed->isActive());
  // A third of the delay passes without the event loop running, so the timer
  // cannot fire however busy the machine is.
  QThread::msleep(500);
  // 500 of the 1500 ms have passed, so at most 1000 may be left.
  const int remainingBefore = placed->remainingTime();
  EXPECT_LE(remainingBefore, 1000);

  QElapsedTimer sinceRepeat;
  sinceRepeat.start();
  EXPECT_EQ(call(*windowChannel, "placed"), MethodResponse::success());
  EXPECT_FALSE(window->isRevealed());
  // A repeat that was ignored would leave the remaining time at or below the earlier reading; a
  // restart brings it back to nearly 1500.
  EXPECT_GT(placed->remainingTime(), remainingBefore) << "the repeat starts the delay again";
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->isRevealed(); }, 10000));
  // 1480 is the 1500 ms delay less 20 ms of slack for a timer that fires slightly early. From the
  // first "placed" the 500 ms sleep is added, which makes 1980.
  EXPECT_GE(sinceRepeat.elapsed(), 1480) << "the whole delay counts from the repeat";
  EXPECT_GE(sinceFirst.elapsed(), 500 + 1480);
}

TEST_F(HostWindowTest, WithoutFrameOrPlacedTheFirstTimerReveals) {
  HostWindowTimings timings = kFast;
  timings.firstReveal = 400ms;  // nothing else can reveal it here
  ASSERT_TRUE(open(timings));
  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->isRevealed(); }, 4000));
  // The timer was armed inside open(), before this clock started, so the measured time can be a
  // little under 400 ms; 350 is accepted.
  EXPECT_GE(clock.elapsed(), timings.firstReveal.count() - 50);
  EXPECT_TRUE(onScreen());
}

TEST_F(HostWindowTest, AnEngineThatDoesNotStartLeavesNothingRunning) {
  engineStarts = false;
  EXPECT_FALSE(open());
  EXPECT_EQ(window->engineError(), "scripted failure");
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(timer(kFirstRevealTimer)->isActive());
  // The window must not take the hand-over when its engine failed: a list delivered now stays
  // queued in files instead of going to a window that cannot show it.
  EXPECT_FALSE(files.hasHandler());
  EXPECT_TRUE(engine->plugins.isEmpty());
  files.deliver({"/a.mp3"});
  EXPECT_EQ(files.queuedLists(), 1u);
}

TEST_F(HostWindowTest, PathsWaitForReadyAndThenGoOutOneCallPerList) {
  // No handler is set yet, so the list queues in files and reaches the window when open() sets
  // one.
  files.deliver({"/early/1.mp3"});  // before the window exists
  ASSERT_TRUE(open());
  auto openFiles = record(*instance);
  files.deliver({"/early/2.mp3", "/early/3.mp3"});
  files.deliver({});
  // Lists delivered before "ready" are joined into one in order of arrival, and the empty one adds
  // nothing.
  EXPECT_EQ(window->pendingPaths(), QStringList({"/early/1.mp3", "/early/2.mp3", "/early/3.mp3"}));

  EXPECT_EQ(call(*instance, "ready"),
            MethodResponse::success(ChannelValue::fromTexts({"/early/1.mp3", "/early/2.mp3", "/early/3.mp3"})));
  // The first "ready" took the waiting paths, so a repeat gets an empty list, not the same files
  // again and not a null value.
  EXPECT_EQ(call(*instance, "ready"), MethodResponse::success(ChannelList{}));

  files.deliver({"/later/a.mp3"});
  files.deliver({});
  files.deliver({"/later/b.mp3", "/later/c.mp3"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return openFiles->size() == 2; }, 2000));
  // Gives a wrongly sent third call time to arrive; without the pause the count of 2 would prove
  // nothing about the empty list.
  QTest::qWait(50);
  ASSERT_EQ(openFiles->size(), 2u) << "an empty list sends nothing";
  EXPECT_EQ((*openFiles)[0], (MethodCall{"openFiles", ChannelValue::fromTexts({"/later/a.mp3"})}));
  EXPECT_EQ((*openFiles)[1].argument.texts(), QStringList({"/later/b.mp3", "/later/c.mp3"}));
}

TEST_F(HostWindowTest, UnknownMethodsAreNotImplementedAndTheSessionChannelHasNoHostHandler) {
  ASSERT_TRUE(open());
  // "openFiles" goes from host to module on this channel, so the host does not know it in the
  // other direction. The same holds for "endSession" on the session channel.
  EXPECT_TRUE(call(*instance, "openFiles").isNotImplemented());
  EXPECT_TRUE(call(*instance, "bogus").isNotImplemented());
  EXPECT_TRUE(call(*windowChannel, "bogus").isNotImplemented());
  EXPECT_TRUE(call(*session, "endSession").isNotImplemented());
}

TEST_F(HostWindowTest, ForwardedFilesBringTheWindowForward) {
  ASSERT_TRUE(open());
  // An empty list, a second start without files, still asks for the window. Before the reveal it
  // must not show it, or an unpainted window would appear.
  files.deliver({});
  EXPECT_TRUE(window->bringsToFrontOnReveal()) << "before the reveal the window only remembers";
  EXPECT_FALSE(onScreen());

  engine->presentFrame();
  ASSERT_TRUE(QTest::qWaitFor([&] { return onScreen(); }, 1000));
  window->hide();  // as hiding to the tray does
  EXPECT_FALSE(window->isVisible());
  files.deliver({});
  EXPECT_TRUE(window->isVisible());
  window->showMinimized();
  files.deliver({"/x.mp3"});
  // A minimized window still counts as visible to Qt, so showing it is not enough; it has to be
  // restored as well.
  EXPECT_FALSE(window->isMinimized());
}

TEST_F(HostWindowTest, EndOfSessionIsSentOnceWhileTheLoopKeepsRunning) {
  ASSERT_TRUE(open());
  // The handler has to be set before sendEndSession(), which runs the loop itself; the message is
  // delivered inside that call.
  auto ended = record(*session);
  QElapsedTimer clock;
  clock.start();
  EXPECT_TRUE(window->sendEndSession());
  // The pump lasts its full 400 ms, less 20 ms of slack, even though the module answers early.
  EXPECT_GE(clock.elapsed(), kFast.sessionEndPump.count() - 20);
  EXPECT_EQ(ended->size(), 1u) << "the module's handler ran inside the pump";
  EXPECT_EQ((*ended)[0], (MethodCall{"endSession", ChannelValue()}));
  // The second call runs no loop of its own: a queued call posted before it
  // is still waiting when it returns.
  bool loopRan = false;
  QMetaObject::invokeMethod(window.get(), [&] { loopRan = true; }, Qt::QueuedConnection);
  EXPECT_FALSE(window->sendEndSession());
  EXPECT_FALSE(loopRan);
  // Whatever it had sent would arrive before a call queued after it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return loopRan; }, 5000));
  EXPECT_EQ(ended->size(), 1u);
}

TEST_F(HostWindowTest, TheModuleSeesWindowEventsFirstAndCanKeepTheWindowOpen) {
  ASSERT_TRUE(open());
  engine->presentFrame();
  std::vector<QEvent::Type> seen;
  bool keepOpen = true;
  engine->handleEvent = [&](QEvent& event) {
    seen.push_back(event.type());
    // Consuming only Close leaves the other events with the window. While keepOpen is true,
    // close() returns false and no teardown starts.
    return event.type() == QEvent::Close && keepOpen;
  };
  EXPECT_FALSE(window->close());
  EXPECT_FALSE(window->isTornDown());
  EXPECT_TRUE(window->isVisible());
  EXPECT_NE(std::find(seen.begin(), seen.end(), QEvent::Close), seen.end());

  // The handler holds keepOpen by reference, so the change counts from the next event on.
  keepOpen = false;
  window->close();
  EXPECT_TRUE(window->isTornDown());
}

TEST_F(HostWindowTest, TeardownStopsTimersChannelsAndTheHandOver) {
  ASSERT_TRUE(open());
  // Arms the second timer too, so dispose() meets both of them running.
  EXPECT_EQ(call(*windowChannel, "placed"), MethodResponse::success());
  ASSERT_TRUE(timer(kPlacedRevealTimer)->isActive());
  window->dispose();
  EXPECT_TRUE(window->isTornDown());
  EXPECT_FALSE(timer(kFirstRevealTimer)->isActive());
  EXPECT_FALSE(timer(kPlacedRevealTimer)->isActive());
  EXPECT_FALSE(files.hasHandler());
  // The module's calls still get an answer after teardown: the handlers are gone, so it is "not
  // implemented" and not a time-out.
  EXPECT_TRUE(call(*instance, "ready").isNotImplemented());
  EXPECT_TRUE(call(*windowChannel, "placed").isNotImplemented());
  EXPECT_FALSE(window->sendEndSession());
  // A late timer or frame does nothing once torn down.
  timer(kFirstRevealTimer)->setInterval(0);
  timer(kFirstRevealTimer)->start();
  QTest::qWait(30);
  EXPECT_FALSE(window->isRevealed());
  files.deliver({"/after.mp3"});
  // With the window's handler removed the list queues again and is not lost.
  EXPECT_EQ(files.queuedLists(), 1u);
}

TEST_F(HostWindowTest, TheTitleBarFollowsThePortalAndKeepsItsStateWhenUnreadable) {
  vn::test::host::PrivateBus bus;
  ASSERT_TRUE(bus.isUp());
  QDBusConnection connection = bus.open("portal");
  vn::test::FakeSettingsPortal portal;
  portal.setColorScheme(1);
  ASSERT_TRUE(portal.publish(connection));

  vn::portal::SystemColorScheme theme{QDBusConnection(bus.connectionName())};
  ASSERT_TRUE(open(kFast, &theme));
  // The portal lives in this same process, so the loop has to run before it can answer the first
  // reading.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->titleBarScheme().has_value(); }, 3000));
  EXPECT_EQ(window->titleBarScheme(), vn::portal::ColorScheme::dark);
  // Each value differs in effect from the one before: dark at the start, then light, dark, light.
  // An announcement that was missed would therefore show. 0, no preference, counts as light.
  for (const auto& [value, expected] : {std::pair{2u, vn::portal::ColorScheme::light}, std::pair{1u, vn::portal::ColorScheme::dark},
                                        std::pair{0u, vn::portal::ColorScheme::light}}) {
    portal.announceColorScheme(connection, value);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->titleBarScheme() == expected; }, 3000)) << value;
  }
}

TEST_F(HostWindowTest, WithoutAPortalTheTitleBarIsLeftAlone) {
  vn::test::host::PrivateBus bus;
  ASSERT_TRUE(bus.isUp());
  vn::portal::SystemColorScheme theme{QDBusConnection(bus.connectionName())};
  ASSERT_TRUE(open(kFast, &theme));
  // Leaves time for the reading to fail. The scheme must then still be empty and not a default
  // such as light.
  QTest::qWait(300);
  EXPECT_FALSE(window->titleBarScheme().has_value());
}

}  // namespace

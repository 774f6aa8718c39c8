// The menu-bar player platform over a real in-process channel pair, with the
// test playing the native side, and the now-playing bridge over the demo
// controller.
#include "desktop/app/tray/menu_bar_player.h"
#include "desktop/data/repositories/mock_library.h"
#include "host/embedding/message_transport.h"
#include "tests/support/await_task.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace vn::tray {
namespace {

using embedding::ChannelMap;
using embedding::ChannelValue;
using embedding::MethodCall;
using embedding::MethodChannel;
using embedding::MethodResponse;
using embedding::MethodResult;

struct MenuBarFixture : ::testing::Test {
  std::shared_ptr<embedding::MessageTransport> transport = std::make_shared<embedding::MessageTransport>();
  // The aliasing constructor points at the transport's app end but shares ownership of the whole
  // transport, so a platform holding this messenger also keeps the transport alive.
  std::shared_ptr<embedding::Messenger> appEnd{transport, &transport->appEnd()};
  MethodChannel native{transport->hostEnd(), QString::fromLatin1(kMenuBarPlayerChannel)};
  QList<MethodCall> received;

  // Installs the native side's handler, replacing an earlier one. Each call is recorded before it
  // is answered; `answer` decides the reply to "show", and other methods get a null success.
  void answerShowWith(std::function<void(const MethodResult&)> answer) {
    native.setMethodCallHandler([this, answer](const MethodCall& call, const MethodResult& result) {
      received << call;
      if (call.method == QLatin1String("show")) {
        answer(result);
      } else {
        result.success();
      }
    });
  }
  MethodResponse sendEvent(const ChannelValue& argument, const QString& method = QStringLiteral("event")) {
    // The channel, method and argument are passed as parameters, not captured, because a coroutine
    // copies its parameters into its own frame, while captures stay in the temporary lambda
    // object.
    return vn::test::await([](MethodChannel* channel, QString m, ChannelValue arg) -> QCoro::Task<MethodResponse> {
      co_return co_await channel->call(m, arg);
    }(&native, method, argument));
  }
};

ChannelValue named(const char* name) {
  ChannelMap map;
  map.emplace(QStringLiteral("name"), name);
  return map;
}

TEST_F(MenuBarFixture, ShowAnswersTheNativeBoolAndFalseWhenThereIsNoHandlerOrAnError) {
  MenuBarPlayerPlatform platform(appEnd);
  // This runs before answerShowWith(), so the native end has no handler yet and show() has to turn
  // that into false.
  EXPECT_FALSE(vn::test::await(platform.show("Varnolet"))) << "no native handler";
  struct Case {
    const char* what;
    std::function<void(const MethodResult&)> answer;
    bool shown;
  };
  // Only a native true counts as shown; false, a null answer and an error all give false without
  // throwing.
  const std::vector<Case> cases = {
      {"true", [](const MethodResult& r) { r.success(true); }, true},
      {"false", [](const MethodResult& r) { r.success(false); }, false},
      {"none", [](const MethodResult& r) { r.success(); }, false},
      {"an error", [](const MethodResult& r) { r.error("unavailable"); }, false},
  };
  for (const Case& c : cases) {
    answerShowWith(c.answer);
    EXPECT_EQ(vn::test::await(platform.show("Varnolet")), c.shown) << c.what;
  }
  ASSERT_FALSE(received.isEmpty());
  EXPECT_EQ(received.last().method, "show");
  // The text given to show() travels in the argument map under "tooltip", whereas the separate
  // "tooltip" method tested below uses the key "text".
  EXPECT_EQ(*received.last().argument.find("tooltip")->text(), "Varnolet");

  // An answer of the wrong type is treated differently from an error answer: text where a bool or
  // null is expected throws.
  answerShowWith([](const MethodResult& r) { r.success("yes"); });
  EXPECT_THROW(vn::test::await(platform.show("Varnolet")), std::runtime_error);
}

TEST_F(MenuBarFixture, TooltipAndRemoveGoOutAsTheirMethods) {
  answerShowWith([](const MethodResult& r) { r.success(true); });
  MenuBarPlayerPlatform platform(appEnd);
  platform.setToolTip("Varnolet\nPlaying: Emma");
  platform.remove();
  // setToolTip() and remove() return nothing to await, so the test runs the event loop until both
  // calls have arrived, then checks that they kept their order.
  QTRY_COMPARE_WITH_TIMEOUT(received.size(), 2, 10000);
  EXPECT_EQ(received[0].method, "tooltip");
  EXPECT_EQ(*received[0].argument.find("text")->text(), "Varnolet\nPlaying: Emma");
  EXPECT_EQ(received[1].method, "remove");
}

TEST_F(MenuBarFixture, NativeEventsBecomeMenuChoicesOnlyWhileSomeoneListens) {
  MenuBarPlayerPlatform platform(appEnd);
  // The platform sets its channel handler when somebody connects to the event signal, so before
  // that the native side hears "not implemented".
  EXPECT_TRUE(sendEvent(named("open")).isNotImplemented()) << "no handler before the first listener";
  QList<TrayEvent> events;
  auto first = QObject::connect(&platform, &TrayPlatform::event, [&](const TrayEvent& e) { events << e; });
  // The second listener does nothing with events; it is there so that removing the first one
  // leaves the platform still listening.
  auto second = QObject::connect(&platform, &TrayPlatform::event, [](const TrayEvent&) {});
  EXPECT_TRUE(platform.listening());
  // Six names go in and five events come out: "open" becomes "show", "playPause" becomes
  // "play-pause", and so on. "volumeUp" is unknown, so it is answered with success but raises no
  // event.
  for (const char* name : {"open", "playPause", "skipBack", "skipForward", "quit", "volumeUp"}) {
    const MethodResponse response = sendEvent(named(name));
    EXPECT_TRUE(response.isSuccess() && response.value.isNull()) << name;
  }
  // Badly shaped arguments and other method names are likewise answered and ignored, so the event
  // list below gains no second "show".
  EXPECT_TRUE(sendEvent(ChannelValue("open")).isSuccess()) << "arguments that are not a map";
  EXPECT_TRUE(sendEvent(named("open"), "other").isSuccess()) << "another method";
  EXPECT_EQ(events, (QList<TrayEvent>{TrayEvent::menuChosen("show"), TrayEvent::menuChosen("play-pause"),
                                      TrayEvent::menuChosen("skip-back"), TrayEvent::menuChosen("skip-forward"),
                                      TrayEvent::menuChosen("quit")}));
  QObject::disconnect(first);
  // Pending events run first, so a handler wrongly dropped after the first disconnect would be
  // noticed here.
  QCoreApplication::processEvents();
  EXPECT_TRUE(platform.listening()) << "one listener is left";
  QObject::disconnect(second);
  // Waiting allows the platform to give up its handler through the event loop and not within
  // disconnect() itself.
  QTRY_VERIFY_WITH_TIMEOUT(!platform.listening(), 10000);
  EXPECT_TRUE(sendEvent(named("open")).isNotImplemented()) << "the handler goes with the last listener";
}

TEST(MenuBarNowPlaying, FromASnapshotWithArgsAndText) {
  EXPECT_EQ(MenuBarNowPlaying::from({}), MenuBarNowPlaying{});
  repositories::PlaybackSnapshot snapshot;
  // Blank text counts as absent for the author and the cover path, which become nullopt. The title
  // is taken as it stands, so "  Emma " keeps its spaces.
  snapshot.book = repositories::Book{.id = "b1", .title = "  Emma ", .author = "   ", .coverPath = QString("  ")};
  snapshot.playing = true;
  const MenuBarNowPlaying value = MenuBarNowPlaying::from(snapshot);
  EXPECT_EQ(value, (MenuBarNowPlaying{true, true, QString("  Emma "), std::nullopt, std::nullopt}));
  snapshot.book->author = "Jane Austen";
  snapshot.book->coverPath = "/covers/emma.jpg";
  const MenuBarNowPlaying full = MenuBarNowPlaying::from(snapshot);
  EXPECT_EQ(full.author, QString("Jane Austen"));
  EXPECT_EQ(full.coverPath, QString("/covers/emma.jpg"));
  // All five keys are sent each time; a missing author goes out as null, not as a missing key.
  EXPECT_EQ(full.toArgs().map()->size(), 5u);
  EXPECT_TRUE(value.toArgs().find("author")->isNull());
  EXPECT_EQ(full.toString(),
            "MenuBarNowPlaying{bookLoaded: true, playing: true, title:   Emma , author: Jane Austen, coverPath: "
            "/covers/emma.jpg}");
}

TEST_F(MenuBarFixture, TheBridgeSendsAnUpdateOnlyWhenTheValueChanges) {
  answerShowWith([](const MethodResult& r) { r.success(true); });
  auto platform = std::make_shared<MenuBarPlayerPlatform>(appEnd);
  auto controller = std::make_shared<repositories::MockNowPlayingController>(true);
  MenuBarPlayerBridge bridge(platform, controller);
  bridge.start();
  // The second start() must change nothing: a second subscription would send extra updates and
  // spoil the count of three below.
  bridge.start();
  // The seeks move the position, which is not part of the compared value, so neither one produces
  // a call.
  controller->seekBy(std::chrono::seconds(30));
  controller->seekBy(std::chrono::seconds(-10));
  controller->play();
  controller->pause();
  // The three calls are the first state sent on start (not playing), then play, then pause.
  QTRY_COMPARE_WITH_TIMEOUT(received.size(), 3, 10000);
  QList<bool> playing;
  for (const MethodCall& call : received) {
    EXPECT_EQ(call.method, "update");
    EXPECT_EQ(call.argument.find("bookLoaded")->boolean(), true);
    playing << *call.argument.find("playing")->boolean();
  }
  EXPECT_EQ(playing, (QList<bool>{false, true, false})) << "position changes alone send nothing";
  // The bridge is stopped before the next play(), which would otherwise be a change worth an
  // update.
  bridge.stop();
  controller->play();
  platform->setToolTip("marker");  // calls arrive in order: an update would come first
  QTRY_COMPARE_WITH_TIMEOUT(received.size(), 4, 10000);
  EXPECT_EQ(received.last().method, "tooltip");
}

}  // namespace
}  // namespace vn::tray

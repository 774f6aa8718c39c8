// The tray service: start, tooltip updates, events, hiding to the tray on the
// close button, removal, and the one-time hint.
#include "desktop/app/tray/tray_service.h"
#include "tests/support/tray/fake_tray.h"
#include "tests/support/await_task.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace vn::tray {
namespace {

using test::FakeNotifier;
using test::FakeTrayPlatform;
using test::FakeTrayWindow;

// Runs TrayService against a fake tray platform and a fake window, with actions that only write to
// a log. The window and the actions share that one log, so a test can check the order between
// them, such as before-hide, then the window hiding, then after-hide. Platform calls are recorded
// separately in the fake platform. The service reads the status through a callback into the
// fixture, so a test may change status at any time before the service asks for it. Tests start the
// service before sending events or close requests.
struct TrayFixture : ::testing::Test {
  std::shared_ptr<FakeTrayPlatform> platform = std::make_shared<FakeTrayPlatform>();
  QStringList log;
  std::shared_ptr<FakeTrayWindow> window = std::make_shared<FakeTrayWindow>(&log);
  RunStatus status;
  bool afterHideDone = false;

  TrayActions actions() {
    TrayActions a;
    a.readStatus = [this] { return status; };
    a.playPause = [this] { log << "play-pause"; };
    a.skipBack = [this] { log << "skip-back"; };
    a.skipForward = [this] { log << "skip-forward"; };
    a.quit = [this] { log << "quit"; };
    a.beforeHide = [this]() -> QCoro::Task<void> {
      log << "before-hide";
      co_return;
    };
    a.afterHide = [this]() -> QCoro::Task<void> {
      log << "after-hide";
      afterHideDone = true;
      co_return;
    };
    return a;
  }
  std::unique_ptr<TrayService> make() { return std::make_unique<TrayService>(platform, window, actions()); }
};

TEST_F(TrayFixture, StartShowsTheIconOnceWithTheCurrentTooltip) {
  status.playing = true;
  status.playingTitle = "Emma";
  auto tray = make();
  vn::test::await(tray->start());
  EXPECT_TRUE(tray->shown());
  EXPECT_EQ(tray->lastTooltip(), QString("Varnolet\nPlaying: Emma"));
  // A second start must neither show the icon again nor add a second listener, which would run
  // each action twice.
  vn::test::await(tray->start());
  EXPECT_EQ(platform->calls, QStringList{"show:Varnolet\nPlaying: Emma"});
  EXPECT_EQ(platform->listeners(), 1);
}

TEST_F(TrayFixture, AFailedShowMeansNoTooltipsAndNoHideToTray) {
  // A show that answers false and one that throws must end the same way; in the second pass
  // start() has to swallow the exception.
  for (bool throws : {false, true}) {
    platform->calls.clear();
    platform->answerShown = false;
    platform->failShow = throws;
    auto tray = make();
    vn::test::await(tray->start());
    EXPECT_FALSE(tray->shown());
    RunStatus next;
    next.downloads = 2;
    tray->statusChanged(next);
    EXPECT_EQ(platform->calls.size(), 1) << "only the show";
    EXPECT_FALSE(vn::test::await(tray->handleCloseRequest()));
    // The log is not cleared between passes, so this also covers the earlier one.
    EXPECT_TRUE(log.isEmpty()) << "the window stays";
  }
}

TEST_F(TrayFixture, TooltipsGoToTheTrayOnlyWhenTheTextChanges) {
  auto tray = make();
  vn::test::await(tray->start());
  RunStatus next;
  next.transcriptionTitle = "Emma";
  next.transcriptionProgress = 0.101;
  tray->statusChanged(next);
  // The percentage is cut, not rounded: 10.1 and 10.9 both read 10%, so this update leaves the
  // text as it was and no call is made.
  next.transcriptionProgress = 0.109;
  tray->statusChanged(next);
  // From here the platform fails tooltip calls. The attempt at 12% is still recorded, and the
  // service must not let the failure out.
  platform->failToolTip = true;
  next.transcriptionProgress = 0.12;
  tray->statusChanged(next);
  EXPECT_EQ(platform->calls, (QStringList{"show:Varnolet", "tooltip:Varnolet\nTranscribing 10%: Emma",
                                          "tooltip:Varnolet\nTranscribing 12%: Emma"}));
  EXPECT_EQ(tray->lastTooltip(), QString("Varnolet\nTranscribing 12%: Emma")) << "a failed update is still the last";
  tray->dispose();
  next.transcriptionProgress = 0.5;
  tray->statusChanged(next);
  EXPECT_EQ(platform->calls.size(), 3);
}

TEST_F(TrayFixture, EventsShowTheWindowPopTheMenuAndRunTheActions) {
  auto tray = make();
  vn::test::await(tray->start());
  // Set after start, so the menu can only have the right play label if the status is read when the
  // menu is built. A title without playing gives Play.
  status.playingTitle = "Emma";
  platform->send(TrayEvent::clicked());
  platform->send(TrayEvent::rightClicked());
  for (const char* key : {"show", "play-pause", "skip-back", "skip-forward", "quit", "unknown"}) {
    platform->send(TrayEvent::menuChosen(key));
  }
  // Eight events leave seven entries: the right click only fills lastMenu, the unknown key does
  // nothing, and quit brings the window up before it runs the quit action.
  EXPECT_EQ(log, (QStringList{"window:show", "window:show", "play-pause", "skip-back", "skip-forward", "window:show",
                              "quit"}));
  QStringList menu;
  for (const auto& e : platform->lastMenu) menu << e.toString();
  EXPECT_EQ(menu, (QStringList{"show:Show Varnolet", "play-pause:Play", "---", "quit:Quit Varnolet"}));
  tray->dispose();
  EXPECT_EQ(platform->listeners(), 0);
  // Sent with no listener left, so the log must stay at seven entries.
  platform->send(TrayEvent::clicked());
  EXPECT_EQ(log.size(), 7);
}

TEST_F(TrayFixture, TheCloseButtonHidesToTheTrayWhileTheIconIsShown) {
  auto tray = make();
  vn::test::await(tray->start());
  EXPECT_TRUE(vn::test::await(tray->handleCloseRequest()));
  // Polled, because the close request may answer before afterHide has finished.
  QTRY_VERIFY_WITH_TIMEOUT(afterHideDone, 10000);
  EXPECT_EQ(log, (QStringList{"before-hide", "window:hide", "after-hide"}));

  tray->remove();
  EXPECT_FALSE(tray->shown());
  EXPECT_EQ(platform->calls.last(), "remove");
  EXPECT_FALSE(vn::test::await(tray->handleCloseRequest())) << "after removal the close button closes";
}

TEST_F(TrayFixture, HideActionFailuresAreIgnoredButAWindowFailureIsNot) {
  TrayActions a = actions();
  a.beforeHide = []() -> QCoro::Task<void> {
    throw std::runtime_error("flush failed");
    // Never reached, but it makes the lambda a coroutine: the exception is then kept in the
    // returned task and appears when that is awaited, not at the call.
    co_return;
  };
  a.afterHide = [this]() -> QCoro::Task<void> {
    afterHideDone = true;
    throw std::runtime_error("hint failed");
    co_return;
  };
  TrayService tray(platform, window, a);
  vn::test::await(tray.start());
  EXPECT_TRUE(vn::test::await(tray.handleCloseRequest()));
  QTRY_VERIFY_WITH_TIMEOUT(afterHideDone, 10000);
  // The window was hidden although beforeHide threw. The replaced actions write nothing to the
  // log, so this is its only entry.
  EXPECT_EQ(log, QStringList{"window:hide"});

  // A window that cannot hide is a real failure of the request, so the caller gets the exception.
  window->failHide = true;
  EXPECT_THROW(vn::test::await(tray.handleCloseRequest()), std::runtime_error);
}

TEST(TrayHint, ShownOnceAndOnlyWhenTheNotifierShowedIt) {
  auto prefs = prefs::PreferenceStore::inMemory();
  auto notifier = std::make_shared<test::FakeNotifier>();
  vn::test::await(showTrayHintOnce(platform::VnPlatform::windows, prefs, notifier));
  EXPECT_EQ(notifier->shown, QStringList{"Varnolet is still running|Find it in the tray to quit."});
  // The flag is written only after the notifier reports success; writing it earlier would lose the
  // hint for good after one failed attempt.
  EXPECT_FALSE(prefs->getBool("desktop_tray_hint_shown").has_value()) << "not shown: tried again next time";

  notifier->answer = true;
  vn::test::await(showTrayHintOnce(platform::VnPlatform::windows, prefs, notifier));
  EXPECT_EQ(prefs->getBool("desktop_tray_hint_shown"), true);
  vn::test::await(showTrayHintOnce(platform::VnPlatform::windows, prefs, notifier));
  // The third call finds the flag set and never reaches the notifier.
  EXPECT_EQ(notifier->shown.size(), 2);

  // Fresh preferences, so the flag from the Windows runs cannot be what holds the hint back.
  auto macPrefs = prefs::PreferenceStore::inMemory();
  vn::test::await(showTrayHintOnce(platform::VnPlatform::macos, macPrefs, notifier));
  EXPECT_EQ(notifier->shown.size(), 2) << "no hint on macOS";
}

}  // namespace
}  // namespace vn::tray

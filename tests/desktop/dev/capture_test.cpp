// Capture configuration, navigation by action and the capture frame's run.
#include "desktop/dev/capture.h"
#include "desktop/platform/environment_switches.h"
#include "desktop/state/navigation.h"
#include "tests/support/stderr_capture.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vn::dev {
namespace {

// Shows the frame and waits for its run to finish; answers what it wrote to
// the console meanwhile.
QString runToTheEnd(CaptureFrame& frame, QSignalSpy& finished) {
  // Capturing starts before the frame is shown, so nothing the run prints is lost. The spy comes
  // from the caller because it too has to exist before the run begins, and its wait keeps the
  // event loop turning for up to three seconds.
  test::StderrCapture capture;
  frame.show();
  EXPECT_TRUE(finished.wait(3000)) << "the capture never finished";
  return capture.text();
}

TEST(CaptureConfig, ReadsTheEnvironment) {
  // The environment belongs to the whole process, so values left by the shell or another test
  // would change the defaults checked here.
  for (const char* v : {"VN_CAPTURE", "VN_CAPTURE_SIZE", "VN_CAPTURE_ACTION", "VN_CAPTURE_DIR"}) qunsetenv(v);
  // The capture's name doubles as the switch: without it there is no configuration at all.
  EXPECT_EQ(CaptureConfig::fromEnvironment(), std::nullopt);
  qputenv("VN_CAPTURE", "shot");
  auto config = CaptureConfig::fromEnvironment();
  ASSERT_TRUE(config);
  EXPECT_EQ(config->size, QSize(1440, 900));
  EXPECT_EQ(config->action, "home");
  EXPECT_EQ(config->filePath(), "./shot.png");
  qputenv("VN_CAPTURE_SIZE", "12");
  EXPECT_EQ(CaptureConfig::fromEnvironment()->size, QSize(1440, 900)) << "without two numbers the default stays";
  // Removed again so that the tests that follow do not start with a capture configured.
  qunsetenv("VN_CAPTURE");
  qunsetenv("VN_CAPTURE_SIZE");

  struct Case {
    const char* text;
    std::optional<QSize> want;
  };
  // Two positive numbers are needed. Further parts are ignored, so "800x600x3" gives 800 by 600,
  // and a fraction is cut off, so 640.5 becomes 640. A zero side is refused like text that is no
  // number.
  for (const Case& c : {Case{"1440x900", QSize(1440, 900)}, Case{"800x600x3", QSize(800, 600)},
                        Case{"800", std::nullopt}, Case{"axb", std::nullopt}, Case{"", std::nullopt},
                        Case{"0x600", std::nullopt}, Case{"640.5x480", QSize(640, 480)}}) {
    EXPECT_EQ(CaptureConfig::parseSize(c.text), c.want) << c.text;
  }
  EXPECT_EQ(desktopplatform::vnEnv("VN_SURELY_UNSET", "fallback"), "fallback");
}

TEST(CaptureConfig, WaitsItsFixedTimesUnlessATestShortensThem) {
  qputenv("VN_CAPTURE", "shot");
  const auto plain = CaptureConfig::fromEnvironment();
  EXPECT_EQ(plain->timing.beforeLogoMs, 300);
  EXPECT_EQ(plain->timing.beforeActionMs, 1500);
  EXPECT_EQ(plain->timing.beforeCaptureMs, 2200);
  // The three numbers are the waits before the logo, the action and the capture, in that order; a
  // space after a comma does no harm.
  qputenv("VN_CAPTURE_TEST_TIMING", "10, 20,30");
  const auto shortened = CaptureConfig::fromEnvironment();
  EXPECT_EQ(shortened->timing.beforeLogoMs, 10);
  EXPECT_EQ(shortened->timing.beforeActionMs, 20);
  EXPECT_EQ(shortened->timing.beforeCaptureMs, 30);
  qunsetenv("VN_CAPTURE");
  qunsetenv("VN_CAPTURE_TEST_TIMING");

  // A faulty list is dropped as a whole: "10,20" does not shorten the first two waits, and one
  // negative number spoils the other two.
  for (const char* text : {"", "10,20", "10,20,30,40", "10,-1,30", "a,b,c"}) {
    const auto timing = CaptureTiming::fromText(text);
    EXPECT_EQ(timing.beforeLogoMs, 300) << text;
    EXPECT_EQ(timing.beforeActionMs, 1500) << text;
    EXPECT_EQ(timing.beforeCaptureMs, 2200) << text;
  }
}

TEST(CaptureAction, NavigatesByExactNames) {
  using namespace state;
  struct Case {
    const char* action;
    AppRoute top;
    bool settingsOpen;
  };
  // An action that matches no name exactly, such as "Library" with a capital, leaves the app at
  // home. Settings opens over home as a modal and does not change the route.
  for (const Case& c : {Case{"home", TabRoute{Destination::home}, false}, Case{"library", TabRoute{Destination::library}, false},
                        Case{"insights", TabRoute{Destination::insights}, false},
                        Case{"book:no-such-book", BookRoute{"no-such-book"}, false},
                        Case{"settings", TabRoute{Destination::home}, true},
                        Case{"Settings", TabRoute{Destination::home}, false},
                        Case{"Library", TabRoute{Destination::home}, false}}) {
    // A new registry for each case, as a route or modal left by the last one would hide an action
    // that did nothing.
    services::Registry registry;
    navigateByCaptureAction(registry, c.action);
    EXPECT_EQ(registry.notifier(navigationProvider)->top(), c.top) << c.action;
    const auto modal = registry.notifier(modalProvider)->state();
    EXPECT_EQ(modal != nullptr, c.settingsOpen) << c.action;
    if (modal) {
      EXPECT_EQ(std::get<SettingsModalRequest>(*modal).section, SettingsSection::readingProfile);
    }
  }
  services::Registry registry;
  navigateByCaptureAction(registry, "book:b1");
  EXPECT_EQ(std::get<BookRoute>(registry.notifier(navigationProvider)->top()).tab, BookTab::chapters);
  services::Registry tabbed;
  // The part after the slash picks the tab and is not kept in the book's id. Without it the book
  // opens on its chapters.
  navigateByCaptureAction(tabbed, "book:b1/insights");
  const auto route = std::get<BookRoute>(tabbed.notifier(navigationProvider)->top());
  EXPECT_EQ(route.bookId, "b1");
  EXPECT_EQ(route.tab, BookTab::insights);
}

TEST(CaptureFrame, WritesTheAppAtTheCaptureSize) {
  QTemporaryDir dir;
  services::Registry registry;
  CaptureConfig config{"frame", QSize(320, 200), "library", dir.filePath("nested/out")};
  auto* app = new QLabel("app");
  // The label fills itself with a known colour, so a pixel in its empty corner, away from the
  // text, can be compared exactly.
  app->setAutoFillBackground(true);
  QPalette palette = app->palette();
  palette.setColor(QPalette::Window, QColor(250, 250, 250));
  app->setPalette(palette);
  CaptureFrame frame(config, registry, app, nullptr, CaptureTiming{1, 1, 1});
  // A logo that cannot be loaded is reported on the console, but the run goes on and still counts
  // as a success.
  frame.setLogoPath(dir.filePath("no-logo.png"));
  // Larger than the capture size on purpose: the picture has to come out at 320 by 200 whatever
  // the window measures. Its folder does not exist yet, so the run also has to create it.
  frame.resize(500, 400);
  QSignalSpy finished(&frame, &CaptureFrame::finished);
  const QString console = runToTheEnd(frame, finished);
  ASSERT_EQ(finished.size(), 1);
  EXPECT_TRUE(finished.at(0).at(0).toBool());
  EXPECT_TRUE(console.contains("LOGO FAILED: ")) << console.toStdString();
  const QImage shot(config.filePath());
  EXPECT_EQ(shot.size(), QSize(320, 200));
  EXPECT_EQ(shot.pixelColor(5, 5), QColor(250, 250, 250));
  EXPECT_EQ(std::get<state::TabRoute>(registry.notifier(state::navigationProvider)->top()).destination,
            state::Destination::library);
  const QImage window = frame.grab().toImage();
  EXPECT_EQ(window.pixelColor(3, 3), QColor::fromRgba(0xFF202020)) << "the frame around the app";
}

TEST(CaptureFrame, AnUnwritableFolderReportsTheFailure) {
  QTemporaryDir dir;
  // An ordinary file stands where the folder's parent should be, so the folder cannot be created
  // whatever rights the user has.
  QFile blocker(dir.filePath("file"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  services::Registry registry;
  CaptureFrame frame({"x", QSize(100, 80), "home", dir.filePath("file/sub")}, registry, new QLabel("a"), nullptr,
                     CaptureTiming{1, 1, 1});
  QSignalSpy finished(&frame, &CaptureFrame::finished);
  const QString console = runToTheEnd(frame, finished);
  // A failed run still ends with exactly one signal, carrying false, so whoever waits for it is
  // not left hanging.
  ASSERT_EQ(finished.size(), 1);
  EXPECT_FALSE(finished.at(0).at(0).toBool());
  EXPECT_TRUE(console.contains("CAPTURE FAILED: ")) << console.toStdString();
}

}  // namespace
}  // namespace vn::dev

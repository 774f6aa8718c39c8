// The real program in screenshot capture mode on a virtual X server: the
// window shows the shell with the demo library.
#include <QDir>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "desktop/theme/vn_palette.h"
#include "tests/support/test_env.h"

namespace vn::shell {
namespace {

TEST(ScreenshotCapture, TheWindowShowsTheShellWithTheDemoLibrary) {
  const QString xvfbRun = QStandardPaths::findExecutable("xvfb-run");
  if (xvfbRun.isEmpty() || QStandardPaths::findExecutable("Xvfb").isEmpty()) GTEST_SKIP() << "no virtual X server";
  QTemporaryDir dir;
  QProcessEnvironment env;
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("VN_DATA", "mock");
  env.insert("VN_CAPTURE", "library");
  env.insert("VN_CAPTURE_ACTION", "library");
  env.insert("VN_CAPTURE_DIR", dir.path());
  // The demo library and the dock need a moment to settle (the dock slides
  // in once the book is there); the capture's own waits of 4 s in all are cut
  // to under half.
  env.insert("VN_CAPTURE_TEST_TIMING", "50,300,1500");
  env.insert("VARNOLET_DATA_DIR", dir.filePath("data"));
  env.insert("XDG_DATA_HOME", dir.filePath("xdg"));
  const auto result = test::run(xvfbRun,
                                {"-a", "-s", "-screen 0 1920x1080x24 -nolisten tcp",
                                 QDir(test::stageDir()).filePath("varnolet_desktop")},
                                60000, env);
  ASSERT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
  ASSERT_TRUE(result.out.contains("CAPTURED ")) << result.out.toStdString() << result.err.toStdString();

  const QImage shot(dir.filePath("library.png"));
  ASSERT_EQ(shot.size(), QSize(1440, 900));
  const auto& p = desktoptheme::VnPalette::light();
  EXPECT_EQ(shot.pixelColor(720, 30).rgb(), p.canvas.rgb()) << "the title bar on the canvas";
  EXPECT_EQ(shot.pixelColor(120, 480).rgb(), p.surface.rgb()) << "the expanded sidebar";
  EXPECT_EQ(shot.pixelColor(200, 207).rgb(), p.hoverFill.rgb()) << "Library selected";
  EXPECT_EQ(shot.pixelColor(1300, 830).rgb(), p.dockSurface.rgb()) << "the dock with the demo book";
}

}  // namespace
}  // namespace vn::shell

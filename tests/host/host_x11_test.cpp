// The real host on a virtual X display: the window's title, position and
// size as the X server has them at two scales, and the title-bar scheme
// property following a settings portal on a private bus.
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/host/host_test_support.h"
#include "tests/support/fake_settings_portal.h"

namespace {

using namespace vn::test::host;
using namespace std::chrono_literals;

// An Xvfb display of the test's own.
class VirtualDisplay {
 public:
  // Each early return leaves name_ empty, which SetUp takes as "no display" and skips the test.
  VirtualDisplay() {
    if (QStandardPaths::findExecutable("Xvfb").isEmpty()) return;
    // No reset when the last client goes, so a program started just after another ends can connect.
    server_.start("Xvfb", {"-displayfd", "1", "-noreset", "-screen", "0", "2560x1600x24", "-nolisten", "tcp"});
    // Xvfb writes its display number to descriptor 1 once it is ready, so the first output also
    // tells that clients can connect. The number 7 becomes the name ":7".
    if (!server_.waitForStarted(5000) || !server_.waitForReadyRead(5000)) return;
    name_ = ":" + QString::fromUtf8(server_.readLine()).trimmed();
  }
  ~VirtualDisplay() {
    server_.kill();
    server_.waitForFinished(2000);
  }
  QString name() const { return name_; }

 private:
  QProcess server_;
  QString name_;
};

// Returns what the program printed, or an empty string if it did not start. Blocks for up to 5
// seconds without running the event loop, so nothing in this process can answer D-Bus calls
// meanwhile.
QString tool(const QString& display, const QString& program, const QStringList& args) {
  QProcess process;
  process.start(program, QStringList{"-display", display} + args);
  process.waitForFinished(5000);
  return QString::fromUtf8(process.readAllStandardOutput());
}

// Reads the first number after the label: "Width: 1280" gives 1280. A missing label gives -1,
// which no expected rectangle contains, so the comparison fails.
int field(const QString& text, const QString& label) {
  const QRegularExpression pattern(QRegularExpression::escape(label) + R"(:\s*(-?\d+))");
  const QRegularExpressionMatch match = pattern.match(text);
  return match.hasMatch() ? match.captured(1).toInt() : -1;
}

class HostX11Test : public ::testing::Test {
 protected:
  // The display and the bus belong to the fixture while the host is a local of each test, so the
  // host is killed before they go away.
  VirtualDisplay display;
  PrivateBus bus;
  PrivateFolder runtime;
  QTemporaryDir scratch;
  InstallFolder install{fakeAppModule()};

  void SetUp() override {
    // Missing X tools skip the test, but a bus that does not come up fails it.
    if (display.name().isEmpty()) GTEST_SKIP() << "no Xvfb here";
    if (QStandardPaths::findExecutable("xwininfo").isEmpty() || QStandardPaths::findExecutable("xprop").isEmpty()) {
      GTEST_SKIP() << "no xwininfo/xprop here";
    }
    ASSERT_TRUE(bus.isUp());
  }

  // The host inherits the test's environment except for these values, which tie it to the private
  // display, bus and runtime folder. The lock name depends on VARNOLET_DATA_DIR, so launches with
  // different journals do not meet as one instance.
  std::unique_ptr<Child> launch(const QString& journal, const QByteArray& scale) {
    return std::make_unique<Child>(install.binary(), std::vector<QByteArray>{},
                                   EnvChanges{{"XDG_RUNTIME_DIR", QFile::encodeName(runtime.path())},
                                              {"VARNOLET_DATA_DIR", QFile::encodeName(journal)},
                                              {"VN_FAKE_APP_JOURNAL", QFile::encodeName(journal)},
                                              {"VN_FAKE_APP_FRAME_MS", "0"},
                                              {"QT_QPA_PLATFORM", "xcb"},
                                              {"QT_SCALE_FACTOR", scale},
                                              {"DISPLAY", display.name().toLocal8Bit()},
                                              {"DBUS_SESSION_BUS_ADDRESS", bus.address().toLocal8Bit()}});
  }

  // Finds the window by its title, so only one window called Varnolet may be on the display.
  QString themeVariant() { return tool(display.name(), "xprop", {"-name", "Varnolet", "_GTK_THEME_VARIANT"}); }
};

TEST_F(HostX11Test, TheWindowHasItsTitleOriginAndSizeInScreenPixels) {
  // The host asks for 10,10 and 1280x720 in scaled units, while the X server counts pixels: at 1.5
  // that is 15,15 and 1920x1080.
  const struct {
    QByteArray scale;
    QRect native;
  } cases[] = {
      {"1", QRect(10, 10, 1280, 720)},
      {"1.5", QRect(15, 15, 1920, 1080)},
  };
  for (const auto& c : cases) {
    const QString journal = QDir(scratch.path()).filePath("j" + c.scale + ".ndjson");
    auto host = launch(journal, c.scale);
    // Before the reveal there may be no window for xwininfo to find, so the journal entry has to
    // come first.
    ASSERT_TRUE(waitForEntry(journal, "revealed", 10s).has_value()) << c.scale.toStdString();
    const QString info = tool(display.name(), "xwininfo", {"-name", "Varnolet"});
    EXPECT_EQ(QRect(field(info, "Absolute upper-left X"), field(info, "Absolute upper-left Y"), field(info, "Width"),
                    field(info, "Height")),
              c.native)
        << c.scale.toStdString() << "\n" << info.toStdString();
    // The next round looks for the same title, so this host must be gone by then or xwininfo could
    // report the old window.
    host->signal(SIGKILL);
    host->wait(5s);
  }
}

TEST_F(HostX11Test, TheTitleBarSchemeFollowsTheDesktop) {
  QDBusConnection connection = bus.open("portal");
  vn::test::FakeSettingsPortal portal;
  // Set before the launch, so dark has to come from the host's first reading; the later light
  // comes from the change signal.
  portal.setColorScheme(1);
  ASSERT_TRUE(portal.publish(connection));
  const QString journal = QDir(scratch.path()).filePath("theme.ndjson");
  auto host = launch(journal, "1");
  ASSERT_TRUE(waitForEntry(journal, "revealed", 10s).has_value());
  // The host sets the property some time after the reveal, so it is polled. Between polls the
  // event loop runs, which lets the portal in this process answer the host.
  EXPECT_TRUE(QTest::qWaitFor([&] { return themeVariant().contains("\"dark\""); }, 5000)) << themeVariant().toStdString();
  portal.announceColorScheme(connection, 2);
  EXPECT_TRUE(QTest::qWaitFor([&] { return themeVariant().contains("\"light\""); }, 5000)) << themeVariant().toStdString();
}

}  // namespace

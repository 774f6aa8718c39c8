// The start-up of the real program: file arguments, screenshot runs of the
// staged host with the app module, the error view, and real window geometry
// on a virtual X server.
#include "desktop/main/startup.h"
#include "desktop/state/frame_scheduler.h"
#include "desktop/data/settings/app_settings.h"
#include "desktop/platform/system_brightness.h"
#include "desktop/shell/varnolet_app.h"
#include "desktop/theme/vn_context.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_settings_portal.h"
#include "tests/support/test_env.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace vn::startup {
namespace {

// Covers start-up on three levels. The first tests build the argument filter, the error view and
// the root view inside the test process, with a settings portal on its own bus standing in for the
// desktop. ProgramRun then starts the staged program as a child with its own data folder and
// judges it by exit code, output and written image. The last test puts that child on the display
// that XServer offers and checks its window from outside through xdotool. There both starts share
// one ProgramRun, since the second must find the preferences the first one stored.
TEST(Startup, OnlyPathsBecomeStartupFiles) {
  // Five arguments go in and two come out: the empty one and those with a leading dash drop, the
  // order stays, and a backslash path with a space is kept whole.
  EXPECT_EQ(filesFromArgs({"-x", "", "/books/dune.m4b", "--verbose", "C:\\a b\\c.mp3"}),
            (QStringList{"/books/dune.m4b", "C:\\a b\\c.mp3"}));
}

TEST(Startup, ErrorViewSaysWhatFailedAndWhereTheLogIs) {
  shell::StartupErrorView view("sharedPrefsProvider must be overridden in main()", "/data/diagnostics/app.log.ndjson");
  auto* text = view.findChild<QLabel*>("startup-error-text");
  auto* log = view.findChild<QLabel*>("startup-error-log");
  // findChild gives null when no label has that object name, so the test has to stop here before
  // the texts are read.
  ASSERT_TRUE(text && log);
  EXPECT_EQ(text->text(), "sharedPrefsProvider must be overridden in main()");
  EXPECT_TRUE(log->text().endsWith("/data/diagnostics/app.log.ndjson"));
}

TEST(RootView, FollowsTheThemeChoiceAndReportsDrawnFrames) {
  // The variable is present just while the view is built and goes away right after, so later tests
  // in this process don't inherit it.
  qputenv("VN_THEME", "dark");
  auto registry = std::make_unique<services::Registry>();
  // Taken before the move empties the unique_ptr. It is used below while the view is alive.
  auto* r = registry.get();
  shell::VarnoletApp view(std::move(registry), std::nullopt, nullptr, startWithRootView);
  qunsetenv("VN_THEME");
  EXPECT_EQ(desktoptheme::VnContext::vn(view.shell()).brightness, theme::Brightness::dark);
  EXPECT_EQ(services::ProviderScope::find(view.shell()), r);
  test::await(r->notifier(settings::settingsProvider)->update([](settings::AppSettings s) {
    s.theme = settings::ThemePreference::light;
    return s;
  }));
  EXPECT_EQ(desktoptheme::VnContext::vn(view.shell()).brightness, theme::Brightness::light);
  bool ran = false;
  // Registered before show(), so the first paint cannot slip by before someone is waiting for it.
  r->read(state::frameSchedulerProvider)->afterNextFrame([&] { ran = true; });
  view.resize(400, 300);
  view.show();
  // No event loop runs in this test, so events are pumped by hand until the callback fires or 3 s
  // are over.
  QElapsedTimer t;
  t.start();
  while (!ran && t.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_TRUE(ran) << "the first paint reports the frame";
}

// The desktop's colour scheme played by a settings portal on a bus of the
// test's own, served from another thread since the first read blocks.
class SystemThemeTest : public ::testing::Test {
 protected:
  // The scheme is set before the portal is published, so the first read already finds a value. A
  // failed ASSERT here keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(served.isUp()) << "dbus-daemon is needed";
    served.portal.setColorScheme(0);
    ASSERT_TRUE(served.publish());
  }
  // Builds the view on a registry whose brightness provider reads from the test's bus instead of
  // the desktop's. The fallback is the brightness that holds when the portal gives no usable
  // scheme. The view has to outlive each later use of registry_, which is a plain pointer into
  // what was handed over.
  std::unique_ptr<shell::VarnoletApp> rootView(theme::Brightness fallback = theme::Brightness::light) {
    auto registry = std::make_unique<services::Registry>(std::vector<services::Override>{
        desktopplatform::systemBrightnessProvider.overrideWith([this, fallback](services::Ref&) {
          return std::make_shared<desktopplatform::SystemBrightness>(served.client(), fallback);
        })});
    registry_ = registry.get();
    return std::make_unique<shell::VarnoletApp>(std::move(registry), std::nullopt);
  }
  // Needs rootView() first, as registry_ is null until then. It waits for the update to finish, so
  // callers can check the view right afterwards.
  void choose(settings::ThemePreference preference) {
    test::await(registry_->notifier(settings::settingsProvider)->update([preference](settings::AppSettings s) {
      s.theme = preference;
      return s;
    }));
  }
  // The shell's kit palette and the Qt palette its stock widgets use.
  static bool wears(QWidget* widget, theme::Brightness brightness) {
    // Both palettes must agree with the expected one. Checking just the kit's brightness would
    // miss a change that never reached the stock widgets; the Window colour stands for the whole
    // Qt palette.
    const auto& expected = brightness == theme::Brightness::dark ? desktoptheme::VnPalette::dark() : desktoptheme::VnPalette::light();
    return desktoptheme::VnContext::vn(widget).brightness == brightness &&
           widget->palette().color(QPalette::Window) == desktoptheme::buildVnTheme(expected).toQPalette().color(QPalette::Window);
  }

  test::ServedSettingsPortal served;
  // A reference into served, which must therefore stay declared before it: members are initialised
  // in the order of declaration.
  test::FakeSettingsPortal& portal = served.portal;
  services::Registry* registry_ = nullptr;
};

TEST_F(SystemThemeTest, TheSystemChoiceFollowsTheDesktopsColourSchemeLive) {
  auto view = rootView();
  choose(settings::ThemePreference::system);
  QWidget* shell = view->shell();
  EXPECT_TRUE(wears(shell, theme::Brightness::light)) << "read at once: the desktop is light";
  // Scheme 1 means dark here, 0 and 2 mean light. Dark comes again before 2, because going from 0
  // straight to 2 would pass even if the second notice were lost.
  for (const auto& [scheme, brightness] : {std::pair{1u, theme::Brightness::dark}, std::pair{0u, theme::Brightness::light},
                                           std::pair{1u, theme::Brightness::dark}, std::pair{2u, theme::Brightness::light}}) {
    served.announceColorScheme(scheme);
    // The notice comes from the portal's thread over the bus, so the view changes some time after
    // the announcement and has to be waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return wears(shell, brightness); }, 5000)) << "scheme " << scheme;
  }

  // A fixed choice no longer follows the desktop.
  choose(settings::ThemePreference::light);
  served.announceColorScheme(1);
  // Waiting for the provider to turn dark proves that the notice has arrived. Without this step
  // the light check below could pass just because nothing had come in yet.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return registry_->read(desktopplatform::systemBrightnessProvider) == theme::Brightness::dark; }, 5000));
  EXPECT_TRUE(wears(shell, theme::Brightness::light));
  // No wait follows this one: the provider already holds dark, so the switch back must show it at
  // once.
  choose(settings::ThemePreference::system);
  EXPECT_TRUE(wears(shell, theme::Brightness::dark)) << "back to the system's choice, as it is now";
}

TEST_F(SystemThemeTest, AnUnreadableSchemeKeepsTheFallbackAndOnlyNumbersCount) {
  portal.setTree(std::nullopt);
  // The fallback is dark because light is the default of rootView(); a dark view thus shows that
  // the value given here was used.
  auto view = rootView(theme::Brightness::dark);
  choose(settings::ThemePreference::system);
  EXPECT_TRUE(wears(view->shell(), theme::Brightness::dark)) << "the portal answers with an error";
  std::vector<theme::Brightness> seen;
  auto brightness = registry_->notifier(desktopplatform::systemBrightnessProvider);
  // Connected after the view has settled, so the fallback itself is not in the list, just the
  // changes that follow.
  QObject::connect(brightness.get(), &services::NotifierBase::changed, [&] { seen.push_back(brightness->state()); });
  const QString appearance = QStringLiteral("org.freedesktop.appearance");
  // Had this text counted as a number, the view would turn light here and the list would end up as
  // light, dark, light instead of a single light.
  served.announce(appearance, QStringLiteral("color-scheme"), QStringLiteral("0"));
  served.announce(appearance, QStringLiteral("contrast"), QVariant::fromValue(0u));
  // The view is dark already, so this adds no entry. The next notice brings the one change, and as
  // notices keep their order, its arrival means the earlier ones have been dealt with.
  served.announceColorScheme(1);
  served.announceColorScheme(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return wears(view->shell(), theme::Brightness::light); }, 5000));
  EXPECT_EQ(seen, std::vector<theme::Brightness>{theme::Brightness::light})
      << "a text and another key change nothing; the notices arrive in order";
}

// The staged program with a private data folder and environment.
struct ProgramRun {
  // Removed with this object, so preferences last across several starts made from one ProgramRun,
  // but not from one test to the next.
  QTemporaryDir dir;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  ProgramRun() {
    env.insert("VARNOLET_DATA_DIR", dir.filePath("data"));
    env.insert("XDG_DATA_HOME", dir.filePath("xdg"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The environment starts as a copy of the caller's, and a value left in the shell would change
    // what the program does. Tests insert the ones they need after construction.
    for (const char* v : {"VN_CAPTURE", "VN_CAPTURE_SIZE", "VN_CAPTURE_ACTION", "VN_CAPTURE_DIR", "VN_DATA", "VN_NOW"}) {
      env.remove(v);
    }
    // The whole capture path, with its waits of 4 s in all cut to a fraction.
    env.insert("VN_CAPTURE_TEST_TIMING", "50,200,300");
  }
  QString program() const { return QDir(test::stageDir()).filePath("varnolet_desktop"); }
  // Gives back the output also after a timeout, so a failing test can print what the program said.
  // The exit code tells something just when neither timedOut nor crashed is set.
  test::ProcessResult run(int timeoutMs = 30000) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir.path());
    p.start(program(), {});
    test::ProcessResult r;
    if (!p.waitForFinished(timeoutMs)) {
      p.kill();
      // The second wait lets the killed process end before its exit status and remaining output
      // are read.
      p.waitForFinished();
      r.timedOut = true;
    }
    r.exitCode = p.exitCode();
    r.crashed = p.exitStatus() == QProcess::CrashExit;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
  }
};

TEST(CaptureRun, WritesTheScreenshotAndEndsWithZero) {
  ProgramRun r;
  r.env.insert("VN_CAPTURE", "library");
  r.env.insert("VN_CAPTURE_DIR", r.dir.filePath("shots"));
  // The picture comes out as 800 by 500, so the third part has no effect on the size.
  r.env.insert("VN_CAPTURE_SIZE", "800x500x7");
  r.env.insert("VN_CAPTURE_ACTION", "library");
  r.env.insert("VN_DATA", "mock");
  const auto result = r.run();
  ASSERT_FALSE(result.timedOut) << result.err.toStdString();
  EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
  const QString path = r.dir.filePath("shots/library.png");
  EXPECT_TRUE(result.out.contains(("CAPTURED " + path).toUtf8())) << result.out.toStdString();
  // Also proves that the file exists and can be decoded: a QImage that fails to load is null and
  // has size 0 by 0.
  EXPECT_EQ(QImage(path).size(), QSize(800, 500));
}

TEST(CaptureRun, AnUnwritableFolderStillEndsWithZero) {
  ProgramRun r;
  // A plain file where a parent folder is needed makes creating the folder fail for any user, root
  // included, which taking away permissions would not.
  QFile blocker(r.dir.filePath("blocker"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  r.env.insert("VN_CAPTURE", "x");
  r.env.insert("VN_CAPTURE_DIR", r.dir.filePath("blocker/shots"));
  r.env.insert("VN_CAPTURE_SIZE", "wide");
  const auto result = r.run();
  ASSERT_FALSE(result.timedOut);
  // A failed capture shows on the error output alone, not in the exit code.
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(result.err.contains("CAPTURE FAILED: ")) << result.err.toStdString();
}

// A virtual X server for the geometry checks; skipped where none can start.
class XServer {
 public:
  // Each early return leaves display_ empty, which running() reports as no server, so the test can
  // skip instead of failing.
  XServer() {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty()) return;
    // The server takes a free display and writes its number once it accepts
    // clients. It stays up as it is when its last client goes: by default it
    // resets then, and a program started while it resets cannot connect.
    process_.start(xvfb, {"-displayfd", "1", "-noreset", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"});
    if (!process_.waitForStarted(3000)) return;
    QDeadlineTimer deadline(10000);
    // Ends on a full line, on the server's exit or after 10 s. Waiting for the whole line matters,
    // as a partly read number would name another display.
    while (!process_.canReadLine() && process_.state() == QProcess::Running && !deadline.hasExpired()) {
      process_.waitForReadyRead(100);
    }
    // Output of "99" and a newline becomes ":99", the form DISPLAY takes.
    if (process_.canReadLine()) display_ = QStringLiteral(":") + QString::fromLatin1(process_.readLine()).trimmed();
  }
  ~XServer() {
    process_.terminate();
    process_.waitForFinished(3000);
  }
  bool running() const { return !display_.isEmpty() && process_.state() == QProcess::Running; }
  const QString& display() const { return display_; }

  // x, y, width, height of the window named "Varnolet", waiting up to 10 s.
  std::optional<QRect> windowGeometry() {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 30000) {
      QProcess p;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert("DISPLAY", display_);
      p.setProcessEnvironment(env);
      p.start("xdotool", {"search", "--onlyvisible", "--name", "^Varnolet$", "getwindowgeometry", "--shell"});
      p.waitForFinished(3000);
      const QString out = QString::fromUtf8(p.readAllStandardOutput());
      QMap<QString, int> v;
      for (const QString& line : out.split('\n')) {
        const auto kv = line.split('=');
        // The --shell output has lines such as WIDTH=1440. Other lines, and the empty output of a
        // search that found nothing, add no entry, and the search is repeated.
        if (kv.size() == 2) v[kv[0]] = kv[1].toInt();
      }
      if (v.contains("WIDTH") && v["WIDTH"] > 200) return QRect(v["X"], v["Y"], v["WIDTH"], v["HEIGHT"]);
      QThread::msleep(200);
    }
    return std::nullopt;
  }
  // Reports no result; the caller learns from the stored preferences whether the move took hold.
  void moveWindow(int x, int y) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display_);
    p.setProcessEnvironment(env);
    p.start("xdotool", {"search", "--onlyvisible", "--name", "^Varnolet$", "windowmove", QString::number(x), QString::number(y)});
    p.waitForFinished(10000);
  }

 private:
  QProcess process_;
  QString display_;
};

// True once the preference file holds a window state whose left edge is x,
// waiting up to timeoutMs.
bool waitForStoredLeft(const QString& prefsFile, int x, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < timeoutMs) {
    QFile f(prefsFile);
    if (f.open(QIODevice::ReadOnly)) {
      // With exceptions off, broken JSON gives a discarded value that is no object, so a file read
      // in the middle of a write just leads to another try.
      const auto prefs = nlohmann::json::parse(f.readAll().toStdString(), nullptr, false);
      if (prefs.is_object() && prefs.contains("desktop_window_state") && prefs["desktop_window_state"].is_string()) {
        // The window state is itself JSON text inside a string, hence the second parse.
        const auto state = nlohmann::json::parse(prefs["desktop_window_state"].get<std::string>(), nullptr, false);
        if (state.is_object() && state.value("x", -1.0) == x) return true;
      }
    }
    QThread::msleep(100);
  }
  return false;
}

TEST(RealWindow, OpensCentredThenReopensWhereItWasLeft) {
  XServer x;
  if (!x.running()) GTEST_SKIP() << "no virtual X server here";
  ProgramRun r;
  r.env.insert("QT_QPA_PLATFORM", "xcb");
  r.env.insert("DISPLAY", x.display());
  auto start = [&](QProcess& p) {
    p.setProcessEnvironment(r.env);
    p.setWorkingDirectory(r.dir.path());
    p.start(r.program(), {});
    return p.waitForStarted(5000);
  };
  {
    QProcess first;
    ASSERT_TRUE(start(first));
    const auto geometry = x.windowGeometry();
    ASSERT_TRUE(geometry) << first.readAllStandardError().toStdString();
    EXPECT_EQ(geometry->size(), QSize(1440, 900));
    // (1920 - 1440) / 2 = 240 and (1080 - 900) / 2 = 90.
    EXPECT_EQ(geometry->topLeft(), QPoint(240, 90)) << "centred in the 1920 x 1080 work area";
    // The poll notices the move and the save follows 500 ms later; wait for
    // the stored place rather than a fixed time. On a busy machine the first
    // placement can still be settling when the move lands, and puts the
    // window back: the move is made again then, as a user would drag again.
    bool saved = false;
    for (int attempt = 0; attempt < 3 && !saved; ++attempt) {
      x.moveWindow(100, 60);
      saved = waitForStoredLeft(r.dir.filePath("data/preferences.json"), 100, 10000);
    }
    ASSERT_TRUE(saved) << "the moved window was saved";
    // Killed rather than closed, so the place the second start finds must come from the save made
    // while running, not from one made on exit.
    first.kill();
    first.waitForFinished(5000);
  }
  QFile prefs(r.dir.filePath("data/preferences.json"));
  ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
  const auto stored = nlohmann::json::parse(prefs.readAll().toStdString());
  ASSERT_TRUE(stored.contains("desktop_window_state")) << stored.dump();
  QProcess second;
  ASSERT_TRUE(start(second));
  const auto again = x.windowGeometry();
  // Without a window the program may be about to end; this second lets its exit code and error
  // text be ready for the message below.
  if (!again) second.waitForFinished(1000);
  ASSERT_TRUE(again) << "exit code " << second.exitCode() << ": " << second.readAllStandardError().toStdString();
  EXPECT_EQ(again->topLeft(), QPoint(100, 60)) << stored["desktop_window_state"].get<std::string>();
  EXPECT_EQ(again->size(), QSize(1440, 900));
  second.kill();
  second.waitForFinished(5000);
}

}  // namespace
}  // namespace vn::startup

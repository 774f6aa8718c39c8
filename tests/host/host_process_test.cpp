// The real host program run from a temp install folder with the fake module:
// arguments, one instance per data folder and the hand-over, start-up
// failures, the reveal, the end of the run, and the end of the session.
#include <QDir>
#include <QLocalServer>
#include <QElapsedTimer>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

#include "host/embedding/engine_api.h"
#include "host/engine.h"
#include "host/host_timings.h"
#include "host/host_window.h"
#include "host/single_instance.h"
#include "tests/host/host_test_support.h"
#include "tests/support/wait_until.h"

namespace {

using namespace vn::test::host;
using namespace std::chrono_literals;

// The program's waits, shortened for these runs: the window's own reveal after
// 4 s instead of 20, the reveal after "placed" after 1.5 s instead of 3, the
// session-end pump 2 s instead of 4, hand-over retries every 25 ms instead of
// 250, and the exit watchdog after 1 s instead of 5. The defaults have a test
// of their own below.
constexpr char kShortTimings[] =
    "firstReveal=4000,placedReveal=1500,sessionEndPump=2000,retryDelay=25,exitWatchdog=1000";

class HostProcessTest : public ::testing::Test {
 protected:
  PrivateFolder runtime;
  QTemporaryDir scratch;
  InstallFolder install{fakeAppModule()};

  QString journal(const QString& name = "journal") const { return QDir(scratch.path()).filePath(name + ".ndjson"); }
  // A file the fake module waits for (VN_FAKE_APP_READY_WHEN, VN_FAKE_APP_QUIT_WHEN) until `release` makes it.
  QString cue(const QString& name) const { return QDir(scratch.path()).filePath(name + ".cue"); }
  static void release(const QString& cue) {
    QFile file(cue);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << cue.toStdString();
  }

  // A data folder of this test, spelled `name` below the scratch folder (the
  // host makes the folder before it takes the lock).
  QByteArray data(const QString& name) const { return QFile::encodeName(scratch.path() + QLatin1Char('/') + name); }

  EnvChanges env(const QString& journalPath, const std::optional<QByteArray>& dataDir = std::nullopt) const {
    return {{"XDG_RUNTIME_DIR", QFile::encodeName(runtime.path())},
            {"VARNOLET_DATA_DIR", dataDir},
            {"VN_FAKE_APP_JOURNAL", QFile::encodeName(journalPath)},
            {"QT_QPA_PLATFORM", "offscreen"},
            {vn::host::kTestTimingsVariable, kShortTimings}};
  }

  std::unique_ptr<Child> launch(const std::vector<QByteArray>& args, EnvChanges changes) const {
    auto child = std::make_unique<Child>(install.binary(), args, changes);
    EXPECT_TRUE(child->started());
    return child;
  }

  // A first instance that is up, has asked for its paths and keeps running.
  std::unique_ptr<Child> runningInstance(const QString& journalPath, EnvChanges changes) {
    auto child = launch({}, changes);
    EXPECT_TRUE(waitForEntry(journalPath, "ready", 10s).has_value());
    return child;
  }
};

EnvChanges with(EnvChanges base, const EnvChanges& extra) {
  for (auto it = extra.begin(); it != extra.end(); ++it) base.insert(it.key(), it.value());
  return base;
}

TEST_F(HostProcessTest, TheModuleGetsEveryArgumentInOrderAsUtf8) {
  auto host = launch({"-x", "", "/home/u/a.mp3", "bad \xff\xfe", "ü.m4b"},
                     with(env(journal()), {{"VN_FAKE_APP_QUIT_MS", "200"}}));
  EXPECT_EQ(host->wait(10s), 0);
  const auto start = entries(journal(), "start");
  ASSERT_EQ(start.size(), 1u);
  EXPECT_EQ(start[0]["args"], json({"-x", "", "/home/u/a.mp3", "", "ü.m4b"}));
  EXPECT_EQ(start[0]["dataFolder"], QDir(install.path()).filePath("data").toStdString());
}

TEST_F(HostProcessTest, ASecondLaunchHandsOverItsFilesAndExitsZero) {
  auto first = runningInstance(journal(), env(journal()));
  auto second = launch({"-x", "", "/home/u/a.mp3", "bad \xff", "b.m4b"}, env(journal("second")));
  EXPECT_EQ(second->wait(10s), 0);
  ASSERT_TRUE(waitForEntry(journal(), "openFiles", 5s).has_value());
  EXPECT_EQ(entries(journal(), "openFiles")[0]["paths"], json({"/home/u/a.mp3", "b.m4b"}));
  EXPECT_TRUE(readJournal(journal("second")).empty()) << "a second launch never starts the module";

  // A launch without files only brings the window forward.
  auto third = launch({"--flag"}, env(journal("third")));
  EXPECT_EQ(third->wait(10s), 0);
  // A launch with a file after it: hand-overs reach the module in order, so
  // once its file is there anything the third sent would be there before it.
  EXPECT_EQ(launch({"/home/u/c.mp3"}, env(journal("fourth")))->wait(10s), 0);
  ASSERT_TRUE(vn::test::waitUntil([&] { return entries(journal(), "openFiles").size() >= 2; }, 5s));
  const auto opened = entries(journal(), "openFiles");
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1]["paths"], json({"/home/u/c.mp3"}));
  EXPECT_TRUE(first->running());
}

// The module stays unready until both later launches have handed over their
// files, however long they take on a loaded machine.
TEST_F(HostProcessTest, FilesHandedOverBeforeReadyComeBackInItsAnswer) {
  const QString readyCue = cue("ready");
  auto first = launch({"/own.mp3"}, with(env(journal()), {{"VN_FAKE_APP_READY_WHEN", QFile::encodeName(readyCue)}}));
  ASSERT_TRUE(waitForEntry(journal(), "start", 10s).has_value());
  EXPECT_EQ(launch({"/x.mp3"}, env(journal("second")))->wait(10s), 0);
  EXPECT_EQ(launch({"/y.mp3", "/z.mp3"}, env(journal("third")))->wait(10s), 0);
  EXPECT_TRUE(entries(journal(), "ready").empty()) << "the handed-over files wait for ready";
  release(readyCue);
  const auto ready = waitForEntry(journal(), "ready", 30s);
  ASSERT_TRUE(ready.has_value());
  EXPECT_EQ((*ready)["paths"], json({"/x.mp3", "/y.mp3", "/z.mp3"}));
  // A later launch's files come as their own hand-over; once they are in,
  // the files that went with ready were not sent a second time before them.
  EXPECT_EQ(launch({"/later.mp3"}, env(journal("fourth")))->wait(10s), 0);
  ASSERT_TRUE(waitForEntry(journal(), "openFiles", 10s).has_value());
  const auto opened = entries(journal(), "openFiles");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0]["paths"], json({"/later.mp3"}));
}

TEST_F(HostProcessTest, EachDataFolderHasItsOwnInstance) {
  auto a = runningInstance(journal("a"), env(journal("a"), data("srv/books-a")));
  auto b = runningInstance(journal("b"), env(journal("b"), data("srv/books-b")));
  auto none = runningInstance(journal("none"), env(journal("none")));
  EXPECT_TRUE(a->running());
  EXPECT_TRUE(b->running());

  // Another spelling of one folder is that folder; another letter case is
  // another folder on this file system.
  EXPECT_EQ(launch({"/to-a.mp3"}, env(journal("a2"), data("srv/./books-a/")))->wait(10s), 0);
  ASSERT_TRUE(waitForEntry(journal("a"), "openFiles", 5s).has_value());
  EXPECT_EQ(entries(journal("a"), "openFiles")[0]["paths"], json({"/to-a.mp3"}));
  auto upper = runningInstance(journal("upper"), env(journal("upper"), data("SRV/Books-A")));
  EXPECT_TRUE(upper->running());
  EXPECT_TRUE(entries(journal("b"), "openFiles").empty());
  EXPECT_TRUE(entries(journal("none"), "openFiles").empty());
}

TEST_F(HostProcessTest, AHandOverNobodyTakesIsGivenUpAndTheLaunchFails) {
  // Both launches find their folder's lock held; each folder is its own
  // instance, so the two run side by side.
  const auto holdLock = [&](const QString& folder) {
    auto [outcome, lock] = vn::host::InstanceLock::tryAcquire(
        QDir(runtime.path()).filePath("com.varnolet.varnolet.single-instance" + vn::host::dataFolderSuffix(folder)));
    EXPECT_EQ(outcome, vn::host::InstanceLock::Outcome::acquired) << folder.toStdString();
    return std::move(lock);
  };
  const auto lostLock = holdLock(QFile::decodeName(data("lost")));
  const auto heldLock = holdLock(QFile::decodeName(data("held")));

  // For /held an endpoint takes the frame and never answers.
  QLocalServer silent;
  const QString socket = QDir(runtime.path()).filePath("VarnoletSingleInstanceMessageWindow" +
                                                       vn::host::dataFolderSuffix(QFile::decodeName(data("held"))));
  QLocalServer::removeServer(socket);
  ASSERT_TRUE(silent.listen(socket));

  QElapsedTimer clock;
  clock.start();
  auto lost = launch({"/a.mp3"}, env(journal(), data("lost")));
  auto held = launch({"/b.mp3"}, with(env(journal(), data("held")), {{vn::host::kTestTimingsVariable,
                                                                 QByteArray(kShortTimings) + ",handOverLimit=1500"}}));
  std::optional<qint64> lostEnded, heldEnded;
  ASSERT_TRUE(vn::test::waitUntil(
      [&] {
        if (!lostEnded && !lost->running()) lostEnded = clock.elapsed();
        if (!heldEnded && !held->running()) heldEnded = clock.elapsed();
        return lostEnded && heldEnded;
      },
      20s));
  // No endpoint answers for /lost: every attempt misses.
  EXPECT_EQ(lost->wait(0ms), 1);
  EXPECT_GE(*lostEnded, 40 * 25) << "every one of the 40 attempts waited its retry delay";
  // The silent one holds the launch only as long as the hand-over's limit, not 40 send time-outs.
  EXPECT_EQ(held->wait(0ms), 1);
  EXPECT_GE(*heldEnded, 1500);
  EXPECT_LT(*heldEnded, 8000) << "one send time-out is 5 s; the limit cut it short";
  EXPECT_TRUE(readJournal(journal()).empty());
}

TEST_F(HostProcessTest, AModuleThatDoesNotStartEndsTheProgramWithOne) {
  InstallFolder bare(std::nullopt);
  InstallFolder noEntry(noEntryModule());
  const struct {
    const char* name;
    QString binary;
    EnvChanges extra;
  } cases[] = {
      {"module missing", bare.binary(), {}},
      {"entry point missing", noEntry.binary(), {}},
      {"entry point fails", install.binary(), {{"VN_FAKE_APP_START", "fail"}}},
      {"no root view", install.binary(), {{"VN_FAKE_APP_START", "no-view"}}},
  };
  for (const auto& c : cases) {
    Child host(c.binary, {"/a.mp3"}, with(env(journal(c.name)), c.extra));
    EXPECT_EQ(host.wait(10s), 1) << c.name;
  }
  // A failed start holds no lock afterwards: the next launch is an instance.
  auto next = launch({}, with(env(journal()), {{"VN_FAKE_APP_QUIT_MS", "100"}}));
  EXPECT_EQ(next->wait(10s), 0);
  EXPECT_EQ(entries(journal(), "start").size(), 1u);
}

TEST_F(HostProcessTest, TheWindowAppearsAtTheFirstFrameOrThePlacedDelayAfterPlaced) {
  auto framed = launch({}, with(env(journal("frame")), {{"VN_FAKE_APP_FRAME_MS", "300"}, {"VN_FAKE_APP_PLACED_MS", "100"}}));
  auto placed = launch({}, with(env(journal("placed"), data("other")), {{"VN_FAKE_APP_PLACED_MS", "100"}}));

  const auto byFrame = waitForEntry(journal("frame"), "revealed", 10s);
  ASSERT_TRUE(byFrame.has_value());
  EXPECT_GE((*byFrame)["t"].get<int>(), 300);
  EXPECT_LT((*byFrame)["t"].get<int>(), 1600) << "before the placed delay would have revealed it";
  EXPECT_EQ((*byFrame)["title"], "Varnolet");
  EXPECT_EQ((*byFrame)["width"], 1280);
  EXPECT_EQ((*byFrame)["height"], 720);

  const auto byPlaced = waitForEntry(journal("placed"), "revealed", 10s);
  ASSERT_TRUE(byPlaced.has_value());
  EXPECT_GE((*byPlaced)["t"].get<int>(), 1600);
  EXPECT_LT((*byPlaced)["t"].get<int>(), 4000) << "before the window's own reveal";
  const auto answer = entries(journal("placed"), "placed");
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0]["answer"], "success");
  EXPECT_EQ(answer[0]["valueIsNull"], true);
}

TEST_F(HostProcessTest, WithNothingFromTheModuleTheWindowAppearsAfterItsOwnDelay) {
  // Nothing else can reveal it here, so its own delay can be shorter still.
  auto host = launch(
      {}, with(env(journal()), {{vn::host::kTestTimingsVariable, QByteArray(kShortTimings) + ",firstReveal=1000"}}));
  const auto revealed = waitForEntry(journal(), "revealed", 30s);
  ASSERT_TRUE(revealed.has_value());
  EXPECT_GE((*revealed)["t"].get<int>(), 1000);
  EXPECT_LT((*revealed)["t"].get<int>(), 4000);
}

TEST_F(HostProcessTest, DestroyingTheWindowEndsTheRunWithZero) {
  QElapsedTimer clock;
  clock.start();
  auto host = launch({}, with(env(journal()), {{"VN_FAKE_APP_FRAME_MS", "0"}, {"VN_FAKE_APP_QUIT_MS", "300"}}));
  EXPECT_EQ(host->wait(10s), 0);
  EXPECT_LT(clock.elapsed(), 4000);
}

TEST_F(HostProcessTest, ACleanEndLeavesNoSocketOrLockFileAndTheNextLaunchIsTheInstance) {
  const QDir folder(runtime.path());
  const auto ours = [&] {
    return folder.entryList({"com.varnolet.varnolet.single-instance*", "VarnoletSingleInstanceMessageWindow*"},
                            QDir::AllEntries | QDir::System | QDir::Hidden);
  };
  for (int run = 0; run < 2; ++run) {
    const QString entries = journal(QString::number(run));
    const QString quit = cue("quit-" + QString::number(run));
    auto host = runningInstance(entries, with(env(entries), {{"VN_FAKE_APP_QUIT_WHEN", QFile::encodeName(quit)}}));
    EXPECT_EQ(ours().size(), 2) << ours().join(", ").toStdString() << " while it runs: the lock and the socket";
    release(quit);
    EXPECT_EQ(host->wait(10s), 0);
    EXPECT_TRUE(ours().isEmpty()) << ours().join(", ").toStdString();
  }
}

TEST_F(HostProcessTest, AShutdownThatHangsIsEndedByTheWatchdogWithZero) {
  auto host = launch({}, with(env(journal()), {{"VN_FAKE_APP_FRAME_MS", "0"},
                                               {"VN_FAKE_APP_QUIT_MS", "200"},
                                               {"VN_FAKE_APP_HANG_TEARDOWN", "1"}}));
  ASSERT_TRUE(waitForEntry(journal(), "hanging", 10s).has_value());
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(host->wait(15s), 0);
  EXPECT_GE(clock.elapsed(), 700) << "the watchdog waits out its limit";
  EXPECT_LT(clock.elapsed(), 4000);
}

TEST_F(HostProcessTest, TerminationSendsEndSessionOnceAndWaitsForTheModuleToClose) {
  auto closing = runningInstance(journal("closing"), with(env(journal("closing")), {{"VN_FAKE_APP_END_SESSION_CLOSE_MS", "100"}}));
  auto lingering = runningInstance(journal("lingering"), env(journal("lingering"), data("other")));

  QElapsedTimer clock;
  clock.start();
  closing->signal(SIGTERM);
  lingering->signal(SIGTERM);
  // Once the module has its close, the first signal has been handled; the
  // second then comes on its own rather than merged into the first.
  ASSERT_TRUE(waitForEntry(journal("lingering"), "endSession", 5s).has_value());
  lingering->signal(SIGTERM);  // a second session end changes nothing

  EXPECT_EQ(closing->wait(10s), 0);
  EXPECT_LT(clock.elapsed(), 1500) << "the module closed well within the wait";
  EXPECT_EQ(lingering->wait(10s), 0);
  EXPECT_GE(clock.elapsed(), 1900) << "a module that does not close gets the full wait";
  EXPECT_EQ(entries(journal("closing"), "endSession").size(), 1u);
  EXPECT_EQ(entries(journal("lingering"), "endSession").size(), 1u);
}

TEST_F(HostProcessTest, WithoutADisplayTheProgramSaysSoAndFails) {
  auto host = launch({}, with(env(journal()), {{"QT_QPA_PLATFORM", std::nullopt},
                                               {"DISPLAY", std::nullopt},
                                               {"WAYLAND_DISPLAY", std::nullopt}}));
  EXPECT_EQ(host->wait(10s), 1) << "an exit code, not Qt's abort";
  EXPECT_TRUE(readJournal(journal()).empty()) << "the module never started";

  // A display that is named but cannot be opened (no server answers there).
  auto unreachable = launch({}, with(env(journal("unreachable")), {{"QT_QPA_PLATFORM", std::nullopt},
                                                                   {"DISPLAY", ":9871"},
                                                                   {"WAYLAND_DISPLAY", std::nullopt}}));
  EXPECT_EQ(unreachable->wait(10s), 1) << "an exit code, not Qt's abort (134)";
  EXPECT_TRUE(readJournal(journal("unreachable")).empty());
}

TEST_F(HostProcessTest, StartsThroughALinkedParentOfAFolderNotMadeYetAreOneInstance) {
  ASSERT_TRUE(QDir().mkpath(QFile::decodeName(data("real"))));
  ASSERT_TRUE(QFile::link(QFile::decodeName(data("real")), QFile::decodeName(data("link"))));
  auto first = runningInstance(journal(), env(journal(), data("link/library")));
  // The folder now exists; another path to it is the same data folder.
  auto second = launch({"/via-real.mp3"}, env(journal("second"), data("real/library")));
  EXPECT_EQ(second->wait(10s), 0) << "handed over to the first, not run as a second instance";
  ASSERT_TRUE(waitForEntry(journal(), "openFiles", 5s).has_value());
  EXPECT_EQ(entries(journal(), "openFiles")[0]["paths"], json({"/via-real.mp3"}));
  EXPECT_TRUE(readJournal(journal("second")).empty());
  EXPECT_TRUE(first->running());
}

TEST_F(HostProcessTest, FilesAStoppedInstanceReadsAfterTheLaunchGaveUpAreNotOpened) {
  auto first = runningInstance(journal(), env(journal()));
  first->signal(SIGSTOP);
  auto late = launch({"/late.mp3"}, with(env(journal("late")), {{vn::host::kTestTimingsVariable,
                                                                QByteArray(kShortTimings) + ",handOverLimit=800"}}));
  EXPECT_EQ(late->wait(10s), 1) << "the launch gave up and said so";
  first->signal(SIGCONT);
  // A launch that still waits is answered as ever.
  auto waiting = launch({"/now.mp3"}, env(journal("now")));
  EXPECT_EQ(waiting->wait(10s), 0);
  // One more after it: once its files are opened, every hand-over before it has been read.
  auto after = launch({"/after.mp3"}, env(journal("after")));
  EXPECT_EQ(after->wait(10s), 0);
  ASSERT_TRUE(vn::test::waitUntil([&] { return entries(journal(), "openFiles").size() >= 2; }, 5s));
  const auto opened = entries(journal(), "openFiles");
  ASSERT_EQ(opened.size(), 2u) << "the given-up hand-over is not opened once the instance goes on";
  EXPECT_EQ(opened[0]["paths"], json({"/now.mp3"}));
  EXPECT_EQ(opened[1]["paths"], json({"/after.mp3"}));
}

TEST_F(HostProcessTest, TerminationWhileTheModuleStartsStillClosesInOrder) {
  auto host = launch({}, with(env(journal()), {{"VN_FAKE_APP_START_MS", "1500"},
                                               {"VN_FAKE_APP_END_SESSION_CLOSE_MS", "100"}}));
  ASSERT_TRUE(waitForEntry(journal(), "starting", 10s).has_value());
  host->signal(SIGTERM);
  EXPECT_EQ(host->wait(15s), 0) << "not ended by the signal";
  EXPECT_EQ(entries(journal(), "endSession").size(), 1u) << "the module got its close once it had started";
}

TEST(HostTimings, TheProgramWaitsItsFixedTimesUnlessATestShortensThem) {
  const vn::host::HostTimings defaults = vn::host::hostTimingsFrom({});
  EXPECT_EQ(defaults.window.firstReveal, 20000ms);
  EXPECT_EQ(defaults.window.placedReveal, 3000ms);
  EXPECT_EQ(defaults.window.sessionEndPump, 4000ms);
  EXPECT_EQ(defaults.handOver.attempts, 40);
  EXPECT_EQ(defaults.handOver.retryDelay, 250ms);
  EXPECT_EQ(defaults.handOver.sendTimeout, 5000ms);
  EXPECT_EQ(defaults.exitWatchdog, 5000ms);

  const auto shortened = vn::host::hostTimingsFrom(kShortTimings);
  EXPECT_EQ(shortened.window.firstReveal, 4000ms);
  EXPECT_EQ(shortened.window.placedReveal, 1500ms);
  EXPECT_EQ(shortened.window.sessionEndPump, 2000ms);
  EXPECT_EQ(shortened.handOver.retryDelay, 25ms);
  EXPECT_EQ(shortened.handOver.attempts, 40) << "the number of attempts is never shortened";
  EXPECT_EQ(shortened.exitWatchdog, 1000ms);

  // What is not a name=whole-milliseconds pair leaves the default.
  const auto odd = vn::host::hostTimingsFrom(" firstReveal = 10 ,placedReveal=-5,sessionEndPump=x,attempts=1,exitWatchdog");
  EXPECT_EQ(odd.window.firstReveal, 10ms);
  EXPECT_EQ(odd.window.placedReveal, 3000ms);
  EXPECT_EQ(odd.window.sessionEndPump, 4000ms);
  EXPECT_EQ(odd.handOver.attempts, 40);
  EXPECT_EQ(odd.exitWatchdog, 5000ms);
}

TEST(StagedInstall, TheRealAppModuleStartsAndEndsWithTheSession) {
  PrivateFolder runtime;
  const EnvChanges session{{"XDG_RUNTIME_DIR", QFile::encodeName(runtime.path())}, {"QT_QPA_PLATFORM", "offscreen"}};
  Child host(hostBinary(), {}, session);
  // The instance's lock is taken before the module starts; a later launch is
  // answered only once the module has started and the loop runs.
  const QDir folder(runtime.path());
  const auto locked = [&] {
    return !folder.entryList({"com.varnolet.varnolet.single-instance*"}, QDir::AllEntries | QDir::System | QDir::Hidden)
                .isEmpty();
  };
  ASSERT_TRUE(vn::test::waitUntil(locked, 10s)) << "exit code " << host.wait(0ms).value_or(-1);
  Child later(hostBinary(), {}, session);
  EXPECT_EQ(later.wait(15s), 0) << "handed over to the running instance";
  ASSERT_TRUE(host.running()) << "exit code " << host.wait(0ms).value_or(-1);
  host.signal(SIGTERM);
  EXPECT_EQ(host.wait(10s), 0);
}

// The real module engine in this process, under a real host window.
class ModuleEngineTest : public ::testing::Test {
 protected:
  QTemporaryDir scratch;
  vn::host::ForwardedFiles files;

  void SetUp() override { qputenv("VN_FAKE_APP_JOURNAL", QFile::encodeName(QDir(scratch.path()).filePath("j.ndjson"))); }
  void TearDown() override {
    for (const char* name : {"VN_FAKE_APP_JOURNAL", "VN_FAKE_APP_START", "VN_FAKE_APP_FRAME_MS", "VN_FAKE_APP_KEEP_OPEN"}) {
      qunsetenv(name);
    }
  }

  std::unique_ptr<vn::host::HostWindow> window(const QString& module) {
    const vn::host::EngineProject project{QFileInfo(module).absolutePath(), {"-x", "/a.mp3"}};
    return std::make_unique<vn::host::HostWindow>(
        project,
        [module](const vn::host::EngineProject& p, const vn::host::EngineWindow& w) {
          // The fake module is named app.so in its own folder.
          EXPECT_EQ(p.moduleFile(), module);
          return vn::host::startModuleEngine(p, w);
        },
        files);
  }
};

TEST_F(ModuleEngineTest, StartFailuresSayWhy) {
  const struct {
    QString module;
    QByteArray start;
    QString error;
  } cases[] = {
      {"/nowhere/data/app.so", {}, "/nowhere/data/app.so"},
      {noEntryModule(), {}, "entry point vn_app_main missing"},
      {fakeAppModule(), "fail", "did not start (code 3)"},
      {fakeAppModule(), "no-view", "set no root view"},
  };
  for (const auto& c : cases) {
    qputenv("VN_FAKE_APP_START", c.start);
    auto w = window(c.module);
    EXPECT_FALSE(w->open("Varnolet", {10, 10}, {1280, 720})) << c.error.toStdString();
    EXPECT_TRUE(w->engineError().contains(c.error)) << w->engineError().toStdString();
  }
}

TEST_F(ModuleEngineTest, TheRootViewsFirstPaintRevealsAndTheModuleMayKeepTheWindowOpen) {
  qputenv("VN_FAKE_APP_FRAME_MS", "50");
  qputenv("VN_FAKE_APP_KEEP_OPEN", "1");
  auto w = window(fakeAppModule());
  ASSERT_TRUE(w->open("Varnolet", {10, 10}, {1280, 720}));
  EXPECT_FALSE(w->isRevealed());
  EXPECT_TRUE(QTest::qWaitFor([&] { return w->isRevealed(); }, 3000));

  EXPECT_FALSE(w->close()) << "the module keeps the first close";
  EXPECT_FALSE(w->isTornDown());
  w->close();
  EXPECT_TRUE(w->isTornDown()) << "and has let go of the window since";
}

}  // namespace

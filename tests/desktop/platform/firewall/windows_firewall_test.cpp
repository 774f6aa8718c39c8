// WindowsFirewall and its controller with a /bin/sh program standing in for
// PowerShell: the check's arguments and limits, joined checks, the
// generation rule, and an allow whose elevation is cancelled.
#include "desktop/platform/firewall/firewall_scripts.h"
#include "desktop/platform/firewall/windows_firewall.h"
#include "desktop/platform/firewall/windows_firewall_controller.h"
#include "shared/core/diagnostics/app_log.h"
#include "tests/desktop/platform/firewall/script_dir.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QNetworkInterface>
#include <QTest>
#include "tests/support/await_task.h"

#include <gtest/gtest.h>

namespace vn::firewall {
namespace {

using namespace std::chrono_literals;
using test::ScriptDir;

const QString kExe = R"(C:\Program Files\Varnolet\varnolet_desktop.exe)";
// One network on interface 1 with category 0, public, and its profile switched on with inbound
// action 4, which the tests expect to read as blocked. kAllowedPublic differs only in action 2.
// With a single network, a check without an address can still settle on it.
const QString kBlockedPublic =
    R"({"v":1,"net":[{"i":1,"c":0}],"fw":[{"n":"Public","e":1,"d":4,"a":1}],"rules":[]})";
const QString kAllowedPublic =
    R"({"v":1,"net":[{"i":1,"c":0}],"fw":[{"n":"Public","e":1,"d":2,"a":1}],"rules":[]})";
const QString kBlockedPrivate =
    R"({"v":1,"net":[{"i":1,"c":1}],"fw":[{"n":"Private","e":1,"d":4,"a":1}],"rules":[]})";
// Two networks: public on interface 11, private on interface 12.
const QString kTwoNetworks =
    R"({"v":1,"net":[{"i":11,"c":0},{"i":12,"c":1}],"fw":[{"n":"Private","e":1,"d":2,"a":1}]})";

// The JSON must not contain a single quote, which would end the shell string. The %s format keeps
// printf from interpreting the text.
QString printing(const QString& json) { return "printf '%s' '" + json + "'"; }

// Records the elevated launch and answers as told, optionally after a gate.
struct FakeElevation {
  std::vector<std::pair<QString, QString>> launches;
  // Left empty it stands for an elevation that did not run; a number is the exit code of the
  // elevated script.
  std::optional<quint32> answer;
  // Runs inside the launch, before its answer, so a test can look at the state in the middle of an
  // allow.
  std::function<void()> during;

  // The returned function points back to this object, so the object has to outlive the firewall
  // that holds the function.
  std::function<QCoro::Task<std::optional<quint32>>(QString, QString)> op() {
    return [this](QString file, QString parameters) -> QCoro::Task<std::optional<quint32>> {
      launches.emplace_back(file, parameters);
      if (during) during();
      // Makes the launch really suspend, so the caller gets control back while the allow is still
      // under way.
      co_await QCoro::sleepFor(20ms);
      co_return answer;
    };
  }
};

std::shared_ptr<WindowsFirewall> firewallWith(const QString& powerShell,
                                              FakeElevation* elevation = nullptr,
                                              std::chrono::milliseconds checkLimit = 3s) {
  // Starts from the real operations and swaps only the elevated launch, so the checks below start
  // real child processes.
  auto ops = WindowsFirewallOps::real();
  if (elevation) ops.shellExecuteRunAs = elevation->op();
  return std::make_shared<WindowsFirewall>(kExe, powerShell, ops, checkLimit);
}

TEST(WindowsFirewallCheck, RunsPowerShellWithTheCheckScriptAndParsesItsAnswer) {
  ScriptDir dir;
  // Each argument ends with a zero byte, which cannot occur inside one, so the script can be
  // compared whole whatever characters it holds.
  const QString ps =
      dir.write("ps", R"(printf '%s\0' "$@" > "$D/args"; )" + printing(kBlockedPublic));
  auto firewall = firewallWith(ps);
  EXPECT_EQ(vn::test::await(firewall->check(std::nullopt)),
            (FirewallStatus{FirewallVerdict::blocked, NetworkCategory::public_}));
  const QList<QByteArray> args = dir.read("args").split('\0');
  ASSERT_EQ(args.size(), 5);  // four arguments and what follows the last terminator
  EXPECT_EQ(args[0], "-NoProfile");
  EXPECT_EQ(args[1], "-NonInteractive");
  EXPECT_EQ(args[2], "-Command");
  EXPECT_EQ(QString::fromUtf8(args[3]), firewallCheckScript(kExe));
}

TEST(WindowsFirewallCheck, EveryFailureOfTheCheckIsUnknown) {
  ScriptDir dir;
  // In turn: no JSON and an error exit, a good answer spoiled by its exit code, a category outside
  // the known ones, and a clean exit without output.
  const std::vector<QString> bodies{"printf 'x'; exit 1", printing(kBlockedPublic) + "; exit 2",
                                    "printf '{\"v\":1,\"net\":[{\"i\":1,\"c\":5}]}'", "exit 0"};
  int n = 0;
  for (const QString& body : bodies) {
    auto firewall = firewallWith(dir.write(QString("ps%1").arg(n++), body));
    EXPECT_EQ(vn::test::await(firewall->check(std::nullopt)), FirewallStatus::unknown())
        << body.toStdString();
  }
  EXPECT_EQ(vn::test::await(firewallWith(dir.path("missing"))->check("127.0.0.1")),
            FirewallStatus::unknown());

  QElapsedTimer elapsed;
  elapsed.start();
  auto slow = firewallWith(dir.write("slow", "exec sleep 30"), nullptr, 300ms);
  EXPECT_EQ(vn::test::await(slow->check(std::nullopt)), FirewallStatus::unknown());
  EXPECT_LT(elapsed.elapsed(), 2000);
}

TEST(WindowsFirewallCheck, TheAddressPicksItsInterfacesNetworkWithinTheLookupLimit) {
  ScriptDir dir;
  // The pause keeps PowerShell running longer than both the quick look-up of 10 ms and the 100 ms
  // limit further down.
  const QString ps = dir.write("ps", "sleep 0.3; " + printing(kTwoNetworks));
  auto lookup = [](std::chrono::milliseconds delay) {
    return [delay](QString address) -> QCoro::Task<std::optional<int>> {
      co_await QCoro::sleepFor(delay);
      co_return address == "10.0.0.12" ? std::optional<int>{12} : std::nullopt;
    };
  };
  auto ops = WindowsFirewallOps::real();
  ops.interfaceIndexOf = lookup(10ms);
  WindowsFirewall quick(kExe, ps, ops);
  // The address leads to index 12, that network has category 1, private, and the Private profile
  // has inbound action 2, hence allowed. The sample has no rules key and is still accepted.
  EXPECT_EQ(vn::test::await(quick.check("10.0.0.12")),
            (FirewallStatus{FirewallVerdict::allowed, NetworkCategory::private_}));
  // With two networks and no address there is no telling which one is meant, so the verdict stays
  // unknown.
  EXPECT_EQ(vn::test::await(quick.check(std::nullopt)), FirewallStatus::unknown());

  // A lookup slower than its limit counts as no index, even while PowerShell
  // is still running.
  ops.interfaceIndexOf = lookup(2s);
  // The last two arguments are the limit for the whole check and the one for the look-up alone.
  WindowsFirewall slow(kExe, ps, ops, 3s, 100ms);
  QElapsedTimer elapsed;
  elapsed.start();
  EXPECT_EQ(vn::test::await(slow.check("10.0.0.12")), FirewallStatus::unknown());
  // Less than the 2 s of the look-up, so the check did not wait for it to finish.
  EXPECT_LT(elapsed.elapsed(), 1500);
}

TEST(WindowsFirewallCheck, TheLoopbackAddressFindsTheLoopbackInterface) {
  int loopback = -1;
  for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
    if (iface.flags().testFlag(QNetworkInterface::IsLoopBack)) loopback = iface.index();
  }
  ASSERT_GT(loopback, 0);
  ScriptDir dir;
  // The second network gets an index far from the loopback one and a different category, so
  // picking the wrong network would show. The Domain profile has e at 0, switched off, and so
  // allows in spite of its inbound action 4.
  const QString json = QString(R"({"v":1,"net":[{"i":%1,"c":2},{"i":%2,"c":1}],)"
                               R"("fw":[{"n":"Domain","e":0,"d":4,"a":1}]})")
                           .arg(loopback)
                           .arg(loopback + 1000);
  auto firewall = firewallWith(dir.write("ps", printing(json)));
  EXPECT_EQ(vn::test::await(firewall->check("127.0.0.1")),
            (FirewallStatus{FirewallVerdict::allowed, NetworkCategory::domain}));
}

TEST(WindowsFirewallAllow, RunsTheAllowScriptElevatedThroughPowerShell) {
  FakeElevation elevation;
  elevation.answer = 0;
  auto firewall = firewallWith("C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe",
                               &elevation);
  // The exit code of the elevated script is passed on as it is.
  EXPECT_EQ(vn::test::await(firewall->allow(NetworkCategory::private_)), 0u);
  ASSERT_EQ(elevation.launches.size(), 1u);
  EXPECT_EQ(elevation.launches[0].first,
            "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
  // Built with the same helpers whose exact text the script tests fix, so only the way they are
  // combined is checked here.
  EXPECT_EQ(elevation.launches[0].second,
            elevatedPowerShellParameters(firewallAllowScript(kExe, NetworkCategory::private_)));
}

class ControllerTest : public ::testing::Test {
 protected:
  // Each start of the program adds a line to the runs file before the body runs, so the number of
  // lines is the number of PowerShell starts, failed ones included. The controller asks for the
  // firewall through a function and reports breadcrumbs through another.
  void make(const QString& body) {
    firewall = firewallWith(dir.write("ps", R"(echo run >> "$D/runs"; )" + body), &elevation);
    controller = std::make_shared<WindowsFirewallController>(
        [this] { return firewall; }, [this](const QString& c) { crumbs.push_back(c); });
  }

  ScriptDir dir;
  // Declared before the firewall and so destroyed after it, as the firewall's launch function
  // points here.
  FakeElevation elevation;
  std::shared_ptr<WindowsFirewall> firewall;
  std::shared_ptr<WindowsFirewallController> controller;
  std::vector<QString> crumbs;
};

TEST_F(ControllerTest, QuickChecksJoinOneRunAndShareItsStatus) {
  // The pause keeps the first run going while the second check comes in.
  make("sleep 0.2; " + printing(kBlockedPublic));
  auto first = controller->check("127.0.0.1");
  // Begun before the first one is awaited; awaiting them one after the other would give two runs.
  auto second = controller->check(std::nullopt);
  vn::test::await(std::move(first));
  vn::test::await(std::move(second));
  EXPECT_EQ(dir.lines("runs"), 1);
  EXPECT_EQ(controller->state(),
            (FirewallState{{FirewallVerdict::blocked, NetworkCategory::public_}, false}));
  ASSERT_FALSE(crumbs.empty());
  // The number of breadcrumbs is left open, but none may report anything other than the shared
  // status.
  for (const QString& crumb : crumbs) EXPECT_EQ(crumb, "firewall: blocked public");

  vn::test::await(controller->check(std::nullopt));  // the earlier one has ended: a new run
  EXPECT_EQ(dir.lines("runs"), 2);
}

TEST_F(ControllerTest, ACancelledElevationRunsAForcedCheckAndEndsBusy) {
  make(printing(kBlockedPrivate));
  // Gives the controller the blocked verdict and the category that allow needs; without it nothing
  // would be launched.
  vn::test::await(controller->check(std::nullopt));
  std::vector<bool> busyDuring;
  elevation.during = [&] { busyDuring.push_back(controller->state().busy); };
  // Drops the breadcrumb of the check above, so the list below holds those of the allow alone.
  crumbs.clear();

  auto allowing = controller->allow(std::nullopt);
  vn::test::await(controller->allow(std::nullopt));  // busy: does nothing
  vn::test::await(std::move(allowing));
  EXPECT_EQ(busyDuring, std::vector<bool>{true});
  ASSERT_EQ(elevation.launches.size(), 1u);
  EXPECT_EQ(elevation.launches[0].second,
            elevatedPowerShellParameters(firewallAllowScript(kExe, NetworkCategory::private_)));
  // The fake gives no exit code, which is reported as not run, and the check that follows adds its
  // own breadcrumb.
  EXPECT_EQ(crumbs, (std::vector<QString>{"firewall: allow not run", "firewall: blocked private"}));
  // One run for the check at the start and one for the check forced after the cancelled launch.
  EXPECT_EQ(dir.lines("runs"), 2);
  EXPECT_EQ(controller->state(),
            (FirewallState{{FirewallVerdict::blocked, NetworkCategory::private_}, false}));
}

TEST_F(ControllerTest, AllowNeedsABlockedVerdictWithACategory) {
  make(printing(kAllowedPublic));
  vn::test::await(controller->allow(std::nullopt));  // still unknown
  vn::test::await(controller->check(std::nullopt));
  vn::test::await(controller->allow(std::nullopt));  // allowed already
  EXPECT_TRUE(elevation.launches.empty());
  // Only the explicit check ran: a refused allow neither launches anything nor starts a check of
  // its own.
  EXPECT_EQ(dir.lines("runs"), 1);
}

TEST_F(ControllerTest, ALateAnswerOfAnOlderCheckNoLongerChangesTheState) {
  // The program finds out which run it is by counting the lines of the runs file, its own
  // included. Run 1 answers blocked at once, run 2 blocked after 0.6 s, and later runs answer
  // allowed.
  make(R"(n=$(wc -l < "$D/runs"); case $n in 1) out=')" + kBlockedPublic +
       R"(';; 2) sleep 0.6; out=')" + kBlockedPublic + R"(';; *) out=')" + kAllowedPublic +
       R"(';; esac; printf '%s' "$out")");
  vn::test::await(controller->check(std::nullopt));  // run 1: blocked
  elevation.answer = 0;
  auto older = controller->check(std::nullopt);     // run 2: slow
  // Waits until the slow run has logged its start. If the forced check came first it would count
  // as run 2 and get the answer meant for the older one.
  ASSERT_TRUE(QTest::qWaitFor([this] { return dir.lines("runs") == 2; }, 3000));
  crumbs.clear();
  // The state is still blocked public from run 1, so the allow goes ahead. Its check starts a run
  // of its own and does not join the older one.
  vn::test::await(controller->allow(std::nullopt));  // forced run 3: allowed
  EXPECT_EQ(controller->state(),
            (FirewallState{{FirewallVerdict::allowed, NetworkCategory::public_}, false}));
  vn::test::await(std::move(older));
  // Run 2 ends last with blocked, yet the newer answer stays and no breadcrumb is left for the old
  // one.
  EXPECT_EQ(controller->state().status.verdict, FirewallVerdict::allowed);
  EXPECT_EQ(crumbs, (std::vector<QString>{"firewall: allow 0", "firewall: allowed public"}));
}

TEST_F(ControllerTest, NothingHappensWithoutAServiceOrAfterTheControllerIsGone) {
  // A null service is a valid case: both calls end normally, and the state keeps its default.
  WindowsFirewallController none([] { return std::shared_ptr<WindowsFirewall>{}; },
                                 [this](const QString& c) { crumbs.push_back(c); });
  vn::test::await(none.check("127.0.0.1"));
  vn::test::await(none.allow("127.0.0.1"));
  EXPECT_EQ(none.state(), FirewallState{});

  make("sleep 0.2; " + printing(kBlockedPublic));
  auto pending = controller->check(std::nullopt);
  // The check is still waiting for its program. It has to finish without the controller, leaving
  // no breadcrumb, and the task can still be awaited.
  controller.reset();
  vn::test::await(std::move(pending));
  EXPECT_TRUE(crumbs.empty());
}

TEST_F(ControllerTest, TheDefaultBreadcrumbsGoToTheApplicationLog) {
  make(printing(kBlockedPublic));
  // Made without a breadcrumb function, so the default one is used and the text can be read back
  // from the log.
  WindowsFirewallController logged([this] { return firewall; });
  vn::test::await(logged.check(std::nullopt));
  EXPECT_EQ(diagnostics::AppLog::breadcrumbs().last(), "firewall: blocked public");
}

TEST(FirewallProviders, WithoutPowerShellTheStateStaysUnknown) {
  // realWindowsFirewall gives null on this platform, so the override puts the provider in the
  // state of a machine without PowerShell.
  services::Registry registry({windowsFirewallProvider.overrideWith([](services::Ref&) { return realWindowsFirewall(); })});
  EXPECT_EQ(registry.read(windowsFirewallProvider), nullptr);
  auto controller = registry.notifier(windowsFirewallStateProvider);
  vn::test::await(controller->check("127.0.0.1"));
  vn::test::await(controller->allow("127.0.0.1"));
  EXPECT_EQ(registry.read(windowsFirewallStateProvider), FirewallState{});
}

}  // namespace
}  // namespace vn::firewall

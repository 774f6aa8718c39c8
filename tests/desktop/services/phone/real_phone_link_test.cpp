// The real phone link's parts: the LAN server on the phone ports with its
// remembered port (and none without a preference store), the firewall check
// when the offered addresses change, the announcement after an allow, the
// advertiser's three outcomes, and the link the real overrides build.
#include "desktop/data/phone/link/desktop_identity.h"
#include "desktop/data/phone/link/lan_phone_link.h"
#include "desktop/data/phone/link/phone_link_names.h"
#include "desktop/data/phone/link/phone_link_provider.h"
#include "desktop/platform/dnssd/dnssd_registration.h"
#include "desktop/platform/firewall/windows_firewall.h"
#include "desktop/platform/firewall/windows_firewall_controller.h"
#include "desktop/services/phone/phone_overrides.h"
#include "desktop/services/phone/real_phone_link.h"
#include "shared/core/prefs/preference_store.h"
#include "shared/core/prefs/shared_prefs_provider.h"
#include "tests/support/await_task.h"
#include "tests/support/data_folder/app_log_lines.h"
#include "tests/support/data_folder/scoped_app_log.h"
#include "tests/support/wait_until.h"

#include <QSslKey>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

namespace vn::phone {
namespace {

using namespace std::chrono_literals;
using firewall::FirewallState;
using firewall::FirewallVerdict;

// Generated on first use and kept for the rest of the run, so both server starts present the same
// identity.
const phonelink::DesktopIdentity& identity() {
  static const phonelink::DesktopIdentity made = phonelink::generateDesktopIdentity("0f9e0c3a-5d7b-4c1e-9a63-2b8f6d4e1a70");
  return made;
}

// Limits the server to the loopback address, so the test does not depend on the machine's network.
phonelink::LanServerOptions loopbackOnly() {
  phonelink::LanServerOptions options;
  options.targets = {QHostAddress(QHostAddress::LocalHost)};
  return options;
}

TEST(RealLanServer, RemembersItsPortAndGoesWithoutMemoryWhenNoStoreIsReadable) {
  auto prefs = prefs::PreferenceStore::inMemory();
  services::Registry registry({prefs::sharedPrefsProvider.overrideWithValue(prefs)});
  auto answer = [](phonelink::ApiRequest) -> QCoro::Task<phonelink::ApiResponse> { co_return phonelink::ApiResponse{}; };
  std::unique_ptr<phonelink::LanServer> server = realLanServer(registry, answer, loopbackOnly());
  // The test accepts the whole range 53917 to 53927, eleven ports, because another program may
  // already hold the first ones.
  const int port = test::await(server->start(identity().securityContext()));
  EXPECT_GE(port, 53917);
  EXPECT_LE(port, 53927);
  // Polled, since the port may be stored a moment after start has returned.
  ASSERT_TRUE(test::waitUntil([&] { return prefs->getInt(phonelink::kLanLastPortKey) == port; }));
  test::await(server->stop());

  // Reading the preference store before the runtime put one in place throws.
  services::Registry bare;
  EXPECT_THROW(bare.read(prefs::sharedPrefsProvider), std::exception);
  // The same unreadable store must not stop the server: neither building nor starting it may
  // throw, and it still gets a port in the range.
  std::unique_ptr<phonelink::LanServer> forgetful = realLanServer(bare, answer, loopbackOnly());
  const int again = test::await(forgetful->start(identity().securityContext()));
  EXPECT_GE(again, 53917);
  EXPECT_LE(again, 53927);
  test::await(forgetful->stop());
}

// The firewall state set by hand, as the Windows-only check would set it.
class HandSetFirewall : public firewall::WindowsFirewallController {
 public:
  HandSetFirewall() : WindowsFirewallController([] { return nullptr; }, [](const QString&) {}) {}
  void put(FirewallState state) { setState(std::move(state)); }
};

TEST(AnnounceAfterFirewallAllow, OnlyAnAllowThatEndsAllowedAnnounces) {
  struct Case {
    const char* what;
    bool busyBefore;
    bool busyAfter;
    FirewallVerdict after;
    int announces;
  };
  // An announcement needs both a change from busy to not busy and the verdict allowed. The first
  // and fourth rows end in the same state and differ only in `busyBefore`, which is what tells an
  // allow from a plain check.
  const Case cases[] = {
      {"an allow that ends allowed", true, false, FirewallVerdict::allowed, 1},
      {"an allow that ends blocked", true, false, FirewallVerdict::blocked, 0},
      {"an allow that ends unknown", true, false, FirewallVerdict::unknown, 0},
      {"a plain check that turns allowed", false, false, FirewallVerdict::allowed, 0},
      {"an allow still running", true, true, FirewallVerdict::allowed, 0},
  };
  for (const Case& c : cases) {
    auto firewall = std::make_shared<HandSetFirewall>();
    // The provider hands out the very controller the test holds, so each put reaches whoever
    // follows the state through the registry.
    services::Registry registry({firewall::windowsFirewallStateProvider.overrideWith([firewall](services::Ref&) {
      return std::static_pointer_cast<firewall::WindowsFirewallController>(firewall);
    })});
    // Set before the following starts, so it is the state that the later one is compared with.
    firewall->put({firewall::FirewallStatus{FirewallVerdict::blocked, firewall::NetworkCategory::public_}, c.busyBefore});
    int announced = 0;
    // The returned handle keeps the following alive and has to be held for as long as
    // announcements are wanted.
    std::shared_ptr<void> following = announceAfterFirewallAllow(registry, [&] { ++announced; });
    firewall->put({firewall::FirewallStatus{c.after, firewall::NetworkCategory::public_}, c.busyAfter});
    // The condition is never true, so this waits out the full 20 ms and gives a late or unwanted
    // announcement time to be counted.
    test::waitUntil([] { return false; }, 20ms);
    EXPECT_EQ(announced, c.announces) << c.what;
    // After the release a complete allow is played again, from blocked and busy to allowed and
    // idle. It would add one to the count if anything were still listening, so the first case must
    // stay at 1 and the others at 0.
    following.reset();
    firewall->put({firewall::FirewallStatus{FirewallVerdict::blocked, std::nullopt}, true});
    firewall->put({firewall::FirewallStatus{FirewallVerdict::allowed, std::nullopt}, false});
    test::waitUntil([] { return false; }, 20ms);
    EXPECT_EQ(announced, c.announces) << c.what << ": nothing once the answer is released";
  }
}

TEST(FirewallCheckOnHostsChanged, ChecksTheFirstHostOrNoneAndNothingOnceTheLinkWent) {
  // The fake operations below capture both of these by reference, so they are declared first and
  // outlive the service.
  QStringList lookedUp;
  int checks = 0;
  firewall::WindowsFirewallOps ops;
  // Counts the check and answers with no output, so no command is run on the machine.
  ops.runForOutput = [&](QString, QStringList, std::chrono::milliseconds) -> QCoro::Task<std::optional<QString>> {
    ++checks;
    co_return std::nullopt;
  };
  // Records which address was asked about. It finds no interface, and the check must still go on
  // to its command.
  ops.interfaceIndexOf = [&](QString address) -> QCoro::Task<std::optional<int>> {
    lookedUp << address;
    co_return std::nullopt;
  };
  auto service = std::make_shared<firewall::WindowsFirewall>("varnolet_desktop", "powershell", ops);
  services::Registry registry({firewall::windowsFirewallProvider.overrideWithValue(service)});
  auto alive = std::make_shared<bool>(true);
  const auto changed = firewallCheckOnHostsChanged(registry, alive);
  changed({"192.168.1.5", "10.0.0.2"});
  ASSERT_TRUE(test::waitUntil([&] { return checks == 1; }));
  EXPECT_EQ(lookedUp, QStringList{"192.168.1.5"});
  changed({});
  ASSERT_TRUE(test::waitUntil([&] { return checks == 2; }));
  EXPECT_EQ(lookedUp.size(), 1) << "an empty list checks with no host";
  *alive = false;
  // That nothing happens cannot be polled for, so the test waits a fixed 30 ms and then expects
  // the count to be 2 still.
  changed({"192.168.1.6"});
  test::waitUntil([] { return false; }, 30ms);
  EXPECT_EQ(checks, 2);
}

// A registration whose start fails as the test says, or reports a failure
// once running.
class ScriptedRegistration : public dnssd::DnsSdRegistration {
 public:
  explicit ScriptedRegistration(std::optional<dnssd::DnsSdError> startError) : startError_(std::move(startError)) {}
  QCoro::Task<void> start() override {
    // Thrown inside a coroutine, so the error reaches whoever awaits the task and not the plain
    // call of start.
    if (startError_) throw *startError_;
    co_return;
  }
  void stop() override {}
  // Plays a failure that arrives after a successful start, when no caller is awaiting anything and
  // the signal is the only way to report it.
  void fail(const dnssd::DnsSdError& error) { emit failed(error); }

 private:
  std::optional<dnssd::DnsSdError> startError_;
};

class AdvertiserTest : public ::testing::Test {
 protected:
  // Each test logs into its own folder. TearDown closes the log before the members, and with them
  // the folder, are destroyed.
  void SetUp() override { log_.emplace(dir_.path()); }
  void TearDown() override { log_.reset(); }
  QTemporaryDir dir_;
  std::optional<test::ScopedAppLog> log_;
};

TEST_F(AdvertiserTest, StartedAllowsAFailureIsLoggedAndAPolicyRefusalDenies) {
  services::Registry registry;
  auto alive = std::make_shared<bool>(true);
  auto state = [&] { return registry.read(phonelink::localNetworkStateProvider); };
  // Only watches the latest registration, which belongs to the advertiser. It may be used only
  // while the advertiser keeps that registration, and each new advertise points it at the next
  // one.
  ScriptedRegistration* running = nullptr;
  std::optional<dnssd::DnsSdError> nextStart;
  std::shared_ptr<phonelink::DnsSdAdvertiser> advertiser =
      realDnsSdAdvertiser(registry, alive, [&](QString, QString, int, QMap<QString, QString>) {
        // The error is copied when the registration is made, so changing `nextStart` affects the
        // next advertise and not the registration already running.
        auto r = std::make_unique<ScriptedRegistration>(nextStart);
        running = r.get();
        return r;
      });
  EXPECT_EQ(state(), phonelink::LocalNetworkState::unknown);
  test::await(advertiser->advertise("Desk", 53917, {}));
  EXPECT_EQ(state(), phonelink::LocalNetworkState::allowed);
  // The message has a path in it, while the log may show only the error's code, as checked further
  // down.
  running->fail(dnssd::DnsSdError("DnsSdError.collision", "the name /home/ann is taken"));
  nextStart = dnssd::DnsSdError("DnsSdError.policy", "PolicyDenied (-65570)");
  // A policy refusal does not reach the caller as an exception: the await returns normally and the
  // refusal shows up as the denied state and a breadcrumb.
  test::await(advertiser->advertise("Desk", 53917, {}));
  EXPECT_EQ(state(), phonelink::LocalNetworkState::denied);
  EXPECT_TRUE(diagnostics::AppLog::breadcrumbs().contains("bonjour: local network denied"));
  diagnostics::AppLog::waitForWrites();
  const QByteArray log = test::appLogText(dir_.path());
  EXPECT_EQ(log.count("PhoneLinkFailure(DnsSdError.collision)"), 1);
  EXPECT_FALSE(log.contains("/home/ann"));
  EXPECT_FALSE(log.contains("PolicyDenied")) << "a policy refusal is no failure";

  // Once the link's cell is gone nothing changes.
  *alive = false;
  // This start would succeed and turn the state to allowed if the link were still there, so a
  // state that stays denied shows that the outcome was dropped.
  nextStart.reset();
  test::await(advertiser->advertise("Desk", 53917, {}));
  EXPECT_EQ(state(), phonelink::LocalNetworkState::denied);
  // `running` is now the registration made after the link went, and its failure must leave no
  // trace in the log.
  running->fail(dnssd::DnsSdError("DnsSdError.disconnected", "gone"));
  diagnostics::AppLog::waitForWrites();
  EXPECT_FALSE(test::appLogText(dir_.path()).contains("disconnected"));
}

// Without a daemon (as in CI) advertising fails: the failure is logged
// under "phone.bonjour" and pairing goes on.
TEST_F(AdvertiserTest, TheRealLinkServesWithoutADaemon) {
  // Points the system bus at a socket that does not exist, so advertising fails even on a machine
  // where a daemon runs. It is set before the real link is built and stays until the link is shut
  // down.
  qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/vn-no-bus");
  auto prefs = prefs::PreferenceStore::inMemory();
  // The real link with the test's preferences; the secure storage falls back
  // to memory where no Secret Service answers.
  services::Registry real([&] {
    std::vector<services::Override> overrides = realOverrides({});
    // Added after the real overrides so that the link remembers its port in the test's store,
    // which is read back below.
    overrides.push_back(prefs::sharedPrefsProvider.overrideWithValue(prefs));
    return overrides;
  }());
  auto link = std::dynamic_pointer_cast<phonelink::LanPhoneLink>(real.read(phonelink::phoneLinkProvider));
  ASSERT_TRUE(link);
  // Opening the pairing view is what starts the server. The port may be dereferenced only once the
  // link is known to be listening.
  test::await(link->openPairingView());
  ASSERT_TRUE(link->listening());
  const int port = *link->current().port;
  EXPECT_GE(port, 53917);
  EXPECT_LE(port, 53927);
  EXPECT_EQ(prefs->getInt(phonelink::kLanLastPortKey), port);
  // On a machine without a usable address there is no advertisement and so no log entry to wait
  // for.
  if (link->current().host) {
    // An address to advertise on: the refused advertisement is logged.
    ASSERT_TRUE(test::waitUntil([&] {
      diagnostics::AppLog::waitForWrites();
      return test::appLogText(dir_.path()).contains("phone.bonjour");
    }));
  }
  auto alive = std::make_shared<bool>(true);
  // Asked directly, the advertiser passes the error on to its caller. The link made the same kind
  // of attempt above and went on listening, so the failure is absorbed there and not in the
  // advertiser.
  EXPECT_THROW(test::await(realDnsSdAdvertiser(real, alive)->advertise("Desk", port, {})), dnssd::DnsSdError);
  link->closePairingView();
  test::await(link->shutdown());
  qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}

}  // namespace
}  // namespace vn::phone

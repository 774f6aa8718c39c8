// The Linux firewall readers, and the service over stand-in firewall-cmd,
// ufw and nft programs put on PATH: which one answers, with which
// arguments, and the verdict for the phone ports.
#include "desktop/platform/firewall/linux_firewall.h"
#include "tests/desktop/platform/firewall/script_dir.h"

#include <QStandardPaths>

#include "tests/support/await_task.h"

#include <gtest/gtest.h>

namespace vn::firewall {
namespace {

using test::ScriptDir;

// The placeholder takes the incoming default. The rule lines are added after the table heading,
// once the placeholder has been filled.
const QString kUfwHead = QStringLiteral(
    "Status: active\nLogging: on (low)\nDefault: %1 (incoming), allow (outgoing), disabled (routed)\n"
    "New profiles: skip\n\nTo                         Action      From\n--                         ------      ----\n");

QString ufw(const QString& incoming, const QString& rules) { return kUfwHead.arg(incoming) + rules; }

TEST(LinuxFirewallReaders, FirewalldPortsMustCoverEveryPhonePortOverTcp) {
  // Coverage may be pieced together: 53917-53920 and 53921-53927 meet without a gap and count as
  // open, while a single port, or the full range over UDP, does not.
  struct Case {
    const char* ports;
    bool open;
  } cases[] = {
      {"22/tcp 53917-53927/tcp", true},
      {"53917-53920/tcp 53921-53927/tcp\n", true},
      {"53917/tcp", false},
      {"53917-53927/udp", false},
      {"", false},
      {"8080/tcp 1-60000/tcp", true},
  };
  for (const Case& c : cases) EXPECT_EQ(firewalldPortsOpen(c.ports), c.open) << c.ports;
}

TEST(LinuxFirewallReaders, UfwTakesTheFirstRuleThatNamesAPortThenItsIncomingDefault) {
  // The result has three values. None means that ufw gives no answer, because it is inactive or
  // its output is no status, and the service then asks the next firewall; false is a real verdict
  // that ends the search.
  struct Case {
    const char* what;
    QString status;
    PortsOpen open;
  } cases[] = {
      {"inactive", "Status: inactive\n", std::nullopt},
      {"not a status", "ERROR: You need to be root to run this script\n", std::nullopt},
      {"deny, range allowed", ufw("deny", "22/tcp                     ALLOW IN    Anywhere\n"
                                          "53917:53927/tcp            ALLOW IN    Anywhere\n"
                                          "53917:53927/tcp (v6)       ALLOW IN    Anywhere (v6)\n"),
       true},
      {"deny, one port only", ufw("deny", "53917/tcp                  ALLOW IN    Anywhere\n"), false},
      {"deny, udp only", ufw("deny", "53917:53927/udp            ALLOW IN    Anywhere\n"), false},
      {"deny, list with proto any", ufw("deny", "53917,53918:53927          ALLOW IN    Anywhere\n"), true},
      {"allow by default", ufw("allow", ""), true},
      {"allow, a deny first", ufw("allow", "53920/tcp                  DENY IN     Anywhere\n"), false},
      {"a deny before the allow", ufw("deny", "53917:53927/tcp            REJECT IN   Anywhere\n"
                                              "53917:53927/tcp            ALLOW IN    Anywhere\n"),
       false},
      {"everything from the LAN", ufw("deny", "Anywhere                   ALLOW IN    192.168.1.0/24\n"), true},
      {"an application profile", ufw("deny", "OpenSSH                    ALLOW IN    Anywhere\n"), false},
      {"outgoing only", ufw("deny", "53917:53927/tcp            ALLOW OUT   Anywhere\n"), false},
  };
  // One closed port is enough for false: with an allowing default, a deny on 53920 alone closes
  // the set. An application profile such as OpenSSH names no port, so the incoming default
  // decides.
  for (const Case& c : cases) EXPECT_EQ(ufwPortsOpen(c.status), c.open) << c.what;
}

// The output chain has a dropping policy in every rule set built here, so the accepting cases also
// show that chains on other hooks do not count. The rules go straight behind the last chain and
// must bring their own commas.
QString ruleset(const QString& policy, const QString& rules) {
  return R"({"nftables":[{"metainfo":{"version":"1.0.6","json_schema_version":1}},)"
         R"({"table":{"family":"inet","name":"filter","handle":1}},)"
         R"({"chain":{"family":"inet","table":"filter","name":"input","handle":1,"type":"filter","hook":"input","prio":0,"policy":")" +
         policy + R"("}},)"
                  R"({"chain":{"family":"inet","table":"filter","name":"output","handle":2,"type":"filter","hook":"output","prio":0,"policy":"drop"}})" +
         rules + "]}";
}

// Starts with a comma so that rules can be joined by plain concatenation and an empty rules text
// still leaves valid JSON.
QString rule(const QString& expr) {
  return R"(,{"rule":{"family":"inet","table":"filter","chain":"input","handle":3,"expr":[)" + expr + "]}}";
}

// The placeholder takes a bare port, a range object or a set object, the three forms the cases
// below use.
const QString kDport = R"({"match":{"op":"==","left":{"payload":{"protocol":"tcp","field":"dport"}},"right":%1}})";

TEST(LinuxFirewallReaders, NftablesLetsThePortsInWhenEveryInputChainDoes) {
  // Without an input chain nothing filters, hence true. Matches on connection state or on the
  // loopback interface accept only part of the traffic, so a dropping policy still closes the
  // ports. In the last case 53900-54000 covers all the phone ports before the reject is reached,
  // so the reject no longer matters.
  struct Case {
    const char* what;
    QString json;
    PortsOpen open;
  } cases[] = {
      {"not a rule set", "nft: Operation not permitted", std::nullopt},
      {"no chains", R"({"nftables":[{"metainfo":{"version":"1.0.6"}}]})", true},
      {"accepting policy", ruleset("accept", ""), true},
      {"dropping policy", ruleset("drop", ""), false},
      {"range accepted", ruleset("drop", rule(kDport.arg(R"({"range":[53917,53927]})") + R"(,{"accept":null})")), true},
      {"set of ports and ranges",
       ruleset("drop", rule(kDport.arg(R"({"set":[22,{"range":[53917,53922]},{"range":[53923,53927]}]})") +
                            R"(,{"counter":{"packets":0,"bytes":0}},{"accept":null})")),
       true},
      {"one port only", ruleset("drop", rule(kDport.arg("53917") + R"(,{"accept":null})")), false},
      {"established only",
       ruleset("drop", rule(R"({"match":{"op":"in","left":{"ct":{"key":"state"}},"right":["established","related"]}},{"accept":null})")),
       false},
      {"loopback only",
       ruleset("drop", rule(R"({"match":{"op":"==","left":{"meta":{"key":"iifname"}},"right":"lo"}},{"accept":null})")),
       false},
      {"a reject at the end of an accepting chain",
       ruleset("accept", rule(R"({"match":{"op":"==","left":{"meta":{"key":"l4proto"}},"right":"tcp"}},{"reject":null})")),
       false},
      {"allowed before the reject",
       ruleset("accept", rule(kDport.arg(R"({"range":[53900,54000]})") + R"(,{"accept":null})") +
                             rule(R"({"reject":null})")),
       true},
  };
  for (const Case& c : cases) EXPECT_EQ(nftPortsOpen(c.json), c.open) << c.what;
}

// Stand-ins on PATH that log their arguments, one line a call.
class LinuxFirewallService : public ::testing::Test {
 protected:
  void SetUp() override {
    oldPath_ = qgetenv("PATH");
    qputenv("PATH", dir.path(QString()).toUtf8());
  }
  // The environment belongs to the whole test process, so later tests need the old value back.
  void TearDown() override { qputenv("PATH", oldPath_); }

  void program(const QString& name, const QString& body) {
    dir.write(name, "echo \"" + name + " $*\" >> \"$D/calls\"\n" + body);
  }
  FirewallStatus check(std::optional<QString> address = std::nullopt) {
    LinuxFirewallOps ops = LinuxFirewallOps::real();
    // Only what the test put on PATH, not the system folders.
    ops.findProgram = [](const QString& name) { return QStandardPaths::findExecutable(name); };
    // One address belongs to an interface and any other gives an empty name, which lets a test
    // choose between the zone of an interface and the default zone.
    ops.interfaceNameOf = [](const QString& a) { return a == "192.168.7.2" ? QStringLiteral("wlp2s0") : QString(); };
    // A new service for each check, so nothing is carried over from one check to the next within a
    // test.
    LinuxFirewall service(ops);
    return vn::test::await(service.check(std::move(address)));
  }
  // Before the first call there is no log; read then gives an empty array and the result is an
  // empty list.
  QStringList calls() const { return QString::fromUtf8(dir.read("calls")).split('\n', Qt::SkipEmptyParts); }

  ScriptDir dir;

 private:
  QByteArray oldPath_;
};

// These verdicts carry no network category, unlike those of the Windows service.
const FirewallStatus kAllowed{FirewallVerdict::allowed, std::nullopt};
const FirewallStatus kBlocked{FirewallVerdict::blocked, std::nullopt};

// A firewall-cmd that answers as firewalld does to a user: the state, the
// zones and the ports of zone "home" and "public".
const QString kFirewalld = R"(case "$1" in
  --state) echo running ;;
  --get-default-zone) echo public ;;
  --get-zone-of-interface=wlp2s0) echo home ;;
  --zone=home) echo "53917-53927/tcp" ;;
  --zone=public) echo "22/tcp" ;;
  *) exit 2 ;;
esac)";

TEST_F(LinuxFirewallService, FirewalldReadsTheZoneOfThePhoneInterfaceElseTheDefaultOne) {
  program("firewall-cmd", kFirewalld);
  EXPECT_EQ(check(), kBlocked) << "the default zone lets 22 in only";
  EXPECT_EQ(calls(), (QStringList{"firewall-cmd --state", "firewall-cmd --get-default-zone",
                                  "firewall-cmd --zone=public --list-ports"}));
  // The log only grows, so it is removed to let the second list start from nothing.
  QFile::remove(dir.path("calls"));
  EXPECT_EQ(check(QStringLiteral("192.168.7.2")), kAllowed) << "the phone interface is in zone home";
  EXPECT_EQ(calls(), (QStringList{"firewall-cmd --state", "firewall-cmd --get-zone-of-interface=wlp2s0",
                                  "firewall-cmd --zone=home --list-ports"}));
}

TEST_F(LinuxFirewallService, AFirewallThatDoesNotRunOrCannotBeReadPassesToTheNextAndNoneGivesUnknown) {
  // All three fail, each in its own way: a non-zero exit with text on the output, and two with the
  // text on the error channel. The log then shows the order in which they are asked.
  program("firewall-cmd", "echo 'not running'; exit 252");
  program("ufw", "echo 'ERROR: You need to be root to run this script' >&2; exit 1");
  program("nft", "echo 'Operation not permitted' >&2; exit 1");
  EXPECT_EQ(check(), FirewallStatus::unknown());
  EXPECT_EQ(calls(), (QStringList{"firewall-cmd --state", "ufw status verbose", "nft -j list ruleset"}));

  program("ufw", "echo 'Status: inactive'");
  // The rule set holds double quotes but no single ones, so it fits between single quotes in the
  // shell, and the %s format prints it unchanged.
  program("nft", "printf '%s' '" + ruleset("drop", "") + "'");
  EXPECT_EQ(check(), kBlocked) << "ufw is off and nftables drops";

  program("ufw", "printf '%s' '" + ufw("deny", "53917:53927/tcp            ALLOW IN    Anywhere\n") + "'");
  // The check before this one did ask nft, so without a fresh log the last expectation would find
  // that old call.
  QFile::remove(dir.path("calls"));
  EXPECT_EQ(check(), kAllowed) << "a readable ufw answers before nftables";
  EXPECT_FALSE(calls().contains("nft -j list ruleset"));
}

TEST_F(LinuxFirewallService, NoFirewallProgramAtAllIsUnknownAndNothingIsAllowedFromHere) {
  EXPECT_EQ(check(), FirewallStatus::unknown());
  // Made with its default operations; allow gives none here, so a caller gets no exit code to read
  // as success.
  LinuxFirewall service;
  EXPECT_EQ(vn::test::await(service.allow(NetworkCategory::private_)), std::nullopt);
}

}  // namespace
}  // namespace vn::firewall

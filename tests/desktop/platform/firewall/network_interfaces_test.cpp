// Interface look-ups on this machine's loopback interface, and the parsing
// of the PowerShell listing of connected networks.
#include "desktop/platform/firewall/network_interfaces.h"
#include "tests/desktop/platform/firewall/script_dir.h"

#include <QNetworkInterface>
#include "tests/support/await_task.h"

#include <gtest/gtest.h>

namespace vn::firewall {
namespace {

using test::ScriptDir;

// Gives -1 when the machine has no loopback interface, so a test that needs the index first checks
// that it is above zero.
int loopbackIndex() {
  for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
    if (iface.flags().testFlag(QNetworkInterface::IsLoopBack)) return iface.index();
  }
  return -1;
}

TEST(NetworkInterfaces, FindsTheInterfaceThatHoldsAnAddress) {
  const int loopback = loopbackIndex();
  ASSERT_GT(loopback, 0);
  EXPECT_EQ(vn::test::await(interfaceIndexOf("127.0.0.1")), loopback);
  EXPECT_EQ(vn::test::await(interfaceIndexOf("192.0.2.77")), std::nullopt);  // documentation range
  EXPECT_EQ(vn::test::await(interfaceIndexOf("")), std::nullopt);
}

TEST(NetworkInterfaces, ConnectedNetworksAreUpAndRunningAndNotLoopback) {
  const auto indexes = vn::test::await(connectedInterfaceIndexes());
  // An empty set is a good answer on a machine without a network; only a failed look-up gives
  // none.
  ASSERT_TRUE(indexes.has_value());
  EXPECT_FALSE(indexes->contains(loopbackIndex()));
  for (int index : *indexes) {
    const auto flags = QNetworkInterface::interfaceFromIndex(index).flags();
    EXPECT_TRUE(flags.testFlag(QNetworkInterface::IsUp) &&
                flags.testFlag(QNetworkInterface::IsRunning));
  }
}

TEST(NetworkInterfaces, ThePowerShellListingIsAnIntegerOrAListOfThem) {
  ScriptDir dir;
  struct Case {
    const char* body;
    std::optional<std::set<int>> expected;
  };
  // A bare number stands for a list of one, and white space around it is ignored. Duplicates
  // collapse, so [3,7,3] gives 3 and 7. One element of the wrong type spoils the whole list, and a
  // non-zero exit discards output that would parse.
  const std::vector<Case> cases{
      {"printf ' 12\\r\\n'", std::set<int>{12}},
      {"printf '[3,7,3]'", std::set<int>{3, 7}},
      {"printf '[]'", std::set<int>{}},
      {"printf '[3,\"7\"]'", std::nullopt},
      {"printf '{\"i\":3}'", std::nullopt},
      {"printf '3.5'", std::nullopt},
      {"printf 'CimException'", std::nullopt},
      {"printf '[3]'; exit 1", std::nullopt},
  };
  int n = 0;
  for (const Case& c : cases) {
    const QString ps = dir.write(QString("ps%1").arg(n++), c.body);
    EXPECT_EQ(vn::test::await(connectedInterfaceIndexes(ps)), c.expected) << c.body;
  }
  // Writes one argument a line, then prints a valid listing so that the call ends normally. The
  // script must arrive as a single argument, since a split would show up as extra lines.
  const QString args = dir.write("args", R"(printf '%s\n' "$@" > "$D/got"; printf '1')");
  vn::test::await(connectedInterfaceIndexes(args));
  EXPECT_EQ(dir.read("got"),
            "-NoProfile\n-NonInteractive\n-Command\n$ErrorActionPreference = 'Stop'; $s = "
            "New-CimSession; ConvertTo-Json -Compress -InputObject "
            "@($s.EnumerateInstances('root/StandardCimv2', 'MSFT_NetConnectionProfile') | "
            "ForEach-Object { [int]$_.CimInstanceProperties['InterfaceIndex'].Value })\n");
}

}  // namespace
}  // namespace vn::firewall

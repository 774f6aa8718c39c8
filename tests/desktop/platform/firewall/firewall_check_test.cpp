// parseFirewallCheck: the category of the phone link's network, the verdict
// order, and every malformed output giving "unknown".
#include "desktop/platform/firewall/firewall_check.h"

#include <gtest/gtest.h>

namespace vn::firewall {
namespace {

using V = FirewallVerdict;
using C = NetworkCategory;

// One row of the tables below: the raw text handed to parseFirewallCheck, the interface index of
// the phone link's address, and the status that must come back. An empty index means the address's
// interface is not known. The name becomes the last part of the test's name, so it may hold just
// letters, digits and underscores and must be unique within its suite.
struct Case {
  const char* name;
  QString output;
  std::optional<qint64> index;
  FirewallStatus expected;
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of Case. Failures
// then show the row's name instead of its raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// One Private profile that honours rules and blocks by default.
const QString kPrivateNet = R"("net":[{"i":7,"c":1}])";
// The Public profile stands first and allows by default, so a parser that took the first profile
// instead of the one matching the category would give allowed where privateProfile(1, 4, 1) must
// give blocked.
QString privateProfile(int enabled, int defaultInbound, int allowRules) {
  return QString(R"("fw":[{"n":"Public","e":1,"d":2,"a":1},{"n":"Private","e":%1,"d":%2,"a":%3}])")
      .arg(enabled)
      .arg(defaultInbound)
      .arg(allowRules);
}
// Each argument brings its own key, which lets a row swap a list for something malformed, such as
// "net":5, while the rest stays valid.
QString check(const QString& net, const QString& fw, const QString& rules = R"("rules":[])") {
  return R"({"v":1,)" + net + "," + fw + "," + rules + "}";
}

class ParseFirewallCheck : public ::testing::TestWithParam<Case> {};

TEST_P(ParseFirewallCheck, GivesTheExpectedStatus) {
  const Case& c = GetParam();
  EXPECT_EQ(parseFirewallCheck(c.output, c.index), c.expected);
}

// Without rules, privateProfile(1, 4, 1) gives blocked, so these rows differ by network alone.
// With networks 3 (c 0) and 7 (c 1), index 7 picks private, while no index leaves two categories
// in conflict and gives unknown. Index 9 matches nothing, yet both networks there share c 1, so
// private still holds. In the last row the category is known but has no profile, so just the
// verdict is unknown.
INSTANTIATE_TEST_SUITE_P(
    Category, ParseFirewallCheck,
    ::testing::Values(
        Case{"TrimmedBeforeDecoding",
             "   " + check(kPrivateNet, privateProfile(1, 4, 1)) + "\r\n", std::nullopt,
             {V::blocked, C::private_}},
        Case{"TheAddressesInterfacePicksTheNetwork",
             check(R"("net":[{"i":3,"c":0},{"i":7,"c":1}])", privateProfile(1, 4, 1)), 7,
             {V::blocked, C::private_}},
        Case{"MixedNetworksWithoutAnAddressAreUnknown",
             check(R"("net":[{"i":3,"c":0},{"i":7,"c":1}])", privateProfile(1, 4, 1)),
             std::nullopt, FirewallStatus::unknown()},
        Case{"UnmatchedIndexFallsBackToTheOneSharedCategory",
             check(R"("net":[{"i":3,"c":1},{"i":4,"c":1}])", privateProfile(1, 4, 1)), 9,
             {V::blocked, C::private_}},
        Case{"TheLastMatchingNetworkCounts",
             check(R"("net":[{"i":7,"c":0},{"i":7,"c":1}])", privateProfile(1, 4, 1)), 7,
             {V::blocked, C::private_}},
        Case{"NoNetworksAreUnknown", check(R"("net":[])", privateProfile(1, 4, 1)), 7,
             FirewallStatus::unknown()},
        Case{"UnknownCategoryValue", check(R"("net":[{"i":7,"c":5}])", privateProfile(1, 4, 1)),
             7, FirewallStatus::unknown()},
        Case{"NoProfileForTheCategory", check(R"("net":[{"i":7,"c":2}])", privateProfile(1, 4, 1)),
             7, {V::unknown, C::domain}}),
    [](const auto& info) { return std::string(info.param.name); });

// The rows fix the order of the checks: profile off, rules ignored, an enabled block rule, an
// allow rule, then the profile's default. The block rule stands second in its list, so position
// does not decide. The p field is a set of bits in which 2 is private, and 0 covers all profiles:
// 6 = 2 + 4 covers private, 4 does not.
INSTANTIATE_TEST_SUITE_P(
    VerdictOrder, ParseFirewallCheck,
    ::testing::Values(
        Case{"ProfileOffAllowsWhateverTheRules",
             check(kPrivateNet, privateProfile(0, 4, 0), R"("rules":[{"a":4,"e":1,"p":0}])"),
             std::nullopt, {V::allowed, C::private_}},
        Case{"RulesIgnoredBlocksEvenWithAnAllowRule",
             check(kPrivateNet, privateProfile(1, 2, 0), R"("rules":[{"a":2,"e":1,"p":0}])"),
             std::nullopt, {V::blocked, C::private_}},
        Case{"AnEnabledBlockRuleForAllProfilesWinsOverAnAllowRule",
             check(kPrivateNet, privateProfile(1, 2, 1),
                   R"("rules":[{"a":2,"e":1,"p":2},{"a":4,"e":1,"p":0}])"),
             std::nullopt, {V::blocked, C::private_}},
        Case{"ADisabledBlockRuleAndDefaultAllowAllow",
             check(kPrivateNet, privateProfile(1, 2, 1), R"("rules":[{"a":4,"e":2,"p":0}])"),
             std::nullopt, {V::allowed, C::private_}},
        Case{"AnAllowRuleForAnotherProfileDoesNotCover",
             check(kPrivateNet, privateProfile(1, 4, 1), R"("rules":[{"a":2,"e":1,"p":4}])"),
             std::nullopt, {V::blocked, C::private_}},
        Case{"AnAllowRuleWithThePrivateBitCovers",
             check(kPrivateNet, privateProfile(1, 4, 1), R"("rules":[{"a":2,"e":1,"p":6}])"),
             std::nullopt, {V::allowed, C::private_}},
        Case{"SingleObjectsCountAsListsOfOne",
             R"({"v":1,"net":{"i":7,"c":1},"fw":{"n":"Private","e":1,"d":4,"a":1},"rules":{"a":2,"e":1,"p":0}})",
             std::nullopt, {V::allowed, C::private_}},
        Case{"MissingRulesAreNoRules", R"({"v":1,"net":[{"i":7,"c":1}],"fw":[{"n":"Private","e":1,"d":2,"a":1}]})",
             std::nullopt, {V::allowed, C::private_}}),
    [](const auto& info) { return std::string(info.param.name); });

// Most rows damage one spot in output that would otherwise give allowed, so unknown can come just
// from that damage. Types are strict: "7", 1.0 and true are refused although they could be
// converted. 18446744073709551615 is 2^64 - 1, too big for the signed 64-bit index, and spoils the
// result even though that row asks for no index.
INSTANTIATE_TEST_SUITE_P(
    BadOutput, ParseFirewallCheck,
    ::testing::Values(
        Case{"Empty", "", 7, FirewallStatus::unknown()},
        Case{"NotJson", "Get-CimInstance : Access denied", 7, FirewallStatus::unknown()},
        Case{"TruncatedJson", R"({"v":1,"net":[{"i":7,)", 7, FirewallStatus::unknown()},
        Case{"TopLevelList", R"([{"v":1}])", 7, FirewallStatus::unknown()},
        Case{"WrongVersion", check(kPrivateNet, privateProfile(1, 2, 1)).replace(R"("v":1)", R"("v":2)"),
             7, FirewallStatus::unknown()},
        Case{"VersionAsText", check(kPrivateNet, privateProfile(1, 2, 1)).replace(R"("v":1)", R"("v":"1")"),
             7, FirewallStatus::unknown()},
        Case{"NoVersion", R"({"net":[{"i":7,"c":1}],"fw":[{"n":"Private","e":1,"d":2,"a":1}]})", 7,
             FirewallStatus::unknown()},
        Case{"ListEntryIsANumber", check(R"("net":5)", privateProfile(1, 2, 1)), 7,
             FirewallStatus::unknown()},
        Case{"ListHoldsANonMap", check(R"("net":[5])", privateProfile(1, 2, 1)), 7,
             FirewallStatus::unknown()},
        Case{"IndexAsText", check(R"("net":[{"i":"7","c":1}])", privateProfile(1, 2, 1)), 7,
             FirewallStatus::unknown()},
        Case{"IndexPast64Bits", check(R"("net":[{"i":18446744073709551615,"c":1}])", privateProfile(1, 4, 1)),
             std::nullopt, FirewallStatus::unknown()},
        Case{"MissingCategory", check(R"("net":[{"i":7}])", privateProfile(1, 2, 1)), 7,
             FirewallStatus::unknown()},
        Case{"ProfileNameAsNumber", check(kPrivateNet, R"("fw":[{"n":2,"e":1,"d":2,"a":1}])"), 7,
             FirewallStatus::unknown()},
        Case{"EnabledAsFraction", check(kPrivateNet, R"("fw":[{"n":"Private","e":1.0,"d":2,"a":1}])"),
             7, FirewallStatus::unknown()},
        Case{"RuleProfilesAsBool",
             check(kPrivateNet, privateProfile(1, 2, 1), R"("rules":[{"a":2,"e":1,"p":true}])"), 7,
             FirewallStatus::unknown()}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vn::firewall

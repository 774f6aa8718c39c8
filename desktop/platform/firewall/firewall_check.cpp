// Reading the check output ({"v":1,"net":[...],"fw":[...],"rules":[...]}) and
// deciding the verdict for one network category.
#include "desktop/platform/firewall/firewall_check.h"

#include "shared/core/sync/wire_fields.h"
#include "shared/core/util/capped_json/capped_json.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace vn::firewall {
namespace {

using json = sync::WireJson;

struct Network {
  qint64 index;
  NetworkCategory category;
};
struct Profile {
  QString name;
  qint64 enabled;
  qint64 defaultInbound;
  qint64 allowInboundRules;
};
struct Rule {
  qint64 action;
  qint64 enabled;
  qint64 profiles;
};

constexpr qint64 kActionAllow = 2;
constexpr qint64 kActionBlock = 4;

class ShapeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A missing entry is an empty list and a single map a list of that one map.
std::vector<json> listOfMaps(const json& root, const char* key) {
  auto it = root.find(key);
  if (it == root.end()) return {};
  if (it->is_object()) return {*it};
  if (!it->is_array()) throw ShapeError("not a list");
  std::vector<json> items;
  for (const json& item : *it) {
    if (!item.is_object()) throw ShapeError("not a list");
    items.push_back(item);
  }
  return items;
}

// A refused field names its key.
const auto shapeError = [](const sync::FieldRefusal& refusal) { return ShapeError(refusal.key); };

qint64 integerAt(const json& map, const char* key) { return sync::requiredInteger(map, key, shapeError); }

QString textAt(const json& map, const char* key) { return sync::requiredText(map, key, shapeError); }

std::optional<NetworkCategory> categoryOf(const std::vector<Network>& networks,
                                          std::optional<qint64> interfaceIndex) {
  if (interfaceIndex) {
    std::optional<NetworkCategory> matched;
    for (const Network& n : networks) {
      if (n.index == *interfaceIndex) matched = n.category;
    }
    if (matched) return matched;
  }
  if (networks.empty()) return std::nullopt;
  const NetworkCategory first = networks.front().category;
  const bool allSame = std::all_of(networks.begin(), networks.end(),
                                   [first](const Network& n) { return n.category == first; });
  return allSame ? std::optional{first} : std::nullopt;
}

FirewallVerdict verdictFor(const Profile& profile, const std::vector<Rule>& rules, int bit) {
  auto covers = [bit](const Rule& r) {
    return r.enabled == 1 && (r.profiles == 0 || (r.profiles & bit) != 0);
  };
  auto anyCovering = [&](qint64 action) {
    return std::any_of(rules.begin(), rules.end(),
                       [&](const Rule& r) { return covers(r) && r.action == action; });
  };
  if (profile.enabled == 0) return FirewallVerdict::allowed;
  if (profile.allowInboundRules == 0) return FirewallVerdict::blocked;
  if (anyCovering(kActionBlock)) return FirewallVerdict::blocked;
  if (profile.defaultInbound == kActionAllow) return FirewallVerdict::allowed;
  if (anyCovering(kActionAllow)) return FirewallVerdict::allowed;
  return FirewallVerdict::blocked;
}

FirewallStatus parse(const QString& output, std::optional<qint64> interfaceIndex) {
  const json root = cappedjson::readCappedOrderedJson(output.trimmed().toUtf8()).value;
  if (!root.is_object()) return FirewallStatus::unknown();
  auto version = root.find("v");
  if (version == root.end() || !version->is_number() || *version != 1) {
    return FirewallStatus::unknown();
  }

  std::vector<Network> networks;
  for (const json& item : listOfMaps(root, "net")) {
    const qint64 index = integerAt(item, "i");
    const auto category = networkCategoryFromWire(integerAt(item, "c"));
    if (!category) throw ShapeError("network category");
    networks.push_back({index, *category});
  }
  std::vector<Profile> profiles;
  for (const json& item : listOfMaps(root, "fw")) {
    profiles.push_back({textAt(item, "n"), integerAt(item, "e"), integerAt(item, "d"),
                        integerAt(item, "a")});
  }
  std::vector<Rule> rules;
  for (const json& item : listOfMaps(root, "rules")) {
    rules.push_back({integerAt(item, "a"), integerAt(item, "e"), integerAt(item, "p")});
  }

  const auto category = categoryOf(networks, interfaceIndex);
  if (!category) return FirewallStatus::unknown();
  const NetworkCategoryInfo& info = infoOf(*category);
  auto profile = std::find_if(profiles.begin(), profiles.end(),
                              [&](const Profile& p) { return p.name == info.firewallProfileName; });
  if (profile == profiles.end()) return {FirewallVerdict::unknown, category};
  return {verdictFor(*profile, rules, info.profileBit), category};
}

}  // namespace

FirewallStatus parseFirewallCheck(const QString& output, std::optional<qint64> interfaceIndex) {
  try {
    return parse(output, interfaceIndex);
  } catch (const std::exception&) {
    return FirewallStatus::unknown();
  }
}

}  // namespace vn::firewall

// What the firewall check found out: a verdict for this program on the phone
// link's network, the network's category, and whether an allow is running.
#pragma once

#include "desktop/platform/firewall/network_category.h"

#include <QString>

#include <optional>

namespace vn::firewall {

enum class FirewallVerdict { allowed, blocked, unknown };

QString verdictName(FirewallVerdict verdict);

struct FirewallStatus {
  FirewallVerdict verdict = FirewallVerdict::unknown;
  std::optional<NetworkCategory> category;

  // The "unknown" status: verdict unknown, no category.
  static FirewallStatus unknown() { return {}; }
  bool operator==(const FirewallStatus&) const = default;
};

struct FirewallState {
  FirewallStatus status;
  bool busy = false;  // an allow is running

  bool operator==(const FirewallState&) const = default;
};

}  // namespace vn::firewall

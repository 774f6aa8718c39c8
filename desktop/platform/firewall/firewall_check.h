// parseFirewallCheck: turns the check script's JSON into a verdict for the
// network of the phone link's interface.
#pragma once

#include "desktop/platform/firewall/firewall_status.h"

#include <QString>

#include <optional>

namespace vn::firewall {

// Every malformed or unexpected output gives the "unknown" status.
FirewallStatus parseFirewallCheck(const QString& output, std::optional<qint64> interfaceIndex);

}  // namespace vn::firewall

// The firewall's real binding.
#include "desktop/platform/firewall/firewall_overrides.h"

#include "desktop/platform/firewall/linux_firewall.h"
#include "desktop/platform/firewall/windows_firewall_controller.h"

namespace vn::firewall {

std::vector<services::Override> realOverrides() {
  return {windowsFirewallProvider.overrideWith([](services::Ref&) { return realFirewall(); })};
}

}  // namespace vn::firewall

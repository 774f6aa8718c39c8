// Names of the verdicts.
#include "desktop/platform/firewall/firewall_status.h"

namespace vn::firewall {

QString verdictName(FirewallVerdict verdict) {
  switch (verdict) {
    case FirewallVerdict::allowed:
      return QStringLiteral("allowed");
    case FirewallVerdict::blocked:
      return QStringLiteral("blocked");
    case FirewallVerdict::unknown:
      break;
  }
  return QStringLiteral("unknown");
}

}  // namespace vn::firewall

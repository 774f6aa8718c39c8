// Where the firewall controller's breadcrumbs go: the application log.
#pragma once

#include <QString>

namespace vn::firewall {

void logFirewallBreadcrumb(const QString& text);

}  // namespace vn::firewall

// Firewall breadcrumbs into the application log.
#include "desktop/platform/firewall/firewall_log.h"

#include <QDebug>

namespace vn::firewall {

void logFirewallBreadcrumb(const QString& text) { qInfo().noquote() << "[AppLog:crumb]" << text; }

}  // namespace vn::firewall

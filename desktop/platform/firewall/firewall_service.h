// FirewallService: what the controller asks of a firewall, whichever kind
// this system runs.
#pragma once

#include "desktop/platform/firewall/firewall_status.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace vn::firewall {

class FirewallService {
 public:
  virtual ~FirewallService() = default;

  // `address`: the local IP address the phone link serves on, or none. Every
  // failure gives the "unknown" status. The service must outlive the task.
  virtual QCoro::Task<FirewallStatus> check(std::optional<QString> address) = 0;
  // Adds the allow rule for the phone ports on `category`'s profile; the exit
  // code of what ran, none when nothing ran to one.
  virtual QCoro::Task<std::optional<quint32>> allow(NetworkCategory category) = 0;
};

}  // namespace vn::firewall

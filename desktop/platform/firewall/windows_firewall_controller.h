// WindowsFirewallController: the firewall state the phone screens show. Checks
// are joined rather than duplicated and only the newest sets the state; an
// allow holds busy for its whole run and ends with a forced check.
#pragma once

#include "desktop/platform/firewall/firewall_status.h"
#include "desktop/platform/firewall/firewall_service.h"
#include "shared/core/services/registry.h"
#include "shared/core/util/async/shared_task.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vn::firewall {

class WindowsFirewallController : public services::Notifier<FirewallState> {
 public:
  // Asked at every call; none means checks and allows do nothing.
  using ServiceSource = std::function<std::shared_ptr<FirewallService>()>;
  using Breadcrumb = std::function<void(const QString&)>;

  // Breadcrumbs go to the application log unless told otherwise.
  explicit WindowsFirewallController(ServiceSource service,
                                     Breadcrumb breadcrumb = appLogBreadcrumb());

  // Joins a check in flight, else starts one. Completes when its answer is in.
  QCoro::Task<void> check(std::optional<QString> address);
  // Adds the rule for the current category while the verdict is `blocked`,
  // then checks again (forced).
  QCoro::Task<void> allow(std::optional<QString> address);

  static Breadcrumb appLogBreadcrumb();

 private:
  // The status this call waited for, or none when nothing ran.
  QCoro::Task<std::optional<FirewallStatus>> runCheck(std::optional<QString> address, bool force);

  ServiceSource service_;
  Breadcrumb breadcrumb_;
  std::optional<async::SharedTask<FirewallStatus>> inFlight_;
  int generation_ = 0;
};

// None by default; the real service set uses realFirewall().
extern const services::Provider<std::shared_ptr<FirewallService>> windowsFirewallProvider;
// Starts with the "unknown" status and busy false.
extern const services::NotifierProvider<WindowsFirewallController> windowsFirewallStateProvider;

}  // namespace vn::firewall

// The firewall controller and its providers.
#include "desktop/platform/firewall/windows_firewall_controller.h"

#include "shared/core/diagnostics/app_log.h"
#include "shared/core/services/inert_defaults.h"

#include <QPointer>

namespace vn::firewall {
namespace {

// Keeps the service alive for as long as its check runs.
QCoro::Task<FirewallStatus> checkOn(std::shared_ptr<FirewallService> service,
                                    std::optional<QString> address) {
  co_return co_await service->check(std::move(address));
}

QString statusCrumb(const FirewallStatus& status) {
  // A status with the private category ends in "private"; one without a category ends in "-".
  return QStringLiteral("firewall: ") + verdictName(status.verdict) + QLatin1Char(' ') +
         (status.category ? infoOf(*status.category).name : QStringLiteral("-"));
}

}  // namespace

WindowsFirewallController::Breadcrumb WindowsFirewallController::appLogBreadcrumb() {
  return [](const QString& text) { diagnostics::AppLog::breadcrumb(text); };
}

WindowsFirewallController::WindowsFirewallController(ServiceSource service, Breadcrumb breadcrumb)
    : Notifier(FirewallState{}), service_(std::move(service)), breadcrumb_(std::move(breadcrumb)) {}

QCoro::Task<void> WindowsFirewallController::check(std::optional<QString> address) {
  co_await runCheck(std::move(address), false);
}

QCoro::Task<std::optional<FirewallStatus>> WindowsFirewallController::runCheck(
    std::optional<QString> address, bool force) {
  // The source is asked at every check, and without a service the state stays as it is.
  auto service = service_();
  if (!service) co_return std::nullopt;
  // A call that arrives during a check joins it, and its own address is then unused. A forced call
  // starts another check and makes the earlier one stale by raising the generation.
  if (!inFlight_ || force) {
    ++generation_;
    inFlight_.emplace(checkOn(service, std::move(address)));
  }
  // Copied into this frame because inFlight_ can be reset or replaced while this call waits.
  const async::SharedTask<FirewallStatus> mine = *inFlight_;
  const int generation = generation_;
  QPointer<WindowsFirewallController> self(this);
  const FirewallStatus status = co_await mine.wait();
  // The controller may be destroyed during the wait, so no member is touched before this test.
  if (!self) co_return status;
  // Only the task this call waited for is cleared; a forced check that replaced it stays in
  // flight.
  if (inFlight_ && *inFlight_ == mine) inFlight_.reset();
  // If a check began as generation 1 and a forced one raised it to 2, the first returns its status
  // to its caller but does not publish it.
  if (generation != generation_) co_return status;
  breadcrumb_(statusCrumb(status));
  // busy is carried over so that a check finishing during allow() does not end the busy state
  // early.
  setState({status, state().busy});
  co_return status;
}

QCoro::Task<void> WindowsFirewallController::allow(std::optional<QString> address) {
  auto service = service_();
  const FirewallState current = state();
  // A rule is added only from a blocked verdict with a known category, since the service needs the
  // category, and not while another allow is running.
  if (!service || current.busy || current.status.verdict != FirewallVerdict::blocked ||
      !current.status.category) {
    co_return;
  }
  // Set before the first await, so that a second call stops at the test above.
  setState({current.status, true});
  QPointer<WindowsFirewallController> self(this);
  // The copy lets the outcome be logged even if the controller is gone by then.
  const Breadcrumb breadcrumb = breadcrumb_;
  const auto exitCode = co_await service->allow(*current.status.category);
  breadcrumb(QStringLiteral("firewall: allow ") +
             (exitCode ? QString::number(*exitCode) : QStringLiteral("not run")));
  if (!self) co_return;
  // Forced, because a check already in flight may have read the firewall before the change. It
  // runs whatever the exit code was.
  const auto status = co_await runCheck(std::move(address), true);
  if (!self) co_return;
  // If the service has gone meanwhile, the last status is kept, and busy ends either way.
  setState({status.value_or(state().status), false});
}

// The default is an empty pointer, with which the controller's check and allow return without
// doing anything.
const services::Provider<std::shared_ptr<FirewallService>> windowsFirewallProvider{
    "windowsFirewallProvider", [](services::Ref&) { return std::shared_ptr<FirewallService>{}; }};
VN_INERT_DEFAULT(windowsFirewallProvider)

const services::NotifierProvider<WindowsFirewallController> windowsFirewallStateProvider{
    "windowsFirewallStateProvider", [](services::Ref& ref) {
      // The source reads the registry at each call and keeps a plain pointer to it, so the
      // registry must outlive those calls.
      services::Registry* registry = &ref.registry();
      return std::make_shared<WindowsFirewallController>(
          [registry] { return registry->read(windowsFirewallProvider); });
    }};

}  // namespace vn::firewall

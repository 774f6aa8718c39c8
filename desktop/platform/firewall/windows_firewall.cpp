// The firewall check and allow.
#include "desktop/platform/firewall/windows_firewall.h"

#include "desktop/platform/firewall/firewall_check.h"
#include "desktop/platform/firewall/firewall_scripts.h"
#include "desktop/platform/firewall/network_interfaces.h"
#include "desktop/platform/firewall/process_output.h"
#include "desktop/platform/firewall/windows_system.h"
#include "shared/core/util/async/with_timeout.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace vn::firewall {
namespace {

// Checks and changes the firewall through PowerShell scripts run by the operations in ops_.
// check() starts the interface look-up and the script side by side and hands both results to
// parseFirewallCheck, while allow() passes its script to the elevated run. Exceptions raised in
// either are turned into an unknown status or an empty exit code. This helper stands in for the
// look-up when there is no address, so that check() awaits a task either way.
QCoro::Task<std::optional<int>> noIndex() { co_return std::nullopt; }

}  // namespace

WindowsFirewallOps WindowsFirewallOps::real() {
  // The struct is filled by position, so these lambdas must keep the order of its fields.
  return {
      [](QString executable, QStringList arguments, std::chrono::milliseconds limit) {
        return firewall::runForOutput(std::move(executable), std::move(arguments), limit);
      },
      [](QString file, QString parameters) {
        return firewall::shellExecuteRunAs(std::move(file), std::move(parameters));
      },
      [](QString address) { return firewall::interfaceIndexOf(std::move(address)); },
  };
}

WindowsFirewall::WindowsFirewall(QString executablePath, QString powerShellPath,
                                 WindowsFirewallOps ops, std::chrono::milliseconds checkLimit,
                                 std::chrono::milliseconds interfaceLookupLimit)
    : executablePath_(std::move(executablePath)),
      powerShellPath_(std::move(powerShellPath)),
      ops_(std::move(ops)),
      checkLimit_(checkLimit),
      interfaceLookupLimit_(interfaceLookupLimit) {}

QCoro::Task<FirewallStatus> WindowsFirewall::check(std::optional<QString> address) {
  try {
    // The lookup runs while PowerShell does; its limit counts from here.
    auto index = address ? async::withTimeout(ops_.interfaceIndexOf(*address), interfaceLookupLimit_)
                         : noIndex();
    // Profile scripts are skipped because they could delay the check or add to its output, and a
    // prompt fails at once where it would otherwise wait for the limit.
    QStringList arguments{QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"),
                          QStringLiteral("-Command"), firewallCheckScript(executablePath_)};
    const auto output =
        co_await ops_.runForOutput(powerShellPath_, std::move(arguments), checkLimit_);
    // Awaited after the script, the look-up costs extra time only if it outlasts it.
    const std::optional<int> found = co_await std::move(index);
    if (!output) co_return FirewallStatus::unknown();
    // A look-up that found no index does not end the check: the parser is then given none.
    co_return parseFirewallCheck(*output, found ? std::optional<qint64>{*found} : std::nullopt);
  } catch (...) {
    co_return FirewallStatus::unknown();
  }
}

QCoro::Task<std::optional<quint32>> WindowsFirewall::allow(NetworkCategory category) {
  try {
    // Awaiting inside the try block lets the catch cover a failure during the elevated run too.
    co_return co_await ops_.shellExecuteRunAs(
        powerShellPath_, elevatedPowerShellParameters(firewallAllowScript(executablePath_, category)));
  } catch (...) {
    co_return std::nullopt;
  }
}

std::shared_ptr<WindowsFirewall> realWindowsFirewall() {
  const auto powerShell = windowsPowerShellPath();
  if (!powerShell) return nullptr;
  // Symbolic links are resolved once here, and the check and allow scripts both get this same
  // path.
  const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
  return std::make_shared<WindowsFirewall>(exe, *powerShell);
}

}  // namespace vn::firewall

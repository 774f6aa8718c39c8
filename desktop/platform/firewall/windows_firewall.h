// WindowsFirewall: checks without elevation whether inbound connections to
// this program are allowed on the phone link's network, and adds the allow
// rule through an elevated PowerShell.
#pragma once

#include "desktop/platform/firewall/firewall_service.h"
#include "desktop/platform/firewall/firewall_status.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vn::firewall {

// The three operations the service runs; the defaults are the real ones.
struct WindowsFirewallOps {
  std::function<QCoro::Task<std::optional<QString>>(QString executable, QStringList arguments,
                                                    std::chrono::milliseconds limit)>
      runForOutput;
  std::function<QCoro::Task<std::optional<quint32>>(QString file, QString parameters)>
      shellExecuteRunAs;
  std::function<QCoro::Task<std::optional<int>>(QString address)> interfaceIndexOf;

  static WindowsFirewallOps real();
};

class WindowsFirewall final : public FirewallService {
 public:
  static constexpr std::chrono::milliseconds kCheckLimit{3000};
  static constexpr std::chrono::milliseconds kInterfaceLookupLimit{500};

  WindowsFirewall(QString executablePath, QString powerShellPath,
                  WindowsFirewallOps ops = WindowsFirewallOps::real(),
                  std::chrono::milliseconds checkLimit = kCheckLimit,
                  std::chrono::milliseconds interfaceLookupLimit = kInterfaceLookupLimit);

  QCoro::Task<FirewallStatus> check(std::optional<QString> address) override;
  // The elevated script's exit code; none when it did not run to one.
  QCoro::Task<std::optional<quint32>> allow(NetworkCategory category) override;

  const QString& executablePath() const { return executablePath_; }
  const QString& powerShellPath() const { return powerShellPath_; }

 private:
  QString executablePath_;
  QString powerShellPath_;
  WindowsFirewallOps ops_;
  std::chrono::milliseconds checkLimit_;
  std::chrono::milliseconds interfaceLookupLimit_;
};

// The service for this program, or none without Windows PowerShell (always
// none on this platform).
std::shared_ptr<WindowsFirewall> realWindowsFirewall();

}  // namespace vn::firewall

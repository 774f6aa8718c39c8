// LinuxFirewall: whether phones can reach the phone ports through the
// firewall that runs here, read without root: firewalld through
// firewall-cmd, else ufw when its status is readable, else the nftables
// rule set when listing it is permitted. Programs run by absolute path with
// fixed arguments, never through a shell; when none answers the verdict is
// "unknown". Adding a rule needs root, so this service never allows.
#pragma once

#include "desktop/platform/firewall/firewall_service.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace vn::firewall {

// The phone link's TCP ports.
inline constexpr int kPhoneFirstPort = 53917;
inline constexpr int kPhoneLastPort = 53927;

// What one firewall's answer says of the phone ports; none when it says the
// firewall does not run.
using PortsOpen = std::optional<bool>;

// `firewall-cmd --list-ports` of a zone: "53917-53927/tcp 8080/tcp".
bool firewalldPortsOpen(const QString& listedPorts);
// `ufw status verbose`: none when inactive or not a status; otherwise whether
// its rules, first match first, or its incoming default let every phone
// port through.
PortsOpen ufwPortsOpen(const QString& status);
// `nft -j list ruleset`: none when it cannot be read; otherwise whether every
// chain on the input hook lets every phone port through.
PortsOpen nftPortsOpen(const QString& rulesetJson);

struct LinuxFirewallOps {
  // The absolute path of an installed program, empty when there is none.
  std::function<QString(const QString& name)> findProgram;
  std::function<QCoro::Task<std::optional<QString>>(QString executable, QStringList arguments,
                                                    std::chrono::milliseconds limit)>
      runForOutput;
  // The name of the interface that holds `address`, empty when none does.
  std::function<QString(const QString& address)> interfaceNameOf;

  // PATH, then the system folders where these tools live.
  static LinuxFirewallOps real();
};

class LinuxFirewall final : public FirewallService {
 public:
  static constexpr std::chrono::milliseconds kCheckLimit{3000};

  explicit LinuxFirewall(LinuxFirewallOps ops = LinuxFirewallOps::real(),
                         std::chrono::milliseconds limit = kCheckLimit);

  QCoro::Task<FirewallStatus> check(std::optional<QString> address) override;
  QCoro::Task<std::optional<quint32>> allow(NetworkCategory category) override;

 private:
  QCoro::Task<std::optional<QString>> run(const QString& program, QStringList arguments);
  QCoro::Task<PortsOpen> firewalld(const QString& program, std::optional<QString> address);

  LinuxFirewallOps ops_;
  std::chrono::milliseconds limit_;
};

// The firewall service of this system: Windows PowerShell's where it is
// there, else the Linux reader.
std::shared_ptr<FirewallService> realFirewall();

}  // namespace vn::firewall

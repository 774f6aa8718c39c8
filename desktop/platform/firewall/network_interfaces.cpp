// Interface look-ups over QNetworkInterface, and the PowerShell listing of
// connected network profiles.
#include "desktop/platform/firewall/network_interfaces.h"

#include "desktop/platform/firewall/process_output.h"

#include <QNetworkInterface>

#include "shared/core/util/capped_json/capped_json.h"

#include <chrono>

namespace vn::firewall {
namespace {

// Finds the interface that holds an address and the interfaces that are connected, from Qt's own
// list or from the JSON that a PowerShell child prints. The child's answer is taken whole or not
// at all, so a failed or malformed listing gives none and not a partial set. The look-ups over
// Qt's list await nothing and finish before their task is returned.
constexpr std::chrono::milliseconds kListingLimit{3000};

const QString kConnectedProfilesScript = QStringLiteral(
    "$ErrorActionPreference = 'Stop'; $s = New-CimSession; ConvertTo-Json -Compress -InputObject "
    "@($s.EnumerateInstances('root/StandardCimv2', 'MSFT_NetConnectionProfile') | ForEach-Object "
    "{ [int]$_.CimInstanceProperties['InterfaceIndex'].Value })");

std::optional<std::set<int>> parseIndexes(const QString& output) {
  const auto root = cappedjson::readCappedJson(output.trimmed().toUtf8()).value;
  // A bare number counts as a list of one: 5 gives {5}, just as [5] does.
  if (root.is_number_integer()) return std::set<int>{root.get<int>()};
  if (!root.is_array()) return std::nullopt;
  std::set<int> indexes;
  for (const auto& item : root) {
    // One item that is not an integer voids the list, so [3,"x"] gives none and not {3}. An empty
    // array is a valid answer and gives an empty set.
    if (!item.is_number_integer()) return std::nullopt;
    indexes.insert(item.get<int>());
  }
  return indexes;
}

}  // namespace

QCoro::Task<std::optional<int>> interfaceIndexOf(QString address) {
  for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
    for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
      // The comparison is textual, so the address must be spelled as Qt prints it: FE80::1 does
      // not match fe80::1.
      if (entry.ip().toString() == address) co_return iface.index();
    }
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<std::set<int>>> connectedInterfaceIndexes(QString powershell) {
  QStringList arguments{QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"),
                        QStringLiteral("-Command"), kConnectedProfilesScript};
  const auto output = co_await runForOutput(powershell, std::move(arguments), kListingLimit);
  if (!output) co_return std::nullopt;
  co_return parseIndexes(*output);
}

QCoro::Task<std::optional<std::set<int>>> connectedInterfaceIndexes() {
  std::set<int> indexes;
  for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
    const auto flags = iface.flags();
    if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
        flags.testFlag(QNetworkInterface::IsLoopBack)) {
      continue;
    }
    // Qt reports index 0 when it does not know the index.
    if (iface.index() > 0) indexes.insert(iface.index());
  }
  co_return indexes;
}

}  // namespace vn::firewall

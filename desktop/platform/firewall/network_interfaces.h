// Which network interfaces the machine has connected, and which one carries
// a given local address.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <set>

namespace vn::firewall {

// The index of the first interface holding an address whose text equals
// `address`; none when there is none.
QCoro::Task<std::optional<int>> interfaceIndexOf(QString address);

// The indexes of the connected networks as Windows lists them, read through
// PowerShell at `powershell` (3 s limit); none on any failure.
QCoro::Task<std::optional<std::set<int>>> connectedInterfaceIndexes(QString powershell);

// The indexes of this machine's connected networks: interfaces that are up
// and running, loopback excluded.
QCoro::Task<std::optional<std::set<int>>> connectedInterfaceIndexes();

}  // namespace vn::firewall

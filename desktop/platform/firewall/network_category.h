// NetworkCategory: the category of the network the phone link serves on, with
// the numbers and names each Windows interface uses for it.
#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace vn::firewall {

enum class NetworkCategory { public_, private_, domain };

struct NetworkCategoryInfo {
  int wireValue;             // CIM NetworkCategory
  int profileBit;            // firewall profile bit
  QString netshProfileName;  // "public", "private", "domain"
  QString firewallProfileName;
  QString chipText;
  QString spokenName;  // how the phone texts speak of the network
  QString name;        // as breadcrumbs name it
};

const NetworkCategoryInfo& infoOf(NetworkCategory category);

// The category whose wire value equals `value`, or none.
std::optional<NetworkCategory> networkCategoryFromWire(qint64 value);

}  // namespace vn::firewall

// NetworkCategoryChip: a kit chip with the category's text ("Public",
// "Private", "Domain"), addressed as "phone-network-category" and spoken as
// the phone texts name the network.
#pragma once

#include "desktop/platform/firewall/network_category.h"

#include <QString>
#include <QWidget>

namespace vn::status {

inline const QString kNetworkCategoryChipKey = QStringLiteral("phone-network-category");

class NetworkCategoryChip final : public QWidget {
 public:
  explicit NetworkCategoryChip(firewall::NetworkCategory category, QWidget* parent = nullptr);
  firewall::NetworkCategory category() const { return category_; }

 private:
  firewall::NetworkCategory category_;
};

}  // namespace vn::status

// NetworkCategoryChip: a kit chip with the category's text ("Public",
// "Private", "Domain"), addressed as "phone-network-category" and spoken as
// the phone texts name the network.
#pragma once

#include "desktop/platform/firewall/network_category.h"

#include <QString>
#include <QWidget>

namespace vn::firewall {

inline const QString kNetworkCategoryChipKey = QStringLiteral("phone-network-category");

class NetworkCategoryChip final : public QWidget {
 public:
  explicit NetworkCategoryChip(NetworkCategory category, QWidget* parent = nullptr);
  NetworkCategory category() const { return category_; }

 private:
  NetworkCategory category_;
};

}  // namespace vn::firewall

// The network category chip: one semantics node over the kit chip, whose own
// label is left out so the category is spoken once.
#include "desktop/platform/firewall/chip/network_category_chip.h"

#include "desktop/ui/vn_indicators.h"

#include <QHBoxLayout>

namespace vn::firewall {

NetworkCategoryChip::NetworkCategoryChip(NetworkCategory category, QWidget* parent)
    : QWidget(parent), category_(category) {
  setObjectName(kNetworkCategoryChipKey);
  setAccessibleName(infoOf(category).spokenName);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  QWidget* chip = ui::makeVnChip(infoOf(category).chipText, {}, this);
  chip->setAccessibleName(QString());
  layout->addWidget(chip);
}

}  // namespace vn::firewall

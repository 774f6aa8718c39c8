// The network category chip: one semantics node over the kit chip, whose own
// label is left out so the category is spoken once.
#include "desktop/ui/status/network_category_chip.h"

#include "desktop/ui/kit/panes/vn_indicators.h"

#include <QHBoxLayout>

namespace vn::status {

NetworkCategoryChip::NetworkCategoryChip(firewall::NetworkCategory category, QWidget* parent)
    : QWidget(parent), category_(category) {
  setObjectName(kNetworkCategoryChipKey);
  setAccessibleName(firewall::infoOf(category).spokenName);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  QWidget* chip = kit::makeVnChip(firewall::infoOf(category).chipText, {}, this);
  chip->setAccessibleName(QString());
  layout->addWidget(chip);
}

}  // namespace vn::status

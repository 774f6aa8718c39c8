// The pages, reader and overlays the shell hosts, as far as the shell
// needs them before their screens exist: each keeps the name, key and
// constructor its screen will have, and shows a plain placeholder.
#pragma once

#include <QWidget>


#include "desktop/state/navigation.h"
#include "shared/core/services/registry.h"

namespace vn::standins {

// Overlays that show nothing until their screens exist; they let the pointer through.
class OverlayStandIn : public QWidget {
 public:
  OverlayStandIn(const QString& key, QWidget* parent);
};
// Sits above the dock while it is shown; empty until phones can hold places.
class PlaceChipHost final : public OverlayStandIn {
 public:
  explicit PlaceChipHost(QWidget* parent = nullptr) : OverlayStandIn(QStringLiteral("place-chip-host"), parent) {}
};

}  // namespace vn::standins

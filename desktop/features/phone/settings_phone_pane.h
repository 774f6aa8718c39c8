// Settings > Phone as far as this build goes: the unpaired card. Pairing
// itself comes with the phone link, which fills this pane in.
#pragma once

#include <QWidget>

namespace vn::services {
class Registry;
}

namespace vn::phone {

class SettingsPhonePane final : public QWidget {
 public:
  explicit SettingsPhonePane(services::Registry& registry, QWidget* parent = nullptr);
};

}  // namespace vn::phone

// Settings > Phone: the paired phone, or the card that pairs one, with the
// pairing view's progress (the link to open on the phone, the digits to
// compare, the end of the pairing) as the phone link publishes it.
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

namespace vn::services {
class Registry;
}

namespace vn::phonelink {
struct PhoneLinkState;
}

namespace vn::kit {
class VnPrimaryButton;
class VnSecondaryButton;
}

namespace vn::phone {

class SettingsPhonePane final : public QWidget {
 public:
  explicit SettingsPhonePane(services::Registry& registry, QWidget* parent = nullptr);
  ~SettingsPhonePane() override;

 private:
  void show(const phonelink::PhoneLinkState& state);

  services::Registry& registry_;
  QLabel* title_ = nullptr;
  QLabel* status_ = nullptr;
  QLineEdit* link_ = nullptr;
  kit::VnPrimaryButton* pair_ = nullptr;
  kit::VnPrimaryButton* match_ = nullptr;
  kit::VnSecondaryButton* differ_ = nullptr;
  kit::VnSecondaryButton* forget_ = nullptr;
  bool viewOpened_ = false;
};

}  // namespace vn::phone

// The settings modal: one section per area of the app, each showing its
// pane; and the profile modal as far as the main window opens it.
#pragma once

#include <functional>

#include "desktop/ui/modal/vn_modal.h"
#include "desktop/state/navigation.h"

namespace vn::services {
class Registry;
}

namespace vn::modal {

QString settingsSectionName(state::SettingsSection section);

// A section of the settings modal: its label, icons and search words.
struct SettingsSectionInfo {
  state::SettingsSection section;
  VnModalNavItem item;
  QString searchWords;
};
// The sections in the order the modal lists them.
const std::vector<SettingsSectionInfo>& settingsSections();

class SettingsModal final : public VnModal {
 public:
  static constexpr QSize kSize{1140, 700};

  SettingsModal(services::Registry& registry, state::SettingsSection section, std::function<void()> close,
                QWidget* parent = nullptr);
  state::SettingsSection section() const { return section_; }
  bool showingNotices() const { return notices_ != AboutPage::about; }
  // A later request while open keeps the section the modal is showing.
  void setRequest(state::SettingsSection) {}
  // Picks a section; About always starts on its own pane, not the notices.
  void select(state::SettingsSection section);

 private:
  void showPane();

  services::Registry& registry_;
  state::SettingsSection section_;
  // The About section shows its own pane, the licences, or the software notices.
  enum class AboutPage { about, licences, software };
  AboutPage notices_ = AboutPage::about;
};

}  // namespace vn::modal

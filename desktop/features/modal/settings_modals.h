// The settings and profile modals as far as the main window needs them: each
// opens at a section and closes through its close action. (The settings
// screens replace their bodies.)
#pragma once

#include <functional>

#include "desktop/features/modal/vn_modal.h"
#include "desktop/state/navigation.h"

namespace vn::modal {

QString settingsSectionName(state::SettingsSection section);
QString profileSectionName(state::ProfileSection section);

class SettingsModal final : public VnModal {
 public:
  SettingsModal(state::SettingsSection section, std::function<void()> close, QWidget* parent = nullptr);
  state::SettingsSection section() const { return section_; }
  // A later request while open keeps the section the modal is showing.
  void setRequest(state::SettingsSection) {}

 private:
  state::SettingsSection section_;
};

class ProfileModal final : public VnModal {
 public:
  ProfileModal(state::ProfileSection section, std::function<void()> close, QWidget* parent = nullptr);
  state::ProfileSection section() const { return section_; }
  void setRequest(state::ProfileSection) {}

 private:
  state::ProfileSection section_;
};

}  // namespace vn::modal

// The settings and profile modal frames with a body naming their section.
#include "desktop/features/modal/settings_modals.h"

#include <QVBoxLayout>


namespace vn::modal {

namespace {

constexpr QSize kSize{960, 720};

VnModal::BodyBuilder sectionBody(const QString& section) {
  return [section](QWidget* parent) {
    auto* body = new QWidget(parent);
    body->setObjectName(QStringLiteral("modal-section-") + section);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 8, 24, 24);
    column->addStretch(1);
    return body;
  };
}

}  // namespace

QString settingsSectionName(state::SettingsSection section) {
  switch (section) {
    case state::SettingsSection::readingProfile: return QStringLiteral("readingProfile");
    case state::SettingsSection::phone: return QStringLiteral("phone");
    case state::SettingsSection::about: return QStringLiteral("about");
  }
  return {};
}

QString profileSectionName(state::ProfileSection section) {
  switch (section) {
    case state::ProfileSection::account: return QStringLiteral("account");
    case state::ProfileSection::badges: return QStringLiteral("badges");
    case state::ProfileSection::notifications: return QStringLiteral("notifications");
  }
  return {};
}

SettingsModal::SettingsModal(state::SettingsSection section, std::function<void()> close, QWidget* parent)
    : VnModal(QStringLiteral("Settings"), std::move(close), sectionBody(settingsSectionName(section)), kSize, parent),
      section_(section) {
  setObjectName(QStringLiteral("settings-modal"));
}

ProfileModal::ProfileModal(state::ProfileSection section, std::function<void()> close, QWidget* parent)
    : VnModal(QStringLiteral("Profile"), std::move(close), sectionBody(profileSectionName(section)), kSize, parent),
      section_(section) {
  setObjectName(QStringLiteral("profile-modal"));
}

}  // namespace vn::modal

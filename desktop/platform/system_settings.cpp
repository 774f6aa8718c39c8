// The desktop's settings programs and how one is found and started.
#include "desktop/platform/system_settings.h"

#include <QProcess>
#include <QStandardPaths>

namespace vn::desktopplatform {

// Maps a settings page to an ordered list of candidate programs and starts the first one that the
// finder can locate. openSettingsPage relies on findSettingsProgram, which walks the list,
// replaces the bare name with the path found and keeps the arguments. The finder is a parameter,
// so the lookup can run against something other than PATH.
const std::vector<SettingsProgram>& linuxSettingsPrograms(SettingsPage page) {
  static const std::vector<SettingsProgram> notifications{
      {QStringLiteral("gnome-control-center"), {QStringLiteral("notifications")}},
      {QStringLiteral("systemsettings"), {QStringLiteral("kcm_notifications")}},
      {QStringLiteral("systemsettings5"), {QStringLiteral("kcm_notifications")}},
      {QStringLiteral("xfce4-notifyd-config"), {}},
  };
  static const std::vector<SettingsProgram> network{
      {QStringLiteral("gnome-control-center"), {QStringLiteral("wifi")}},
      {QStringLiteral("systemsettings"), {QStringLiteral("kcm_networkmanagement")}},
      {QStringLiteral("systemsettings5"), {QStringLiteral("kcm_networkmanagement")}},
      {QStringLiteral("nm-connection-editor"), {}},
  };
  static const std::vector<SettingsProgram> vpn{
      {QStringLiteral("gnome-control-center"), {QStringLiteral("network")}},
      {QStringLiteral("systemsettings"), {QStringLiteral("kcm_networkmanagement")}},
      {QStringLiteral("systemsettings5"), {QStringLiteral("kcm_networkmanagement")}},
      {QStringLiteral("nm-connection-editor"), {}},
  };
  static const std::vector<SettingsProgram> firewall{
      {QStringLiteral("firewall-config"), {}},
      {QStringLiteral("gufw"), {}},
  };
  switch (page) {
    case SettingsPage::notifications: return notifications;
    case SettingsPage::network: return network;
    case SettingsPage::vpn: return vpn;
    // Leaves the switch so that the return after it also covers a value outside the enumerators.
    case SettingsPage::firewall: break;
  }
  return firewall;
}

ProgramFinder pathFinder() {
  return [](const QString& name) { return QStandardPaths::findExecutable(name); };
}

std::optional<SettingsProgram> findSettingsProgram(SettingsPage page, const ProgramFinder& find) {
  for (const SettingsProgram& candidate : linuxSettingsPrograms(page)) {
    const QString path = find(candidate.program);
    // For the network page with only nm-connection-editor installed, three empty lookups are
    // passed over and its path is returned with no arguments.
    if (!path.isEmpty()) return SettingsProgram{path, candidate.arguments};
  }
  return std::nullopt;
}

bool openSettingsPage(SettingsPage page, const ProgramFinder& find) {
  const auto program = findSettingsProgram(page, find);
  // With no program found, the left side is false and nothing is dereferenced. A true result means
  // the process started, not that the page appeared.
  return program && QProcess::startDetached(program->program, program->arguments);
}

}  // namespace vn::desktopplatform

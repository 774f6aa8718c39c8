// The desktop's settings programs: which one a page finds and that it really
// starts with the page's arguments.
#include "desktop/platform/system_settings.h"

#include "tests/support/wait_until.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vn::desktopplatform {
namespace {

// A finder that knows the named programs, each at /bin/<name>.
ProgramFinder having(QStringList names) {
  // Captures the list by value because the finder outlives this call. An empty string means the
  // program is not installed.
  return [names](const QString& name) { return names.contains(name) ? QStringLiteral("/bin/") + name : QString(); };
}

TEST(SystemSettings, EachPageFindsTheFirstInstalledProgramOrNone) {
  // The order of the installed list must not matter: nm-connection-editor is listed first in the
  // second case, yet gnome-control-center wins. The firewall page has no gnome-control-center
  // entry, so that program alone gives none.
  const struct {
    SettingsPage page;
    QStringList installed;
    std::optional<SettingsProgram> found;
  } cases[] = {
      {SettingsPage::network, {}, std::nullopt},
      {SettingsPage::network, {"nm-connection-editor", "gnome-control-center"},
       SettingsProgram{"/bin/gnome-control-center", {"wifi"}}},
      {SettingsPage::network, {"nm-connection-editor"}, SettingsProgram{"/bin/nm-connection-editor", {}}},
      {SettingsPage::vpn, {"systemsettings"}, SettingsProgram{"/bin/systemsettings", {"kcm_networkmanagement"}}},
      {SettingsPage::vpn, {"gnome-control-center"}, SettingsProgram{"/bin/gnome-control-center", {"network"}}},
      {SettingsPage::notifications, {"xfce4-notifyd-config"}, SettingsProgram{"/bin/xfce4-notifyd-config", {}}},
      {SettingsPage::firewall, {"gnome-control-center"}, std::nullopt},
      {SettingsPage::firewall, {"gufw", "firewall-config"}, SettingsProgram{"/bin/firewall-config", {}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(findSettingsProgram(c.page, having(c.installed)), c.found)
        << int(c.page) << " " << c.installed.join(',').toStdString();
  }
  EXPECT_FALSE(openSettingsPage(SettingsPage::network, having({}))) << "nothing to start";
}

TEST(SystemSettings, OpeningAPageStartsItsProgramWithItsArguments) {
  QTemporaryDir dir;
  const QString program = dir.filePath(QStringLiteral("gnome-control-center"));
  QFile script(program);
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  // The script writes its arguments to a file named "opened" in its own folder, so the test needs
  // no knowledge of the working directory.
  script.write("#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/opened\"\n");
  script.close();
  // Without the execute bit the script could not be started.
  script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const ProgramFinder find = [&](const QString& name) {
    return name == QStringLiteral("gnome-control-center") ? program : QString();
  };
  ASSERT_TRUE(openSettingsPage(SettingsPage::vpn, find));
  QFile opened(dir.filePath(QStringLiteral("opened")));
  // The shell creates the file before echo fills it, so existence alone would be too early; the
  // size check waits for content.
  ASSERT_TRUE(test::waitUntil([&] { return opened.exists() && opened.size() > 0; }));
  ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
  // The vpn page maps to the "network" panel for this program, as in the table above; trimming
  // removes echo's newline.
  EXPECT_EQ(opened.readAll().trimmed(), "network");
}

}  // namespace
}  // namespace vn::desktopplatform

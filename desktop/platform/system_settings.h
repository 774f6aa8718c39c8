// Opening a page of the desktop's own settings. On Linux each page is a fixed
// list of settings programs (GNOME, KDE, Xfce, NetworkManager's editor, the
// firewall tools), found by name on PATH and started with fixed arguments and
// no shell; the first one present wins. A page no program here serves cannot
// be opened, and screens leave its button out.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace vn::desktopplatform {

enum class SettingsPage { notifications, network, vpn, firewall };

struct SettingsProgram {
  QString program;
  QStringList arguments;

  bool operator==(const SettingsProgram&) const = default;
};

// The programs that open `page`, in the order they are tried.
const std::vector<SettingsProgram>& linuxSettingsPrograms(SettingsPage page);

// Absolute path of a program name, empty when it is not installed.
using ProgramFinder = std::function<QString(const QString& name)>;
ProgramFinder pathFinder();

// The first program of `page` that is installed, as an absolute path with
// its arguments; none when this desktop has none.
std::optional<SettingsProgram> findSettingsProgram(SettingsPage page, const ProgramFinder& find = pathFinder());

// Starts the page's program detached; false when none is installed or it
// would not start.
bool openSettingsPage(SettingsPage page, const ProgramFinder& find = pathFinder());

}  // namespace vn::desktopplatform

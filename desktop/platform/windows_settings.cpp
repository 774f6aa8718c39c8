// The Windows settings opener on this platform: it records the page.
#include "desktop/platform/windows_settings.h"

#include "shared/core/diagnostics/app_log.h"

namespace vn::desktopplatform {

// Checks the requested page against one fixed list and records the outcome: a listed page leaves a
// breadcrumb, any other an event, and neither path launches anything.
const QStringList& windowsSettingsPages() {
  static const QStringList pages{kWifiSettingsPage, kWindowsSecurityPage, kVpnSettingsPage};
  return pages;
}

QCoro::Task<void> openWindowsSettings(QString page) {
  // The match is exact and case-sensitive, so "MS-Settings:network-wifi" is refused.
  if (!windowsSettingsPages().contains(page)) {
    diagnostics::AppLog::event(QStringLiteral("phone.settings"),
                               QStringLiteral("A settings page outside the phone help's list was not opened"));
    co_return;
  }
  diagnostics::AppLog::breadcrumb(QStringLiteral("windows settings: ") + page);
}

}  // namespace vn::desktopplatform

// Opening a page of the Windows settings. Only the fixed "ms-settings:"
// pages the phone help links to are accepted; no text from anywhere else
// reaches a command. This platform has no Windows settings: the call opens
// nothing, leaves the breadcrumb "windows settings: <page>" and completes.
// A page outside the list is refused and logged under "phone.settings".
// It never fails.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

namespace vn::desktopplatform {

inline const QString kWifiSettingsPage = QStringLiteral("ms-settings:network-wifi");
inline const QString kWindowsSecurityPage = QStringLiteral("ms-settings:windowsdefender");
inline const QString kVpnSettingsPage = QStringLiteral("ms-settings:network-vpn");

const QStringList& windowsSettingsPages();

QCoro::Task<void> openWindowsSettings(QString page);

}  // namespace vn::desktopplatform

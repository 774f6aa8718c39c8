// The PowerShell texts of the firewall check and allow, and the quoting that
// carries a script through an elevated PowerShell's command line.
#pragma once

#include "desktop/platform/firewall/network_category.h"

#include <QString>

namespace vn::firewall {

inline const QString kFirewallRuleName = QStringLiteral("Varnolet");
// The phone link's TCP ports.
inline constexpr int kFirstPhonePort = 53917;
inline constexpr int kLastPhonePort = 53927;

// A PowerShell expression that yields `text` unchanged whatever it holds:
// its UTF-16LE bytes in Base64, decoded by PowerShell itself.
QString firewallScriptString(const QString& text);

// Prints {"v":1,"net":[...],"fw":[...],"rules":[...]} without elevation.
QString firewallCheckScript(const QString& exe);

// Removes this program's stored inbound block rules and stale "Varnolet"
// rules, then adds the inbound allow rule for the phone ports on the
// category's profile through netsh; exits with netsh's code.
QString firewallAllowScript(const QString& exe, NetworkCategory category);

// Quotes one argument the way Windows programs split their command line.
QString windowsCommandLineArg(const QString& text);

// The elevated PowerShell's parameters that run `script`.
QString elevatedPowerShellParameters(const QString& script);

}  // namespace vn::firewall

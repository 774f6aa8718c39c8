// Building the firewall scripts. Every outside text (the program's path)
// enters a script only through firewallScriptString, never as script text.
#include "desktop/platform/firewall/firewall_scripts.h"

#include <QByteArray>
#include <QStringList>

#include <algorithm>

namespace vn::firewall {

QString firewallScriptString(const QString& text) {
  QByteArray utf16le;
  utf16le.reserve(text.size() * 2);
  for (QChar unit : text) {
    utf16le.append(static_cast<char>(unit.unicode() & 0xff));
    utf16le.append(static_cast<char>(unit.unicode() >> 8));
  }
  return QStringLiteral("[Text.Encoding]::Unicode.GetString([Convert]::FromBase64String('") +
         QString::fromLatin1(utf16le.toBase64()) + QStringLiteral("'))");
}

QString firewallCheckScript(const QString& exe) {
  const QStringList statements{
      QStringLiteral("$ErrorActionPreference = 'Stop'"),
      QStringLiteral("$exe = ") + firewallScriptString(exe),
      QStringLiteral("$ns = 'root/StandardCimv2'"),
      QStringLiteral("$s = New-CimSession"),
      QStringLiteral("$o = [Microsoft.Management.Infrastructure.Options.CimOperationOptions]::new()"),
      QStringLiteral("$o.SetCustomOption('PolicyStore', 'ActiveStore', $false)"),
      QStringLiteral("function v($x, $n) { $x.CimInstanceProperties[$n].Value }"),
      QStringLiteral(
          "$net = @($s.EnumerateInstances($ns, 'MSFT_NetConnectionProfile') | ForEach-Object { "
          "@{ i = [int](v $_ 'InterfaceIndex'); c = [int](v $_ 'NetworkCategory') } })"),
      QStringLiteral(
          "$fw = @($s.EnumerateInstances($ns, 'MSFT_NetFirewallProfile', $o) | ForEach-Object { "
          "@{ n = [string](v $_ 'Name'); e = [int](v $_ 'Enabled'); d = [int](v $_ "
          "'DefaultInboundAction'); a = [int](v $_ 'AllowInboundRules') } })"),
      QStringLiteral(
          "$rules = @($s.EnumerateInstances($ns, 'MSFT_NetApplicationFilter', $o) | Where-Object "
          "{ (v $_ 'AppPath') -eq $exe } | ForEach-Object { $s.EnumerateAssociatedInstances($ns, "
          "$_, 'MSFT_NetFirewallRuleFilterByApplication', 'MSFT_NetFirewallRule', $null, $null, "
          "$o) } | Where-Object { [int](v $_ 'Direction') -eq 1 } | ForEach-Object { @{ a = "
          "[int](v $_ 'Action'); e = [int](v $_ 'Enabled'); p = [int](v $_ 'Profiles') } })"),
      QStringLiteral(
          "ConvertTo-Json -InputObject @{ v = 1; net = $net; fw = $fw; rules = $rules } -Depth 4 "
          "-Compress"),
  };
  return statements.join(QStringLiteral("; "));
}

QString firewallAllowScript(const QString& exe, NetworkCategory category) {
  const NetworkCategoryInfo& info = infoOf(category);
  const QStringList statements{
      QStringLiteral("$ErrorActionPreference = 'Stop'"),
      QStringLiteral("Import-Module ($PSHOME + '\\Modules\\NetSecurity\\NetSecurity.psd1')"),
      QStringLiteral("$exe = ") + firewallScriptString(exe),
      QStringLiteral(
          "Get-NetFirewallApplicationFilter -PolicyStore PersistentStore | Where-Object { "
          "$_.Program -eq $exe } | Get-NetFirewallRule | Where-Object { [int]$_.Direction -eq 1 "
          "-and [int]$_.Action -eq 4 } | Remove-NetFirewallRule"),
      QStringLiteral("Get-NetFirewallRule -PolicyStore PersistentStore -DisplayName '") +
          kFirewallRuleName +
          QStringLiteral(
              "' -ErrorAction SilentlyContinue | Where-Object { $p = ($_ | "
              "Get-NetFirewallApplicationFilter).Program; ($p -ne $exe) -or ([int]$_.Profile -eq ") +
          QString::number(info.profileBit) + QStringLiteral(") } | Remove-NetFirewallRule"),
      QStringLiteral(
          "& ([Environment]::SystemDirectory + '\\netsh.exe') advfirewall firewall add rule name=") +
          kFirewallRuleName +
          QStringLiteral(" dir=in action=allow ('program=' + $exe) protocol=TCP localport=") +
          QString::number(kFirstPhonePort) + QLatin1Char('-') + QString::number(kLastPhonePort) +
          QStringLiteral(" profile=") + info.netshProfileName,
      QStringLiteral("exit $LASTEXITCODE"),
  };
  return statements.join(QStringLiteral("; "));
}

QString windowsCommandLineArg(const QString& text) {
  const bool plain = !text.isEmpty() && std::none_of(text.begin(), text.end(), [](QChar c) {
    return c.isSpace() || c == QLatin1Char('"');
  });
  if (plain) return text;
  QString quoted(QLatin1Char('"'));
  int backslashes = 0;
  for (QChar c : text) {
    if (c == QLatin1Char('\\')) {
      ++backslashes;
      continue;
    }
    if (c == QLatin1Char('"')) {
      quoted += QString(2 * backslashes + 1, QLatin1Char('\\'));
    } else {
      quoted += QString(backslashes, QLatin1Char('\\'));
    }
    quoted += c;
    backslashes = 0;
  }
  quoted += QString(2 * backslashes, QLatin1Char('\\'));
  quoted += QLatin1Char('"');
  return quoted;
}

QString elevatedPowerShellParameters(const QString& script) {
  return QStringLiteral("-NoProfile -NonInteractive -WindowStyle Hidden -Command ") +
         windowsCommandLineArg(script);
}

}  // namespace vn::firewall

// The firewall scripts word for word, the Base64 script string, the Windows
// command-line quoting (checked against the Windows splitting rules), and the
// system-folder look-ups that give none on this platform.
#include "desktop/platform/firewall/firewall_scripts.h"
#include "desktop/platform/firewall/windows_firewall.h"
#include "desktop/platform/firewall/windows_system.h"

#include <QCoro/QCoroTask>
#include "tests/support/await_task.h"

#include <gtest/gtest.h>

namespace vn::firewall {
namespace {

// This path reaches the expected scripts below only through kExeString, so the two constants have
// to change together.
const QString kExe = R"(C:\Program Files\Varnolet\varnolet_desktop.exe)";
// Written out as a literal instead of being built with firewallScriptString, so a change of
// encoding fails the tests instead of moving both sides of the comparison along.
const QString kExeString =
    "[Text.Encoding]::Unicode.GetString([Convert]::FromBase64String('"
    "QwA6AFwAUAByAG8AZwByAGEAbQAgAEYAaQBsAGUAcwBcAFYAYQByAG4AbwBsAGUAdABcAHYAYQByAG4AbwBsAGUAdABf"
    "AGQAZQBzAGsAdABvAHAALgBlAHgAZQA='))";

TEST(FirewallScripts, TheScriptStringCarriesAnyTextAsUtf16LittleEndianBase64) {
  EXPECT_EQ(firewallScriptString(kExe), kExeString);
  const QString prefix = "[Text.Encoding]::Unicode.GetString([Convert]::FromBase64String('";
  // Texts that would break a plain PowerShell literal: an apostrophe that ends it, double quotes,
  // a variable and a semicolon, a character outside the 16-bit range, and a null string whose
  // payload is empty.
  for (const QString& text :
       {QString(R"(C:\Users\O'Brien "quoted"\app.exe)"), QString("D:\\Bücher\\Åse $env:x ; rm"),
        QString::fromUtf8("C:\\\xF0\x9F\x8E\xA7\\x.exe"), QString()}) {
    const QString script = firewallScriptString(text);
    // The slice below relies on both ends being there: it drops the prefix and the three closing
    // characters ')) and takes what is left as Base64.
    ASSERT_TRUE(script.startsWith(prefix) && script.endsWith("'))"));
    const QByteArray bytes = QByteArray::fromBase64(
        script.mid(prefix.size(), script.size() - prefix.size() - 3).toLatin1(),
        QByteArray::AbortOnBase64DecodingErrors);
    // The size is counted in UTF-16 units, so a character outside the 16-bit range counts as two
    // units and four bytes. The even length also lets the loop below read bytes[i + 1] without
    // running past the end.
    ASSERT_EQ(bytes.size(), text.size() * 2);  // no byte-order mark, no terminator
    QString decoded;
    // Low byte first. The casts to uchar keep a byte above 0x7F from being sign-extended: ü is FC
    // 00 and must give 00FC, where a signed char would give FFFC.
    for (qsizetype i = 0; i < bytes.size(); i += 2) {
      decoded += QChar(static_cast<char16_t>(static_cast<uchar>(bytes[i]) |
                                             static_cast<uchar>(bytes[i + 1]) << 8));
    }
    EXPECT_EQ(decoded, text);
  }
}

// The whole text is compared, so a changed space or a reordered statement fails here too. The JSON
// keys it builds (v, net, fw, rules and their one-letter fields) are the ones the sample answers
// in the WindowsFirewall tests use.
TEST(FirewallScripts, TheCheckScriptIsTheElevenStatements) {
  EXPECT_EQ(
      firewallCheckScript(kExe),
      "$ErrorActionPreference = 'Stop'; "
      "$exe = " + kExeString + "; "
      "$ns = 'root/StandardCimv2'; "
      "$s = New-CimSession; "
      "$o = [Microsoft.Management.Infrastructure.Options.CimOperationOptions]::new(); "
      "$o.SetCustomOption('PolicyStore', 'ActiveStore', $false); "
      "function v($x, $n) { $x.CimInstanceProperties[$n].Value }; "
      "$net = @($s.EnumerateInstances($ns, 'MSFT_NetConnectionProfile') | ForEach-Object { @{ i = "
      "[int](v $_ 'InterfaceIndex'); c = [int](v $_ 'NetworkCategory') } }); "
      "$fw = @($s.EnumerateInstances($ns, 'MSFT_NetFirewallProfile', $o) | ForEach-Object { @{ n = "
      "[string](v $_ 'Name'); e = [int](v $_ 'Enabled'); d = [int](v $_ 'DefaultInboundAction'); a "
      "= [int](v $_ 'AllowInboundRules') } }); "
      "$rules = @($s.EnumerateInstances($ns, 'MSFT_NetApplicationFilter', $o) | Where-Object { (v "
      "$_ 'AppPath') -eq $exe } | ForEach-Object { $s.EnumerateAssociatedInstances($ns, $_, "
      "'MSFT_NetFirewallRuleFilterByApplication', 'MSFT_NetFirewallRule', $null, $null, $o) } | "
      "Where-Object { [int](v $_ 'Direction') -eq 1 } | ForEach-Object { @{ a = [int](v $_ "
      "'Action'); e = [int](v $_ 'Enabled'); p = [int](v $_ 'Profiles') } }); "
      "ConvertTo-Json -InputObject @{ v = 1; net = $net; fw = $fw; rules = $rules } -Depth 4 "
      "-Compress");
}

TEST(FirewallScripts, TheAllowScriptNamesTheCategorysProfileBitAndNetshProfile) {
  struct Case {
    NetworkCategory category;
    QString bit;
    QString profile;
  };
  // The bit goes into the removal filter and the profile name into the netsh call. Both have to
  // mean the same profile, or the script would clear rules of one profile and add its rule to
  // another.
  for (const Case& c : {Case{NetworkCategory::public_, "4", "public"},
                        Case{NetworkCategory::private_, "2", "private"},
                        Case{NetworkCategory::domain, "1", "domain"}}) {
    // The order matters: old rules are removed first, because a removal after the netsh call would
    // match the rule just added. The second removal compares the profile with -eq and not as a
    // mask, so for private (2) a Varnolet rule of this program with profile 6 stays. The last
    // statement hands the exit code of netsh to whoever started the script.
    EXPECT_EQ(
        firewallAllowScript(kExe, c.category),
        "$ErrorActionPreference = 'Stop'; "
        R"(Import-Module ($PSHOME + '\Modules\NetSecurity\NetSecurity.psd1'); )"
        "$exe = " + kExeString + "; "
        "Get-NetFirewallApplicationFilter -PolicyStore PersistentStore | Where-Object { $_.Program "
        "-eq $exe } | Get-NetFirewallRule | Where-Object { [int]$_.Direction -eq 1 -and "
        "[int]$_.Action -eq 4 } | Remove-NetFirewallRule; "
        "Get-NetFirewallRule -PolicyStore PersistentStore -DisplayName 'Varnolet' -ErrorAction "
        "SilentlyContinue | Where-Object { $p = ($_ | Get-NetFirewallApplicationFilter).Program; "
        "($p -ne $exe) -or ([int]$_.Profile -eq " + c.bit + ") } | Remove-NetFirewallRule; "
        R"(& ([Environment]::SystemDirectory + '\netsh.exe') advfirewall firewall add rule )"
        "name=Varnolet dir=in action=allow ('program=' + $exe) protocol=TCP localport=53917-53927 "
        "profile=" + c.profile + "; "
        "exit $LASTEXITCODE");
  }
}

// How a Windows program splits one quoted argument back out of its command
// line (the rules windowsCommandLineArg writes for).
QString splitOneWindowsArg(const QString& line) {
  QString arg;
  bool quoted = false;
  for (qsizetype i = 0; i < line.size();) {
    // Backslashes are counted before they are written, since their meaning depends on whether a
    // quote follows.
    qsizetype backslashes = 0;
    while (i < line.size() && line[i] == '\\') ++backslashes, ++i;
    if (i < line.size() && line[i] == '"') {
      arg += QString(backslashes / 2, '\\');
      // Three backslashes and a quote give one backslash and a literal quote; two and a quote give
      // one backslash and open or close the quoted part.
      if (backslashes % 2 == 1) {
        arg += '"';
      } else {
        quoted = !quoted;
      }
      ++i;
      continue;
    }
    // Without a quote behind them backslashes stand for themselves, so the two in front of a
    // server name both stay.
    arg += QString(backslashes, '\\');
    // A run of backslashes can end the line, and the next test would then read past it.
    if (i >= line.size()) break;
    // Unquoted white space would end the argument here. The marker equals none of the texts under
    // test, so the comparison fails and shows why.
    if (!quoted && line[i].isSpace()) return "<split>";
    arg += line[i++];
  }
  return arg;
}

TEST(FirewallScripts, WindowsCommandLineArgQuotesOnlyWhatNeedsIt) {
  // An empty text becomes a pair of quotes so that it still counts as an argument. A backslash at
  // the end of a quoted text is doubled, because a single one would turn the closing quote into a
  // literal character.
  const std::vector<std::pair<QString, QString>> cases{
      {"abc", "abc"},
      {R"(C:\no\spaces)", R"(C:\no\spaces)"},
      {"a b", R"("a b")"},
      {"tab\there", "\"tab\there\""},
      {"", R"("")"},
      {R"(C:\dir with space\)", R"("C:\dir with space\\")"},
      {R"(a\"b)", R"("a\\\"b")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(\\server\share x)", R"("\\server\share x")"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(windowsCommandLineArg(text), expected) << text.toStdString();
    // The line above fixes the exact form; this one shows that the form splits back into the text
    // it came from.
    EXPECT_EQ(splitOneWindowsArg(windowsCommandLineArg(text)), text) << text.toStdString();
  }
  const QString script = firewallAllowScript(R"(C:\Apps\My "Varnolet"\v.exe)", NetworkCategory::private_);
  EXPECT_EQ(splitOneWindowsArg(windowsCommandLineArg(script)), script);
}

TEST(FirewallScripts, ElevatedParametersRunTheQuotedScriptInAHiddenPowerShell) {
  // Only the script goes through the quoting, so "exit 3" gets quotes for its space and a bare x
  // gets none.
  EXPECT_EQ(elevatedPowerShellParameters("exit 3"),
            R"(-NoProfile -NonInteractive -WindowStyle Hidden -Command "exit 3")");
  EXPECT_EQ(elevatedPowerShellParameters("x"),
            "-NoProfile -NonInteractive -WindowStyle Hidden -Command x");
}

TEST(WindowsSystem, SystemDirectoryRetriesWithTheSizeAskedForAndGivesUpAfterThreeCalls) {
  const QString dir = R"(C:\Windows\system32)";
  // Answers a buffer that is too small with the size needed, terminator included, and otherwise
  // with the length copied, terminator excluded. The caller tells the two apart by comparing the
  // answer with the size it passed.
  auto filling = [&dir](char16_t* buffer, quint32 size) -> quint32 {
    if (size <= static_cast<quint32>(dir.size())) return dir.size() + 1;
    std::copy(dir.utf16(), dir.utf16() + dir.size(), buffer);
    return dir.size();
  };
  EXPECT_EQ(systemDirectoryFrom(filling), dir);

  std::vector<quint32> sizes;
  const QString longDir = "C:\\" + QString(400, 'w');
  auto growing = [&](char16_t* buffer, quint32 size) -> quint32 {
    sizes.push_back(size);
    if (size <= static_cast<quint32>(longDir.size())) return longDir.size() + 1;
    std::copy(longDir.utf16(), longDir.utf16() + longDir.size(), buffer);
    return longDir.size();
  };
  EXPECT_EQ(systemDirectoryFrom(growing), longDir);
  // The long folder has 3 + 400 = 403 characters. The first call with 261 is answered with 404,
  // and the second passes one more than that, 405.
  EXPECT_EQ(sizes, (std::vector<quint32>{261, 405}));

  int calls = 0;
  // Asks for more than it was given on every call, so without a cap the retries would not end.
  auto neverEnough = [&calls](char16_t*, quint32 size) -> quint32 { ++calls; return size + 10; };
  EXPECT_EQ(systemDirectoryFrom(neverEnough), std::nullopt);
  EXPECT_EQ(calls, 3);
  // A length of zero counts as failure, and so does an exception, which must not leave
  // systemDirectoryFrom.
  EXPECT_EQ(systemDirectoryFrom([](char16_t*, quint32) -> quint32 { return 0; }), std::nullopt);
  EXPECT_EQ(systemDirectoryFrom([](char16_t*, quint32) -> quint32 { throw std::runtime_error("x"); }),
            std::nullopt);
}

TEST(WindowsSystem, PowerShellAndTheElevatedLaunchNeedTheSystemFolder) {
  const QString dir = R"(C:\Windows\system32)";
  EXPECT_EQ(windowsPowerShellPath(dir), R"(C:\Windows\system32\WindowsPowerShell\v1.0\powershell.exe)");
  // A null string is treated like a missing folder, so no path is built from an empty prefix.
  EXPECT_EQ(windowsPowerShellPath(QString()), std::nullopt);
  EXPECT_EQ(windowsPowerShellPath(std::nullopt), std::nullopt);
  EXPECT_EQ(runAsLaunch("ps.exe", "-Command x", dir),
            (RunAsLaunch{dir, "ps.exe", "-Command x", "runas"}));
  EXPECT_EQ(runAsLaunch("ps.exe", "-Command x", QString()), std::nullopt);

  // This platform has no Windows system folder: no PowerShell, no firewall
  // service, and the elevated launch does not run.
  EXPECT_EQ(windowsSystemDirectory(), std::nullopt);
  EXPECT_EQ(windowsPowerShellPath(), std::nullopt);
  EXPECT_EQ(realWindowsFirewall(), nullptr);
  EXPECT_EQ(vn::test::await(shellExecuteRunAs("powershell.exe", "-Command exit 0")), std::nullopt);
}

}  // namespace
}  // namespace vn::firewall

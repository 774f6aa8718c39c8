// The Windows system folder, Windows PowerShell inside it, and the elevated
// ("runas") launch of a program from there. This platform has no Windows
// system folder, so every one of these answers none here.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace vn::firewall {

// One call of the system-folder query: fills `buffer` (of `size` UTF-16
// units) and answers the path's length, the size it needs, or 0 on failure.
using SystemDirectoryCall = std::function<quint32(char16_t* buffer, quint32 size)>;

inline constexpr quint32 kSystemDirectoryBuffer = 261;

// The path from `call`: retried with a larger buffer when the first is too
// small, and none after three calls without success or on any failure.
std::optional<QString> systemDirectoryFrom(const SystemDirectoryCall& call);

// None on this platform.
std::optional<QString> windowsSystemDirectory();

// "<system folder>\WindowsPowerShell\v1.0\powershell.exe", or none when the
// folder is none or empty.
std::optional<QString> windowsPowerShellPath(
    const std::optional<QString>& systemDirectory = windowsSystemDirectory());

struct RunAsLaunch {
  QString directory;
  QString file;
  QString parameters;
  QString verb;  // "runas"

  bool operator==(const RunAsLaunch&) const = default;
};

std::optional<RunAsLaunch> runAsLaunch(
    const QString& file, const QString& parameters,
    const std::optional<QString>& systemDirectory = windowsSystemDirectory());

// Runs `file` elevated with `parameters` and answers its exit code; none when
// elevation is refused or cancelled, the program runs longer than 60 s, or no
// exit code can be read. This platform has no elevation prompt: always none.
QCoro::Task<std::optional<quint32>> shellExecuteRunAs(QString file, QString parameters);

}  // namespace vn::firewall

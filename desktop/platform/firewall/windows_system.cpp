// The Windows system folder and the elevated launch. Without the Windows
// shell there is no elevation prompt to show, so the launch answers none.
#include "desktop/platform/firewall/windows_system.h"

#include <vector>

namespace vn::firewall {
namespace {

// Turns a system-folder query into a path by growing the buffer until the answer fits, and builds
// the PowerShell path and the elevated launch from that folder. Both builders answer none for a
// folder that is none or empty, and since the folder lookup here answers none, so do their default
// arguments.
constexpr int kMaxSystemDirectoryCalls = 3;

}  // namespace

std::optional<QString> systemDirectoryFrom(const SystemDirectoryCall& call) {
  quint32 size = kSystemDirectoryBuffer;
  for (int attempt = 0; attempt < kMaxSystemDirectoryCalls; ++attempt) {
    std::vector<char16_t> buffer(size, u'\0');
    quint32 answer = 0;
    try {
      answer = call(buffer.data(), size);
    } catch (...) {
      return std::nullopt;
    }
    if (answer == 0) return std::nullopt;
    if (answer < size) {
      return QString::fromUtf16(buffer.data(), static_cast<qsizetype>(answer));
    }
    // An answer that is not below the size is the length to retry with: 300 against 261 units
    // makes the next buffer 301, which leaves room for a terminator the answer did not count.
    size = answer + 1;
  }
  return std::nullopt;
}

std::optional<QString> windowsSystemDirectory() { return std::nullopt; }

std::optional<QString> windowsPowerShellPath(const std::optional<QString>& systemDirectory) {
  if (!systemDirectory || systemDirectory->isEmpty()) return std::nullopt;
  return *systemDirectory + QStringLiteral("\\WindowsPowerShell\\v1.0\\powershell.exe");
}

std::optional<RunAsLaunch> runAsLaunch(const QString& file, const QString& parameters,
                                       const std::optional<QString>& systemDirectory) {
  if (!systemDirectory || systemDirectory->isEmpty()) return std::nullopt;
  return RunAsLaunch{*systemDirectory, file, parameters, QStringLiteral("runas")};
}

QCoro::Task<std::optional<quint32>> shellExecuteRunAs(QString, QString) { co_return std::nullopt; }

}  // namespace vn::firewall

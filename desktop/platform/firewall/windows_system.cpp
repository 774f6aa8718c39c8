// The Windows system folder and the elevated launch. Without the Windows
// shell there is no elevation prompt to show, so the blocking launch in the
// worker answers none.
#include "desktop/platform/firewall/windows_system.h"

#include <QCoro/QCoroThread>
#include <QThread>

#include <memory>
#include <vector>

namespace vn::firewall {
namespace {

constexpr int kMaxSystemDirectoryCalls = 3;

// The foreground window that owns the elevation prompt; none here.
qintptr foregroundWindow() { return 0; }

// Inside the worker: the elevated launch and the wait for its exit code.
std::optional<quint32> runAsBlocking(const RunAsLaunch&, qintptr) { return std::nullopt; }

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

QCoro::Task<std::optional<quint32>> shellExecuteRunAs(QString file, QString parameters) {
  const auto launch = runAsLaunch(file, parameters);
  if (!launch) co_return std::nullopt;
  const qintptr owner = foregroundWindow();
  // Only plain values cross into the worker and back.
  auto answer = std::make_shared<std::optional<quint32>>();
  std::unique_ptr<QThread> worker(QThread::create(
      [launch = *launch, owner, answer] { *answer = runAsBlocking(launch, owner); }));
  worker->start();
  co_await qCoro(worker.get()).waitForFinished();
  co_return *answer;
}

}  // namespace vn::firewall

// Running a child process for its output, with a time limit that kills it.
#include "desktop/platform/firewall/process_output.h"

#include "shared/core/util/async/async_gate.h"

#include <QCoro/QCoroSignal>
#include <QElapsedTimer>

#include <stdexcept>

namespace vn::firewall {
namespace {

// Runs a child process and reduces its outcome to its standard output or nothing. runForOutput
// obtains the process from the starter, refuses it unless its output channels are connected, waits
// for its end within what remains of the limit, and reads the output only after a normal exit with
// code 0. The process stays owned by that coroutine until abandon() either destroys it or, when it
// is not over yet, hands it to Qt to be freed later.
bool stdioConnected(const QProcess& process) {
  if (!process.isReadable()) return false;
  switch (process.processChannelMode()) {
    case QProcess::SeparateChannels:
    case QProcess::ForwardedInputChannel:
      return true;
    default:
      return false;
  }
}

// Kills a process we no longer wait for, and lets Qt free it once it is gone.
void abandon(std::unique_ptr<QProcess> owned) {
  if (!owned) return;
  if (owned->state() == QProcess::NotRunning) return;
  // Destroying a QProcess that still runs blocks until it has ended, so ownership moves to the
  // connections below, which must be in place before the kill.
  QProcess* process = owned.release();
  QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
  // A failed start emits no finished signal, so this connection frees the process in that case.
  QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError e) {
    if (e == QProcess::FailedToStart) process->deleteLater();
  });
  QObject::connect(process, &QProcess::started, process, [process] { process->kill(); });
  process->kill();
}

// Completes when the process has ended (or failed to start) or the time is up.
QCoro::Task<bool> ended(QProcess* process, std::chrono::milliseconds limit) {
  // A process that is already over emits no further signal, and waiting for one would use up the
  // limit.
  if (process->state() == QProcess::NotRunning) co_return true;
  async::AsyncGate gate;
  QObject::connect(process, &QProcess::finished, &gate, [&gate] { gate.open(); });
  QObject::connect(process, &QProcess::errorOccurred, &gate, [&gate](QProcess::ProcessError e) {
    if (e == QProcess::FailedToStart) gate.open();
  });
  co_await qCoro(&gate, &async::AsyncGate::done, limit);
  // How the wait ended is not looked at: the gate and the process state decide, so an end that
  // coincides with the limit still counts.
  co_return gate.isOpen() || process->state() == QProcess::NotRunning;
}

}  // namespace

std::unique_ptr<QProcess> startDirect(const QString& executable, const QStringList& arguments) {
  auto process = std::make_unique<QProcess>();
  process->setProgram(executable);
  process->setArguments(arguments);
  process->setProcessChannelMode(QProcess::SeparateChannels);
  process->start(QIODevice::ReadOnly);
  return process;
}

QCoro::Task<std::optional<QString>> runForOutput(QString executable, QStringList arguments,
                                                 std::chrono::milliseconds limit,
                                                 ProcessStarter start) {
  QElapsedTimer elapsed;
  elapsed.start();
  std::unique_ptr<QProcess> process;
  std::optional<QString> answer;
  try {
    process = start(executable, arguments);
    if (!process) throw std::runtime_error("the process did not start");
    if (!stdioConnected(*process)) throw std::runtime_error("stdio is not connected");
    QProcess* raw = process.get();
    // Standard error is read and dropped as it comes, which keeps it from piling up in the buffer
    // of the process.
    QObject::connect(raw, &QProcess::readyReadStandardError, raw,
                     [raw] { raw->readAllStandardError(); });
    // Starting counts against the limit: with 3000 ms allowed and 200 ms spent, 2800 ms remain. A
    // start that overran leaves 0, not a negative time.
    const auto left = std::max(limit - std::chrono::milliseconds{elapsed.elapsed()},
                               std::chrono::milliseconds{0});
    if (co_await ended(raw, left) && raw->error() != QProcess::FailedToStart &&
        raw->exitStatus() == QProcess::NormalExit && raw->exitCode() == 0) {
      answer = QString::fromUtf8(raw->readAllStandardOutput());
    }
  } catch (...) {
    answer.reset();
  }
  abandon(std::move(process));
  co_return answer;
}

}  // namespace vn::firewall

// runForOutput: runs a program with an argument list (never a shell) and
// answers its standard output when it exits with 0 within the time limit.
#pragma once

#include <QCoro/QCoroTask>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vn::firewall {

// Starts `executable` with `arguments` and hands the process over, running or
// still starting.
using ProcessStarter = std::function<std::unique_ptr<QProcess>(const QString& executable,
                                                               const QStringList& arguments)>;

// Starts the executable directly, reading its output and error separately;
// its standard input is closed.
std::unique_ptr<QProcess> startDirect(const QString& executable, const QStringList& arguments);

// The output (UTF-8, malformed bytes replaced) when the process exits with 0;
// none for any other exit, a failure, a process whose standard output or
// error is not connected to us, or the time limit passing. A process that is
// left running then is killed, one still starting as soon as it has started.
QCoro::Task<std::optional<QString>> runForOutput(QString executable, QStringList arguments,
                                                 std::chrono::milliseconds limit,
                                                 ProcessStarter start = startDirect);

}  // namespace vn::firewall

// Where errors nobody caught end up: the toolkit's message handler, the
// terminate handler, detached coroutines and workers' error reports all log
// them through AppLog.
#pragma once

#include "shared/core/diagnostics/native_crash_guard.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariant>

#include <exception>
#include <memory>

namespace vn::storage {
class AppPaths;
}

namespace vn::diagnostics {

// Runs once per process: the crash guard over `crashGuard`, the error hooks,
// then AppLog.init, all in the data folder of `paths` (which must outlive
// the wait), with the breadcrumbs "desktop main: diagnostics installing" /
// "...installed".
QCoro::Task<void> installDesktopDiagnostics(std::shared_ptr<const storage::AppPaths> paths,
                                            CrashGuardBindings crashGuard);

// A worker's error report: a list of at least two elements, the error text and
// its stack, logged as "worker"; any other shape is logged as a malformed
// payload. Safe to call from any thread.
void workerErrorListener(const QVariant& message);

// Logs an error that no handler caught in asynchronous code ("platform").
void reportUncaughtAsync(std::exception_ptr error);

// Starts a coroutine nobody awaits; its failure is reported as uncaught
// instead of vanishing.
void runDetached(QCoro::Task<void> task);

// Installs only the toolkit and terminate handlers and the report of a
// failed registry watch (part of installDesktopDiagnostics; separate for
// tests).
void installErrorHandlers();

}  // namespace vn::diagnostics

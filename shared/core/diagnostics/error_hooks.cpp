// The error hooks and the once-per-process diagnostics installation.
#include "shared/core/diagnostics/error_hooks.h"

#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/native_crash_guard.h"
#include "shared/core/services/watch_failure.h"

#include <QtGlobal>

#include <atomic>
#include <mutex>

namespace vn::diagnostics {

namespace {

// Whatever handlers were in place before installErrorHandlers() ran. The two handlers below end by
// passing control on to these, so reporting through AppLog adds to the earlier behaviour and does
// not replace it.
QtMessageHandler gPreviousMessageHandler = nullptr;
std::terminate_handler gPreviousTerminate = nullptr;
std::once_flag gHandlersOnce;
bool gInstalled = false;
// Set while this thread is reporting a message to AppLog. A critical message raised by that
// reporting then goes only to the usual output; without the flag it would re-enter AppLog and
// could recurse without end. Being per thread, it does not silence errors of other threads.
thread_local bool gInHandler = false;

void toolkitMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // Only errors count as the toolkit's error reports; debug and warning
  // chatter goes straight on to the usual output.
  if ((type == QtCriticalMsg || type == QtFatalMsg) && !gInHandler) {
    gInHandler = true;
    AppLog::toolkitFatal({message, std::nullopt,
                          context.category ? QString::fromLatin1(context.category) : QString()});
    // Qt ends the process once the handler returns from a fatal message, so lines still queued for
    // the writer have to reach the file here.
    if (type == QtFatalMsg) AppLog::waitForWrites();
    gInHandler = false;
  }
  if (gPreviousMessageHandler) {
    gPreviousMessageHandler(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n", qUtf8Printable(qFormatLogMessage(type, context, message)));
  }
}

void terminateHandler() {
  static std::atomic<bool> once{false};
  // Lets one caller report. A second thread that terminates, or a terminate raised by the
  // reporting itself, skips straight to the previous handler and abort().
  if (!once.exchange(true)) {
    if (auto current = std::current_exception()) {
      AppLog::fatal(QStringLiteral("platform"), AppLog::errorText(current), ErrorOrigin::uncaughtAsync,
                    std::nullopt);
    } else {
      AppLog::fatal(QStringLiteral("platform"), QStringLiteral("terminate called without an exception"),
                    ErrorOrigin::uncaughtAsync, std::nullopt);
    }
    AppLog::waitForWrites();
  }
  if (gPreviousTerminate) gPreviousTerminate();
  std::abort();
}

}  // namespace

void installErrorHandlers() {
  std::call_once(gHandlersOnce, [] {
    gPreviousMessageHandler = qInstallMessageHandler(toolkitMessageHandler);
    gPreviousTerminate = std::set_terminate(terminateHandler);
    services::setWatchFailureReport([](const std::string& provider, std::exception_ptr error) {
      AppLog::error(QStringLiteral("registry-watch"),
                    QString::fromStdString(provider) + QStringLiteral(": ") + AppLog::errorText(error));
    });
  });
}

void workerErrorListener(const QVariant& message) {
  const QVariantList list = message.toList();
  // toList() also converts other types, such as a QStringList, so the type is checked as well as
  // the length: a QStringList of two texts still counts as malformed.
  if (message.typeId() != QMetaType::QVariantList || list.size() < 2) {
    AppLog::error(QStringLiteral("worker-error-listener"), QStringLiteral("Malformed worker error payload"));
    return;
  }
  const QString error = list[0].isNull() ? QStringLiteral("Unknown worker error") : list[0].toString();
  AppLog::fatal(QStringLiteral("worker"), error, ErrorOrigin::uncaughtWorker,
                list[1].isNull() ? QString() : list[1].toString());
}

void reportUncaughtAsync(std::exception_ptr error) {
  AppLog::fatal(QStringLiteral("platform"), AppLog::errorText(error), ErrorOrigin::uncaughtAsync, std::nullopt);
}

void runDetached(QCoro::Task<void> task) {
  // The lambda captures nothing and takes the task as a parameter, because parameters are kept in
  // the coroutine's own frame. A capture would belong to the temporary lambda, which is gone by
  // the time a suspended coroutine resumes.
  [](QCoro::Task<void> inner) -> QCoro::Task<void> {
    try {
      co_await inner;
    } catch (...) {
      reportUncaughtAsync(std::current_exception());
    }
  }(std::move(task));
}

QCoro::Task<void> installDesktopDiagnostics(std::shared_ptr<const storage::AppPaths> paths,
                                            CrashGuardBindings crashGuard) {
  if (gInstalled) co_return;
  // Set before the first co_await, so a second call made while the first is suspended returns at
  // once, without waiting for the installation to finish.
  gInstalled = true;
  AppLog::installAsSink();
  co_await NativeCrashGuard::install(*paths, std::move(crashGuard));
  // Comes after the guard's install, since crumb() drops its text while the guard is inactive.
  NativeCrashGuard::crumb(QStringLiteral("desktop main: diagnostics installing"));
  installErrorHandlers();
  co_await AppLog::init(*paths);
  AppLog::breadcrumb(QStringLiteral("desktop main: diagnostics installed"));
}

}  // namespace vn::diagnostics

// The instance channel: "ready" once at start, "openFiles" for each forward.
#include "desktop/app/single_instance/single_instance_bridge.h"

#include "host/embedding/engine_api.h"
#include "shared/core/diagnostics/app_log.h"
#include "shared/core/diagnostics/error_hooks.h"

#include <QDebug>

#include <utility>

namespace vn::singleinstance {

using diagnostics::AppLog;
using embedding::MethodCall;
using embedding::MethodResponse;
using embedding::MethodResult;

namespace {

// Collects audiobook paths from the command line and from other instances and passes them to one
// OpenAction. start() installs the handler for later forwards, then opens the start-up files
// together with those the host had queued. Each later forward runs detached and is answered when
// its files have been handled.
QCoro::Task<void> handleList(OpenAction open, QStringList paths) {
  qDebug().noquote() << QStringLiteral("single-instance: request with %1 file(s)").arg(paths.size());
  if (paths.isEmpty()) co_return;
  co_await open(std::move(paths));
}

// Answers the forward once its list has been handled.
QCoro::Task<void> answerOpenFiles(OpenAction open, QStringList paths, MethodResult result) {
  try {
    co_await handleList(std::move(open), std::move(paths));
  } catch (const std::exception& e) {
    result.error(QStringLiteral("open-files-failed"), QString::fromUtf8(e.what()));
    co_return;
  } catch (...) {
    result.error(QStringLiteral("open-files-failed"));
    co_return;
  }
  result.success();
}

QString readyFailure(const MethodResponse& response) {
  if (response.errorMessage.isEmpty()) return response.errorCode;
  return response.errorCode + QStringLiteral(": ") + response.errorMessage;
}

}  // namespace

// The arguments "-x", "a.mp3", "" and "b.mp3" give "a.mp3" and "b.mp3".
QStringList filesFromArgs(const QStringList& args) {
  QStringList files;
  for (const QString& a : args) {
    if (!a.isEmpty() && !a.startsWith(u'-')) files << a;
  }
  return files;
}

QStringList& startupFiles() {
  static QStringList files;
  return files;
}

SingleInstanceBridge::SingleInstanceBridge(embedding::Messenger& messenger, OpenAction open)
    : channel_(std::make_unique<embedding::MethodChannel>(messenger, QString::fromLatin1(embedding::kInstanceChannel))),
      open_(std::move(open)) {}

QCoro::Task<void> SingleInstanceBridge::start() {
  OpenAction open = open_;
  // Installed before "ready" is sent, so a forward that arrives while the answer is awaited
  // already finds its handler.
  channel_->setMethodCallHandler([open](const MethodCall& call, const MethodResult& result) {
    if (call.method != QLatin1String("openFiles")) {
      result.success();
      return;
    }
    diagnostics::runDetached(answerOpenFiles(open, call.argument.texts(), result));
  });
  // Taking the list empties it, so a second start() does not open the same files again.
  QStringList collected = std::exchange(startupFiles(), QStringList());
  const MethodResponse response = co_await channel_->call(QStringLiteral("ready"));
  // A failed "ready" is logged and the start-up files are still opened. An answer that is neither
  // success nor error adds nothing and is not logged.
  if (response.isSuccess()) {
    collected << response.value.texts();
  } else if (response.isError()) {
    AppLog::error(QStringLiteral("single instance: ready"), readyFailure(response));
  }
  if (collected.isEmpty()) co_return;
  // What `open` throws here reaches the caller of start(), as there is no forward to answer.
  co_await handleList(std::move(open), std::move(collected));
}

void SingleInstanceBridge::stop() { channel_->setMethodCallHandler({}); }

}  // namespace vn::singleinstance

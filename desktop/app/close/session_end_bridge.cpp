// The session channel's handler.
#include "desktop/app/close/session_end_bridge.h"

#include "host/embedding/engine_api.h"
#include "shared/core/diagnostics/error_hooks.h"

namespace vn::close {

namespace {

// Answers the host's session channel: start() installs a handler that runs the end action detached
// for "endSession" and replies once it has ended, and stop() replaces that handler with an empty
// one. The reply goes out after a failure too. Action and result are taken by value, so the
// coroutine frame owns copies that last after the handler has returned.
QCoro::Task<void> answerAfter(SessionEndBridge::EndAction action, embedding::MethodResult result) {
  try {
    co_await action();
  } catch (...) {
    // The close logs its own failures; the host only waits for the answer.
  }
  result.success();
}

}  // namespace

SessionEndBridge::SessionEndBridge(embedding::Messenger& messenger, EndAction endAction)
    : channel_(std::make_unique<embedding::MethodChannel>(messenger, QString::fromLatin1(embedding::kSessionChannel))),
      endAction_(std::move(endAction)) {}

void SessionEndBridge::start() {
  // The handler captures this copy and not the bridge, so a call never reaches back into the
  // bridge object.
  auto action = endAction_;
  channel_->setMethodCallHandler([action](const embedding::MethodCall& call, const embedding::MethodResult& result) {
    if (call.method != QLatin1String("endSession")) {
      result.success();
      return;
    }
    diagnostics::runDetached(answerAfter(action, result));
  });
}

void SessionEndBridge::stop() { channel_->setMethodCallHandler({}); }

}  // namespace vn::close

// The keep-alive operation queue.
#include "shared/core/audio/transcription_keep_alive.h"

#include "shared/core/diagnostics/app_log.h"
#include "shared/core/storage/async_queue.h"

namespace vn::audio {

namespace {

storage::AsyncQueue& operationTail() {
  static storage::AsyncQueue queue;
  return queue;
}

QCoro::Task<void> nothing() { co_return; }

}  // namespace

QCoro::Task<void> TranscriptionKeepAlive::enqueue(std::function<QCoro::Task<void>()> operation) {
  // A named action, not a temporary inside the co_await: GCC 12 destroys
  // such temporaries twice.
  std::function<QCoro::Task<void>()> logged = [operation = std::move(operation)]() -> QCoro::Task<void> {
    std::exception_ptr failure;
    try {
      co_await operation();
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      diagnostics::AppLog::error(QStringLiteral("keepalive-transition"), failure);
      std::rethrow_exception(failure);
    }
  };
  co_await operationTail().run<void>(std::move(logged));
}

namespace {

QCoro::Task<void> enqueueNothing() {
  std::function<QCoro::Task<void>()> operation = nothing;
  co_await TranscriptionKeepAlive::enqueue(std::move(operation));
}

}  // namespace

QCoro::Task<void> TranscriptionKeepAlive::acquire(bool) { return enqueueNothing(); }
QCoro::Task<void> TranscriptionKeepAlive::release() { return enqueueNothing(); }
QCoro::Task<void> TranscriptionKeepAlive::setBookState(bool, bool) { return enqueueNothing(); }

}  // namespace vn::audio

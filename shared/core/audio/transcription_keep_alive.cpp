// The keep-alive operation queue and its registry cell.
#include "shared/core/audio/transcription_keep_alive.h"

#include "shared/core/diagnostics/app_log.h"
#include "shared/core/storage/async_queue.h"

namespace vn::audio {

namespace {

QCoro::Task<void> nothing() { co_return; }

}  // namespace

TranscriptionKeepAlive::TranscriptionKeepAlive() : tail_(std::make_shared<storage::AsyncQueue>()) {}

QCoro::Task<void> TranscriptionKeepAlive::enqueue(std::function<QCoro::Task<void>()> operation) {
  // A copy shares the queue and keeps it while this operation waits.
  storage::AsyncQueue queue = *tail_;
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
  co_await queue.run<void>(std::move(logged));
}

QCoro::Task<void> TranscriptionKeepAlive::acquire(bool) { return enqueue(nothing); }
QCoro::Task<void> TranscriptionKeepAlive::release() { return enqueue(nothing); }
QCoro::Task<void> TranscriptionKeepAlive::setBookState(bool, bool) { return enqueue(nothing); }

const services::Provider<std::shared_ptr<TranscriptionKeepAlive>> transcriptionKeepAliveProvider{
    "transcriptionKeepAliveProvider", [](services::Ref&) { return std::make_shared<TranscriptionKeepAlive>(); }};

}  // namespace vn::audio

// TranscriptionKeepAlive: the hooks that long transcription and alignment
// work calls while it holds the machine awake. Operations run strictly one
// after another; on this system they do nothing themselves, because the
// runtime's keep-awake, which the same callers take, holds the machine awake.
// The registry holds one (transcriptionKeepAliveProvider), so the queue and
// the alignment runs of one registry share it.
#pragma once

#include "shared/core/services/registry.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace vn::storage {
class AsyncQueue;
}

namespace vn::audio {

class TranscriptionKeepAlive {
 public:
  TranscriptionKeepAlive();

  QCoro::Task<void> acquire(bool playing);
  QCoro::Task<void> release();
  QCoro::Task<void> setBookState(bool playing, bool hasNowPlaying);

  // Runs `operation` after every operation queued before it has finished. Its
  // failure reaches the caller and is logged once as "keepalive-transition";
  // later operations still run. The queue outlives this object while an
  // operation is queued.
  QCoro::Task<void> enqueue(std::function<QCoro::Task<void>()> operation);

 private:
  std::shared_ptr<storage::AsyncQueue> tail_;
};

extern const services::Provider<std::shared_ptr<TranscriptionKeepAlive>> transcriptionKeepAliveProvider;

}  // namespace vn::audio

// TranscriptionKeepAlive: the hooks that long transcription and alignment
// work calls while it holds the machine awake. Operations run strictly one
// after another; on this system they do nothing themselves, because the
// runtime's keep-awake, which the same callers take, holds the machine awake.
#pragma once

#include <QCoro/QCoroTask>

#include <functional>

namespace vn::audio {

class TranscriptionKeepAlive {
 public:
  static QCoro::Task<void> acquire(bool playing);
  static QCoro::Task<void> release();
  static QCoro::Task<void> setBookState(bool playing, bool hasNowPlaying);

  // Runs `operation` after every operation queued before it has finished. Its
  // failure reaches the caller and is logged once as "keepalive-transition";
  // later operations still run.
  static QCoro::Task<void> enqueue(std::function<QCoro::Task<void>()> operation);
};

}  // namespace vn::audio

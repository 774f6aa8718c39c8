// AudioIngestCancellationToken: how the owner of a probe or normalisation
// stops it. Built with a predicate the owner answers (its own cancel state);
// turns cancelled once, by cancel() or by a watcher finding the predicate
// true, and never back. Shared by the commands of one operation.
#pragma once

#include "shared/core/util/async/async_gate.h"

#include <functional>
#include <memory>

namespace vn::audioingest {

class AudioIngestCancellationToken {
 public:
  explicit AudioIngestCancellationToken(std::function<bool()> predicate = {}) : predicate_(std::move(predicate)) {}
  AudioIngestCancellationToken(const AudioIngestCancellationToken&) = delete;
  AudioIngestCancellationToken& operator=(const AudioIngestCancellationToken&) = delete;

  // The flag is set or the predicate answers true.
  bool isCancelled() const { return cancelled_ || (predicate_ && predicate_()); }
  // Sets the flag and opens the signal (once).
  void cancel() {
    cancelled_ = true;
    signal_.open();
  }
  // Opens when cancel() is called.
  async::AsyncGate& signal() { return signal_; }

 private:
  std::function<bool()> predicate_;
  bool cancelled_ = false;
  async::AsyncGate signal_;
};

using CancelToken = std::shared_ptr<AudioIngestCancellationToken>;

}  // namespace vn::audioingest

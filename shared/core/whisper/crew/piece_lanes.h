// PieceLanes: what a chapter run sees of the engine that transcribes its
// windows.
#pragma once

#include "shared/core/util/async/promise.h"
#include "shared/core/whisper/crew/crew_messages.h"

#include <functional>

namespace vn::whisper {

class PieceLanes {
 public:
  virtual ~PieceLanes() = default;
  // How many pieces may be kept in flight.
  virtual int capacity() const = 0;
  // Posts one window; the promise always completes, with the window's words
  // or an error text.
  virtual async::Promise<PieceAnswer> send(const PieceRequest& request) = 0;
  // Falls back to one piece at a time.
  virtual bool degrade() = 0;
  // `callback` runs once when the last lane is lost.
  virtual void whenDead(std::function<void()> callback) = 0;
};

}  // namespace vn::whisper

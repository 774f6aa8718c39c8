// TranscribeCancelToken: the cancel token of one transcription or speed-test
// run. Cancelling it aborts the native work of the pieces in flight at once
// (through the actions bound to their progress cells) and then runs the
// registered callbacks. Main thread only.
#pragma once

#include <QtGlobal>

#include <functional>
#include <map>
#include <vector>

namespace vn::whisper {

class TranscribeCancelToken {
 public:
  bool cancelled() const { return cancelled_; }

  // Acts only on its first call: sets the flag, runs every bound action
  // (errors ignored), then every callback; a callback's error is logged under
  // "transcribe-cancel" and the next callback still runs.
  void cancel();
  // Runs `callback` at once when already cancelled, else keeps it for cancel().
  void whenCancelled(std::function<void()> callback);
  // Runs `action` at once when already cancelled (errors ignored), else keeps
  // it under `key` (a progress cell's address), replacing an earlier one.
  void bindProgress(qint64 key, std::function<void()> action);
  void unbindProgress(qint64 key);

 private:
  bool cancelled_ = false;
  std::map<qint64, std::function<void()>> actions_;
  std::vector<std::function<void()>> callbacks_;
};

}  // namespace vn::whisper

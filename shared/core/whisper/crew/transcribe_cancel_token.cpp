// The run's cancel token.
#include "shared/core/whisper/crew/transcribe_cancel_token.h"

#include "shared/core/diagnostics/app_log.h"

namespace vn::whisper {

namespace {
void ignoringErrors(const std::function<void()>& action) {
  try {
    action();
  } catch (...) {
    // A progress cell that cannot be cancelled any more needs nothing else.
  }
}
}  // namespace

void TranscribeCancelToken::cancel() {
  if (cancelled_) return;
  // The flag goes up before the actions and callbacks run, so a nested cancel() returns at once,
  // and a callback registered or action bound meanwhile runs immediately instead of being kept and
  // lost.
  cancelled_ = true;
  // The actions are copied out first because one may call unbindProgress, and erasing its map
  // entry during the walk would invalidate the iterator. An action unbound by an earlier one still
  // runs from the copy.
  std::vector<std::function<void()>> actions;
  for (const auto& [key, action] : actions_) actions.push_back(action);
  for (const auto& action : actions) ignoringErrors(action);
  for (const auto& callback : std::exchange(callbacks_, {})) {
    try {
      callback();
    } catch (...) {
      diagnostics::AppLog::error(QStringLiteral("transcribe-cancel"), std::current_exception());
    }
  }
}

void TranscribeCancelToken::whenCancelled(std::function<void()> callback) {
  if (cancelled_) {
    callback();
    return;
  }
  callbacks_.push_back(std::move(callback));
}

void TranscribeCancelToken::bindProgress(qint64 key, std::function<void()> action) {
  if (cancelled_) {
    ignoringErrors(action);
    return;
  }
  actions_[key] = std::move(action);
}

void TranscribeCancelToken::unbindProgress(qint64 key) { actions_.erase(key); }

}  // namespace vn::whisper

// Smart rewind: how far playback goes back when it resumes after a pause, and
// the event listening analytics hear after each rewind.
#pragma once

#include "shared/core/services/registry.h"

#include <QString>

#include <optional>

namespace vn::player {

struct SmartRewindPlan {
  qint64 rewindMs = 0;
  qint64 targetMs = 0;  // the global position to go back to
  bool operator==(const SmartRewindPlan&) const = default;
};

// The rewind for a pause: none below 3 s, 3 s below a minute, 10 s below an
// hour, 20 s from an hour on.
qint64 smartRewindAmountForPause(qint64 pauseMs);

// None when the pause calls for no rewind. The target is `globalMs` minus the
// rewind, clamped into 0..bookDurationMs, or 0..99999999 when the duration is
// unknown (below 1).
std::optional<SmartRewindPlan> smartRewindPlanForPause(qint64 globalMs, qint64 bookDurationMs, qint64 pauseMs);

struct SmartRewindEvent {
  QString bookId;
  qint64 positionMs = 0;  // the global position reached after the rewind
  int sequence = 0;       // from 1, per notifier
  bool operator==(const SmartRewindEvent&) const = default;
};

class SmartRewindEventNotifier : public services::Notifier<std::optional<SmartRewindEvent>> {
 public:
  SmartRewindEventNotifier() : Notifier(std::nullopt) {}
  void publish(const QString& bookId, qint64 positionMs) { setState(SmartRewindEvent{bookId, positionMs, ++counter_}); }

 private:
  int counter_ = 0;
};

extern const services::NotifierProvider<SmartRewindEventNotifier> smartRewindEventProvider;

}  // namespace vn::player

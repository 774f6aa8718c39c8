// The day rollover: a watcher that remembers the local date and tells, when
// asked, whether it changed since; and the refresh of the day-bound
// analytics that the shell runs on every return to the foreground.
#pragma once

#include "shared/core/services/registry.h"
#include "shared/core/util/clock/clock.h"

#include <QDate>

#include <memory>

namespace vn::analytics {

class DayRolloverWatcher {
 public:
  // Remembers today's local date.
  explicit DayRolloverWatcher(std::shared_ptr<clock::Clock> clock);
  // True once per change of the local date, either way (a clock set back
  // counts too); then remembers the new date.
  bool takeDayChange();

 private:
  QDate today() const;
  std::shared_ptr<clock::Clock> clock_;
  QDate remembered_;
};

// Made on first read (the runtime hooks read it at start-up).
extern const services::Provider<std::shared_ptr<DayRolloverWatcher>> dayRolloverWatcherProvider;

// On a new local date: the words of today, the streak cells, the week strip
// and the engagement recompute, then the refresh tick is bumped. Nothing
// otherwise.
void refreshIfNewDay(services::Registry& registry);

}  // namespace vn::analytics

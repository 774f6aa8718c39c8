// The clock of the notification engines and the reminder scheduler: the
// application's now (the wall clock, or VN_NOW's fixed instant) with the wall
// clock's timers. Tests put a hand-driven clock in its place.
#pragma once

#include "shared/core/services/registry.h"
#include "shared/core/util/clock/clock.h"

#include <memory>

namespace vn::notifications {

extern const services::Provider<std::shared_ptr<clock::Clock>> notificationClockProvider;

}  // namespace vn::notifications

// What the shell and its keys ask of the library, playback and analytics
// screens: the day-bound refresh and whether the user is typing.
#pragma once

#include <functional>
#include <optional>

#include "shared/core/services/registry.h"

namespace vn::state {

// Refreshes the day-bound figures when the local date changed since the last
// report: the listening figures' day-rollover check.
using NewDayRefresh = std::function<void(services::Registry&)>;
extern const services::Provider<NewDayRefresh> refreshIfNewDayProvider;

// The widget with keyboard focus is an editable text, or lies inside one.
bool textFieldHasFocus();

}  // namespace vn::state

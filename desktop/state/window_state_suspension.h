// Pausing the saving of the main window's placement, for screens that take
// the window into states that must never be stored as its plan (the reader's
// full screen). The runtime's window-state controller stands behind it.
#pragma once

#include "shared/core/services/registry.h"

#include <functional>
#include <memory>

namespace vn::state {

// Each suspend is paired with one resume.
struct WindowStateSuspension {
  std::function<void()> suspend;
  std::function<void()> resume;
};
// None where no window-state controller runs (screenshot capture, tests).
extern const services::Provider<std::shared_ptr<WindowStateSuspension>> windowStateSuspensionProvider;

}  // namespace vn::state

// The default: no window-state controller.
#include "desktop/state/window_state_suspension.h"

namespace vn::state {

const services::Provider<std::shared_ptr<WindowStateSuspension>> windowStateSuspensionProvider{
    "windowStateSuspensionProvider", [](services::Ref&) { return std::shared_ptr<WindowStateSuspension>(); }};

}  // namespace vn::state

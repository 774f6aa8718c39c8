// The inert execution-state setter.
#include "desktop/platform/power/execution_state.h"

namespace vn::power {

quint32 inertExecutionState(quint32) { return kEsContinuous; }

}  // namespace vn::power

// The lines the phone pane shows for the paired phone's jobs.
#pragma once

#include "desktop/data/phone/link/phone_link.h"
#include "desktop/features/phone/parts/phone_copy.h"

namespace vn::phonescreen {

// The named line of one job for its state, the title cleaned of display
// controls. A processing job shows at most 99 percent. Cancelled and expired
// jobs have no line: asking for one throws std::invalid_argument
// ("no line for a cancelled job").
NamedLine phoneJobLine(const phonelink::PhoneJobView& job);

}  // namespace vn::phonescreen

// The real set's operations for the start-up recovery: the speed test's
// store, the transcript repair, the chapter edits cut short, the flags, the
// deletions and imports to finish, the queue, the phone jobs and the bundle
// imports.
#pragma once

#include "desktop/app/runtime/runtime_hooks.h"

#include <memory>

namespace vn::runtime {

std::shared_ptr<BootRecoveryServices> realBootRecoveryServices(services::Ref& ref);

}  // namespace vn::runtime

// The trash the library moves removed files to, as the app reaches it.
#pragma once

#include <memory>

#include "desktop/platform/trash/trash_service.h"
#include "shared/core/services/registry.h"

namespace vn::trash {

// The desktop's trash (`createTrashService`).
extern const services::Provider<std::shared_ptr<TrashService>> trashServiceProvider;

}  // namespace vn::trash

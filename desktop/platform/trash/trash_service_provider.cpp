// The trash provider.
#include "desktop/platform/trash/trash_service_provider.h"

namespace vn::trash {

// Builds the trash service through createTrashService, ignoring the registry reference it is
// handed.
const services::Provider<std::shared_ptr<TrashService>> trashServiceProvider{
    "trashServiceProvider", [](services::Ref&) { return createTrashService(); }};

}  // namespace vn::trash

// The window provider.
#include "desktop/app/runtime/host_access.h"
#include "shared/core/services/inert_defaults.h"

namespace vn::runtime {

// Gives null until start-up overrides it, so code that reads the window has to check the pointer
// before use.
const services::Provider<desktopplatform::WindowManager*> windowManagerProvider{
    "windowManagerProvider", [](services::Ref&) -> desktopplatform::WindowManager* { return nullptr; }};
VN_INERT_DEFAULT(windowManagerProvider)

}  // namespace vn::runtime

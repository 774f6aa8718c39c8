// The window provider.
#include "desktop/app/runtime/host_access.h"

namespace vn::runtime {

const services::Provider<desktopplatform::WindowManager*> windowManagerProvider{
    "windowManagerProvider", [](services::Ref&) -> desktopplatform::WindowManager* { return nullptr; }};

}  // namespace vn::runtime

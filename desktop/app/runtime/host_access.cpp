// The window provider.
#include "desktop/app/runtime/host_access.h"

namespace vn::runtime {

const services::Provider<platform::WindowManager*> windowManagerProvider{
    "windowManagerProvider", [](services::Ref&) -> platform::WindowManager* { return nullptr; }};

}  // namespace vn::runtime

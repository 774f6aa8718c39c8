// The provider of the desktop ownership answer.
#include "shared/core/sync/desktop_ownership.h"

namespace vn::sync {

const services::Provider<std::shared_ptr<DesktopOwnership>> desktopOwnershipProvider{
    "desktopOwnershipProvider",
    [](services::Ref&) -> std::shared_ptr<DesktopOwnership> { return std::make_shared<NeverOwns>(); }};

}  // namespace vn::sync

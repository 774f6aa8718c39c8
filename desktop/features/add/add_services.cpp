// The add flow's missing bundle opener.
#include "desktop/features/add/add_services.h"

namespace vn::add {

const services::Provider<std::shared_ptr<DesktopBundleImporter>> desktopBundleImportProvider{
    "desktopBundleImportProvider", [](services::Ref&) { return std::shared_ptr<DesktopBundleImporter>(); }};

}  // namespace vn::add

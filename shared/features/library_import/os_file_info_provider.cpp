// The file information provider.
#include "shared/features/library_import/os_file_info_provider.h"

namespace vn::libraryimport {

const services::Provider<std::shared_ptr<OsFileInfo>> osFileInfoProvider{
    "osFileInfoProvider", [](services::Ref&) { return createOsFileInfo(); }};

}  // namespace vn::libraryimport

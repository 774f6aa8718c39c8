// The file information service of this system, as the app reaches it.
#pragma once

#include <memory>

#include "shared/core/services/registry.h"
#include "shared/features/library_import/os_file_info.h"

namespace vn::libraryimport {

// `createOsFileInfo`: this system's layer, or the one that knows nothing.
extern const services::Provider<std::shared_ptr<OsFileInfo>> osFileInfoProvider;

}  // namespace vn::libraryimport

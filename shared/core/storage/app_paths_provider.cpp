// The registry cell holding one registry's paths.
#include "shared/core/storage/app_paths_provider.h"

#include "shared/core/services/inert_defaults.h"
#include "shared/core/storage/app_paths.h"
#include "shared/core/storage/path_source.h"

namespace vn::storage {

const services::Provider<std::shared_ptr<AppPaths>> appPathsProvider{
    "appPathsProvider",
    [](services::Ref&) { return std::make_shared<AppPaths>(std::make_shared<PlatformPaths>()); }};
// The default ignores the data-folder override, so the real set must bind it.
VN_INERT_DEFAULT(appPathsProvider)

}  // namespace vn::storage

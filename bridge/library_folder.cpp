// Finds the bridge's own folder through the dynamic loader.
#include "bridge/library_folder.h"

#include <dlfcn.h>

namespace vn::bridge {

std::string libraryFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&libraryFolder), &info) == 0 || info.dli_fname == nullptr) return {};
  const std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace vn::bridge

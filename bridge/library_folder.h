// The folder holding the bridge library's own file, where its back ends live.
#pragma once

#include <string>

namespace vn::bridge {

// The loaded library's path cut at its last "/"; "" when the system reports
// no folder.
std::string libraryFolder();

}  // namespace vn::bridge

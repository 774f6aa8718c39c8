// The program's identity as its version information states it.
#pragma once

namespace vn::platform {

inline constexpr char kProductName[] = "varnolet";
// File and product version, and the text form of the product version.
inline constexpr char kVersion[] = "1.0.1.3";
inline constexpr char kVersionText[] = "1.0.1+3";

}  // namespace vn::platform

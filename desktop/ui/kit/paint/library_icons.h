// The glyphs the library, home and Discover screens draw beyond the kit's own set.
#pragma once

#include "desktop/ui/kit/paint/vn_icon.h"

namespace vn::libraryscreen::icons {

inline constexpr kit::VnIcon quote{0x201C};
inline constexpr kit::VnIcon play{0x25B6};
inline constexpr kit::VnIcon pause{0x23F8};
inline constexpr kit::VnIcon folder{0x1F4C1};
inline constexpr kit::VnIcon plus{0x002B};
inline constexpr kit::VnIcon upload{0x2B06};
inline constexpr kit::VnIcon refresh{0x21BB};
inline constexpr kit::VnIcon compass{0x2316};
inline constexpr kit::VnIcon chevronLeft{0x2039};
inline constexpr kit::VnIcon chevronRight{0x203A};

}  // namespace vn::libraryscreen::icons

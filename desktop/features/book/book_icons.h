// The glyphs of the book page, its tabs and its menus.
#pragma once

#include "desktop/ui/kit/paint/vn_icon.h"

namespace vn::bookscreen::icons {

// Each constant names one Unicode code point by its role on the book screens, so a glyph is
// changed here and not where it is used; `again` and `refresh` share 0x21BB and look alike.
inline constexpr kit::VnIcon back{0x2039};
inline constexpr kit::VnIcon more{0x2026};
inline constexpr kit::VnIcon pencil{0x270E};
inline constexpr kit::VnIcon checkCircle{0x2713};
inline constexpr kit::VnIcon uTurn{0x21B6};
inline constexpr kit::VnIcon addStack{0x229E};
inline constexpr kit::VnIcon quote{0x275D};
inline constexpr kit::VnIcon cross{0x2715};
inline constexpr kit::VnIcon again{0x21BB};
inline constexpr kit::VnIcon book{0x25A4};
inline constexpr kit::VnIcon phone{0x260E};
inline constexpr kit::VnIcon share{0x2197};
inline constexpr kit::VnIcon bin{0x232B};
inline constexpr kit::VnIcon people{0x263A};
inline constexpr kit::VnIcon photo{0x25A3};
// This code point lies above 0xFFFF, so in a QString it takes two QChars.
inline constexpr kit::VnIcon folder{0x1F4C1};
inline constexpr kit::VnIcon play{0x25B6};
inline constexpr kit::VnIcon pause{0x23F8};
inline constexpr kit::VnIcon refresh{0x21BB};

}  // namespace vn::bookscreen::icons

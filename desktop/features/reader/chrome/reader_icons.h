// The glyphs of the reader's chrome, as code points of the kit's icon fonts.
#pragma once

#include "desktop/ui/kit/paint/vn_icon.h"

namespace vn::reader::glyph {

using kit::VnIcon;

inline constexpr VnIcon play{0x25B6};
inline constexpr VnIcon pause{0x2016};
inline constexpr VnIcon back30{0x21BA};
inline constexpr VnIcon forward30{0x21BB};
inline constexpr VnIcon speed{0x25D4};
inline constexpr VnIcon moon{0x263E};
inline constexpr VnIcon speaker{0x266A};
inline constexpr VnIcon muted{0x2298};
inline constexpr VnIcon chapters{0x2630};
inline constexpr VnIcon people{0x263A};
// The code point of the capital letter A, where the others are symbols.
inline constexpr VnIcon textSize{0x0041};
inline constexpr VnIcon tick{0x2714};
inline constexpr VnIcon close{0x2715};
inline constexpr VnIcon enterFullScreen{0x21F1};
inline constexpr VnIcon leaveFullScreen{0x21F2};
inline constexpr VnIcon chevronLeft{0x2039};
inline constexpr VnIcon chevronRight{0x203A};
// The same code point as back30, so the two draw the same glyph. They stay separate names so that
// either can be changed without touching the other's buttons.
inline constexpr VnIcon replay{0x21BA};

}  // namespace vn::reader::glyph

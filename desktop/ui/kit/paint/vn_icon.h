// Icons of the kit: glyphs of an icon font, told apart by their code point.
#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

namespace vn::kit {

struct VnIcon {
  char32_t codePoint = 0;
  bool isNull() const { return codePoint == 0; }
  bool operator==(const VnIcon&) const = default;
};

namespace icons {
inline constexpr VnIcon search{0x26B2};
inline constexpr VnIcon close{0x2715};
inline constexpr VnIcon check{0x2714};
inline constexpr VnIcon warning{0x26A0};
inline constexpr VnIcon info{0x2139};
inline constexpr VnIcon exclamation{0x0021};
inline constexpr VnIcon chevronDown{0x25BE};
inline constexpr VnIcon book{0x25A4};
inline constexpr VnIcon clock{0x25F7};
inline constexpr VnIcon circledInfo{0x24D8};
inline constexpr VnIcon barChart{0x1F4CA};
inline constexpr VnIcon table{0x1F5C2};
inline constexpr VnIcon chevronUp{0x25B4};
inline constexpr VnIcon shield{0x1F6E1};
inline constexpr VnIcon wifi{0x1F6DC};
// A Wi-Fi fan struck through; no font has a glyph at this private code point.
inline constexpr VnIcon wifiOff{0xF0A01};
inline constexpr VnIcon link{0x1F517};
inline constexpr VnIcon copy{0x1F5D0};
inline constexpr VnIcon refresh{0x1F504};
inline constexpr VnIcon fullScreen{0x26F6};
inline constexpr VnIcon numberSign{0x0023};
// A circular arrow turning back or ahead with a number of seconds (1 to 99)
// inside it; private code points, drawn by the kit.
inline constexpr char32_t kSkipBackBase = 0xF0B00;
inline constexpr char32_t kSkipForwardBase = 0xF0C00;
constexpr VnIcon skipBack(int seconds) { return {kSkipBackBase + static_cast<char32_t>(seconds)}; }
constexpr VnIcon skipForward(int seconds) { return {kSkipForwardBase + static_cast<char32_t>(seconds)}; }
}  // namespace icons

// Draws `icon` centred in `box` at `size` logical pixels in `color`. A glyph
// that no installed font has is drawn by hand where the kit knows its shape
// (folder, padlock, bin) and left out otherwise, never shown as a box.
void paintIcon(QPainter& p, VnIcon icon, const QRectF& box, qreal size, const QColor& color);
// Whether the icon fonts have `icon`.
bool iconInFont(VnIcon icon);

}  // namespace vn::kit

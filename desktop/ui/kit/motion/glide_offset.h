// A scrolled strip's glide to a new offset, eased out, or a jump when motion
// is off.
#pragma once

#include <chrono>
#include <functional>

class QObject;
class QVariantAnimation;

namespace vn::kit {

// Moves an offset from `from` to `to` over `duration`, calling `set` with
// each step, and answers the running animation, which `owner` holds and which
// is deleted once it stops. With no duration it calls `set(to)` at once and
// answers none.
QVariantAnimation* glideOffset(QObject* owner, int from, int to, std::chrono::milliseconds duration,
                               std::function<void(int)> set);

}  // namespace vn::kit

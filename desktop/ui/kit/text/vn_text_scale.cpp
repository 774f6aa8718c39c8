// The window's one text-size factor.
#include "desktop/ui/kit/text/vn_text_scale.h"

#include <atomic>
#include <cmath>

namespace vn::kit {
namespace {

// Keeps one factor for the whole process that callers multiply designed sizes by. Relaxed atomics
// are enough, as no other data is published with it. Writes pass through sane, so 0, -2 or NaN
// becomes 1.0.
std::atomic<double> currentScale{1.0};

double sane(double scale) { return std::isfinite(scale) && scale > 0 ? scale : 1.0; }

}  // namespace

double textScale() { return currentScale.load(std::memory_order_relaxed); }

void setTextScale(double scale) { currentScale.store(sane(scale), std::memory_order_relaxed); }

qreal scaledText(qreal size) { return size * textScale(); }

ScopedTextScale::ScopedTextScale(double scale) : previous_(textScale()) { setTextScale(scale); }

ScopedTextScale::~ScopedTextScale() { setTextScale(previous_); }

}  // namespace vn::kit

// WCAG 2 relative luminance over linearised sRGB channels.
#include "shared/theme/luminance.h"

#include <algorithm>
#include <cmath>

namespace vn::theme {

namespace {
// Undoes the sRGB curve per channel, weights the results into a luminance and compares two of
// them; alpha is ignored.
double linear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
}  // namespace

double relativeLuminance(const QColor& colour) {
  return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

double contrastRatio(const QColor& a, const QColor& b) {
  const double la = relativeLuminance(a), lb = relativeLuminance(b);
  // Lighter over darker, so argument order doesn't matter: white on black is 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace vn::theme

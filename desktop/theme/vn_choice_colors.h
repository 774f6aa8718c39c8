// The colours of choice controls, by default taken from a palette.
#pragma once

#include <QColor>

#include "desktop/theme/vn_palette.h"

namespace vn::desktoptheme {

struct VnChoiceColors {
  QColor label, disabledLabel, outline, selectedFill, selectedLabel, focusRing, hoverFill;

  bool operator==(const VnChoiceColors&) const = default;

  static VnChoiceColors of(const VnPalette& p) {
    return {p.textPrimary, p.textMuted, p.textDisabled, p.accent, p.onAccent, p.accent, p.hoverFill};
  }
};

}  // namespace vn::desktoptheme

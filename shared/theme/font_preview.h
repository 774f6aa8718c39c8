// The text style of the transcript-font preview.
#pragma once

#include "shared/core/prefs/reading_preferences.h"
#include "shared/theme/text_style.h"

#include <QString>

#include <optional>

namespace vn::theme {

inline constexpr qreal kFontPreviewSize = 17;

// The family a transcript font stands for; none for the platform's default.
std::optional<QString> transcriptFontFamily(prefs::TranscriptFont font);

// Size 17 in that family (no family for `system`).
VnTextStyle appearanceFontPreviewStyle(prefs::TranscriptFont font);

}  // namespace vn::theme

// A speed test result as three lines: the speed, the time of a 10-hour book
// and the setup it was measured with. The speed test's result face and the
// settings' speed card both show it.
#pragma once

#include "shared/theme/text_style.h"

#include <QString>

#include <optional>

class QWidget;

namespace vn::transcription {

struct SpeedResultView;

// Keys "speed-times", "speed-ten-hours" and "speed-setup"; the first line in
// `firstLine`, else the heading style of a dialog title.
QWidget* makeSpeedResultLines(const SpeedResultView& result, const QString& modelName, QWidget* parent,
                              std::optional<theme::VnTextStyle> firstLine = std::nullopt);

}  // namespace vn::transcription

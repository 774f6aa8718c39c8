// Styling and placing kit labels: a text style given (again) to a label, and
// a wrapped label centred in a column with the height its lines need.
#pragma once

#include "shared/theme/text_style.h"

class QBoxLayout;
class QLabel;

namespace vn::kit {

// Gives the label a kit text style's font and colour; a label that outlives
// a change of theme is given its style again from the new theme.
void applyTextStyle(QLabel& label, const theme::VnTextStyle& style);
// Adds a wrapped label to a column, centred and at most `maximumWidth` wide,
// with the height its lines need at the width it gets.
void addCentredText(QBoxLayout& column, QLabel& label, int maximumWidth);

}  // namespace vn::kit

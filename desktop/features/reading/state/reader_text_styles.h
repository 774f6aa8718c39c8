// The reader chrome's text styles: the app's UI faces at the sizes the
// chrome uses, recoloured with the reader palette's roles.
#pragma once

#include "shared/theme/text_style.h"

#include <QColor>

namespace vn::reader {

theme::VnTextStyle chromeText(qreal size, int weight, const QColor& colour, bool tabular = false);

}  // namespace vn::reader

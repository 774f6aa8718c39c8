// Reader chrome text styles.
#include "desktop/features/reading/state/reader_text_styles.h"

#include "desktop/theme/vn_type.h"

namespace vn::reader {

// Builds one chrome text style from the interface font families and the caller's size, weight,
// colour and choice of tabular figures.
theme::VnTextStyle chromeText(qreal size, int weight, const QColor& colour, bool tabular) {
  theme::VnTextStyle s;
  s.families = desktoptheme::VnType::uiFamilies();
  s.size = size;
  s.weight = weight;
  s.color = colour;
  s.tabularFigures = tabular;
  return s;
}

}  // namespace vn::reader

// The text styles and chart styles of the insights screens, from the theme
// palette and type set of a context.
#pragma once

#include "desktop/features/insights/charts/chart_style.h"
#include "desktop/theme/vn_palette.h"
#include "shared/theme/text_style.h"

class QObject;

namespace vn::insightsscreen {

struct InsightsTokens {
  desktoptheme::VnPalette palette;

  static InsightsTokens of(const QObject* context);

  theme::VnTextStyle pageTitle() const;
  theme::VnTextStyle summary() const;
  theme::VnTextStyle cardTitle() const;
  theme::VnTextStyle note() const;
  theme::VnTextStyle takeaway() const;
  theme::VnTextStyle lead() const;
  theme::VnTextStyle rowNumber() const;  // tabular figures
  // Big numbers and the book title.
  theme::VnTextStyle detailTitle() const;
  theme::VnTextStyle kpiLabel() const;
  // Secondary lines and table headers.
  theme::VnTextStyle rowMeta() const;
  theme::VnTextStyle quote() const;
  theme::VnTextStyle tab() const;
  theme::VnTextStyle chip() const;
  // The card background.
  QColor card() const;

  // Charts on the card surface.
  ChartStyleRef chart() const;
  // Charts drawn on `surface`: the brand ramp of the accent on the card surface.
  ChartStyleRef chartOn(const QColor& surface) const;
};

}  // namespace vn::insightsscreen

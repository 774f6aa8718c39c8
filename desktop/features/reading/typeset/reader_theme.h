// The reader's four themes, the palette of each, how the current word is
// marked, the sides of a page, and the luminance the highlight layers use to
// fit their colours to the paper.
#pragma once

#include <QColor>
#include <QString>

#include <array>
#include <optional>

#include "shared/theme/luminance.h"

namespace vn::reader {

enum class ReaderTheme { dark, light, sepia, truePaper };
enum class ReaderHighlight { wash, pencil };
enum class PageSide { left, right, single };

inline constexpr std::array<ReaderTheme, 4> kReaderThemes{ReaderTheme::dark, ReaderTheme::light, ReaderTheme::sepia,
                                                          ReaderTheme::truePaper};

QString readerThemeId(ReaderTheme theme);     // "dark", "light", "sepia", "true_paper"
QString readerThemeLabel(ReaderTheme theme);  // "Dark", "Light", "Sepia", "True Paper"
// The theme whose id equals `id` exactly; dark for none or any other text.
ReaderTheme readerThemeFromId(const std::optional<QString>& id);

enum class ChromeBrightness { dark, light };

struct ReaderPalette {
  ReaderTheme theme;
  ChromeBrightness brightness;
  QColor backdrop;
  QColor paper;
  QColor paperEdge;
  QColor ink;
  QColor inkUnread;
  QColor inkMuted;
  QColor highlight;
  ReaderHighlight highlightStyle;
  QColor panel;
  QColor panelRaised;
  QColor panelText;
  QColor panelTextMuted;
  QColor panelBorder;
  QColor accent;
  QColor onAccent;
  double showThrough;  // opacity of the back page's text

  bool operator==(const ReaderPalette&) const = default;

  // The fixed palette of a theme.
  static const ReaderPalette& of(ReaderTheme theme);
};

using theme::relativeLuminance;

}  // namespace vn::reader

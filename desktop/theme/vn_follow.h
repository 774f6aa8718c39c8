// Colours that follow the theme where a view stands: a view styled before a
// change of theme, or before it was placed under the window's theme, draws in
// the colours in force where it is now.
#pragma once

#include <QColor>

class QPainter;

namespace vn::desktoptheme {

struct VnPalette;

// `color` as `now` has it: a text, accent or state colour of the other
// theme's palette becomes the colour of the same name in `now`; the text and
// dock colours of `now` (the dock is the same strip in both themes), and any
// other colour, stay as they are.
QColor followTheme(const VnPalette& now, const QColor& color);
// Where `color` stands in `palette`'s colors(): a text colour first, then a
// dock colour, then any other; -1 for a colour the palette lacks.
int paletteSlotOf(const VnPalette& palette, const QColor& color);
// `color` followed to the theme of the widget the painter draws on;
// unchanged when the painter is not on a widget.
QColor themedColor(const QPainter& p, const QColor& color);

}  // namespace vn::desktoptheme

// Colours that follow the theme where a view stands: a view styled before a
// change of theme, or before it was placed under the window's theme, draws in
// the colours in force where it is now.
#pragma once

#include <QColor>

class QPainter;
class QWidget;

namespace vn::desktoptheme {

struct VnPalette;

// `color` as `now` has it: a text, accent or state colour of the other
// theme's palette becomes the colour of the same name in `now`; the text and
// dock colours of `now` (the dock is the same strip in both themes), and any
// other colour, stay as they are. Off the dock (`onDock` false) a colour that
// is both the other theme's text and a dock colour of `now` is the text.
QColor followTheme(const VnPalette& now, const QColor& color, bool onDock = true);
// Marks `widget` and everything below it as lying on a dock strip, or no
// longer.
void markDockStrip(QWidget* widget, bool on = true);
// Whether `widget` or a widget above it was marked as a dock strip.
bool onDockStrip(const QWidget* widget);
// Marks `widget` and everything below it as drawn in colours of its own (the
// reader's themes), or no longer: they are painted as given, never taken for
// a colour of the app's other theme and swapped, which would put one
// palette's text on another's fill.
void markOwnColours(QWidget* widget, bool on = true);
bool keepsOwnColours(const QWidget* widget);
// Where `color` stands in `palette`'s colors(): a text colour first, then a
// dock colour, then any other; -1 for a colour the palette lacks.
int paletteSlotOf(const VnPalette& palette, const QColor& color);
// `color` followed to the theme of the widget the painter draws on, as on
// or off a dock strip; unchanged when the painter is not on a widget or the
// widget keeps its own colours.
QColor themedColor(const QPainter& p, const QColor& color);

}  // namespace vn::desktoptheme

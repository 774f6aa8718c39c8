// The arithmetic of moving through the wall from the keyboard: rows up and
// down, a page of rows, the target of a navigation key, scrolling a row into
// view and the section a typed letter jumps to.
#pragma once

#include <QString>

#include <optional>

#include "desktop/features/library/wall_layout.h"

class QKeyEvent;

namespace vn::libraryscreen {

// The index reached by moving `rows` cards rows down (negative: up), keeping
// the column where the target row has it and taking its last card where it
// is shorter; header and spacer rows are passed over; the wall's end stops
// the walk at the last cards row reached.
int verticalMove(const WallLayout& layout, int index, int rows);

// The rows Page Up and Page Down move: the viewport's height over the row
// extent, at least 1 and at most 20.
int pageRows(double viewportHeight, double rowExtent);

// Where a navigation key (arrows, Page Up/Down, Home, End) moves the position
// from `current`, clamped to the results; none for any other key.
std::optional<int> navigationTarget(int key, const WallLayout& layout, int current, int total, double viewportHeight);

// The scroll offset that shows the whole card whose top lies at `top` (in the
// scroll view) below the pinned bar; none when it is already shown.
std::optional<double> revealOffset(double top, double cardHeight, double offset, double viewportHeight, double pinnedHeight,
                                   double maxOffset);

// The section key a letter jumps to: the first letter from it towards Z that
// has a section, else the last letter section; none without letter sections.
std::optional<QString> letterTarget(const desktoplibrary::LibrarySections& sections, QChar letter);

// The one letter A to Z (upper-cased) a key event types, if any.
std::optional<QChar> typedLetter(const QKeyEvent& event);

}  // namespace vn::libraryscreen

// The menu of a library card. So far it holds what the library needs of it:
// for a book whose files are missing, the item that locates them (or, for a
// folder that cannot be reached, chooses the folder again).
#pragma once

#include <QPoint>
#include <QWidget>

#include <functional>

#include "desktop/data/library/library_records.h"

namespace vn::bookscreen {

// Opens the menu (key "card-menu", 240 wide, below and left of `position`,
// in global coordinates) next to `card`; none when it would have no item.
QWidget* showBookCardMenu(QWidget* card, const desktoplibrary::LibraryEntry& entry, std::function<void()> locate,
                          QPoint position, bool unreachable);

}  // namespace vn::bookscreen

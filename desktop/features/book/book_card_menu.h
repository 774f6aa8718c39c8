// The menu of a library card: open the book, mark it finished or
// unfinished, edit its info and, for a book whose files are missing, locate
// them (or, for a folder that cannot be reached, choose the folder again).
#pragma once

#include <QPoint>
#include <QWidget>

#include <functional>

#include "desktop/data/library/library_records.h"

namespace vn::services {
class Registry;
}

namespace vn::bookscreen {

// Opens the menu (240 wide, its column keyed "book-card-menu") below and
// left of `position`, in global coordinates, next to `card`. Each item
// closes the menu first, then acts.
QWidget* showBookCardMenu(QWidget* card, services::Registry& registry, const desktoplibrary::LibraryEntry& entry,
                          std::function<void()> locate, QPoint position, bool unreachable);

}  // namespace vn::bookscreen

// Removing a folder with everything in it without following links: a link
// inside it (or the path itself, when it is a link) is removed as a link and
// what it points to is left alone.
#pragma once

#include <QString>

namespace vn::storage {

// True when nothing is left at `path` (also when nothing was there). Goes
// on past an entry it cannot remove and answers false at the end.
bool removeFolderTree(const QString& path);

}  // namespace vn::storage

// Whether a path lies inside a folder, judged on the real locations: both are
// made absolute, ".." resolved and links followed before they are compared,
// so a name that climbs out or a link that points elsewhere is outside.
#pragma once

#include <QString>

namespace vn::storage {

// True when `path` exists and its real location is strictly below the real
// location of `folder` (never the folder itself). False when either does not
// exist or either is empty.
bool isInsideFolder(const QString& path, const QString& folder);

// Deletes the file at `path` when it is a file inside `folder` by the rule
// above; never fails. True when a file was deleted.
bool deleteFileInside(const QString& path, const QString& folder);

}  // namespace vn::storage

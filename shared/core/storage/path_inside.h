// Whether a path lies inside a folder, judged on the real locations: both are
// made absolute, ".." resolved and links followed before they are compared,
// so a name that climbs out or a link that points elsewhere is outside.
#pragma once

#include <QString>

#include <optional>

namespace vn::storage {

// True when `path` exists and its real location is strictly below the real
// location of `folder` (never the folder itself). False when either does not
// exist or either is empty.
bool isInsideFolder(const QString& path, const QString& folder);

// How the caller uses the entry a name gives: reading or writing through it,
// so links are followed, or acting on the entry itself (removing it), so a
// link is just an entry of the folder.
enum class ChildUse { throughLinks, entryItself };

// The path of `name` directly inside `folder`, for a name taken from a record,
// a listing or another program. None when the name could reach elsewhere:
// empty, "." or "..", or holding "/", "\\" or NUL; and, used through links,
// when an entry of that name is a link whose real location lies outside the
// folder's real location (a dangling link counts by where it points). A name
// not present yet is given, so that a caller may create it.
std::optional<QString> childPath(const QString& folder, const QString& name,
                                 ChildUse use = ChildUse::throughLinks);

// Deletes the file at `path` when it is a file inside `folder` by the rule
// above; never fails. True when a file was deleted.
bool deleteFileInside(const QString& path, const QString& folder);

}  // namespace vn::storage

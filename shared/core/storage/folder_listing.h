// Entries directly in one folder whose names match a pattern, links not
// followed: what the clean-up of a book's leftover files lists.
#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace vn::storage {

enum class EntryKinds { filesOnly, filesAndFolders };

// The full paths, by name, of the entries whose whole name matches
// `pattern`; a link counts as what it is, never as what it points to. An
// absent folder gives none; a failure while listing throws
// std::filesystem::filesystem_error.
QStringList listEntriesMatching(const QString& folder, const QRegularExpression& pattern, EntryKinds kinds);

}  // namespace vn::storage

// Reading back a replace that a crash cut in the middle: from the sibling
// names atomicReplace and its writers leave ("<target>.backup-<n>",
// "<target>.tmp-<n>", "<target>.tmp"), which content the target should have,
// and putting it back with the other siblings cleared.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace vn::sync {

enum class CutReplaceRestore { none, fromTemp, fromBackup, failed };

// A candidate's content is acceptable; a throw counts as no.
using CutReplaceAccepts = std::function<bool(const QByteArray& bytes)>;

// The content the target should have after a cut replace, or none. Changes
// nothing on disk. Throws platform::FileSystemError when a candidate cannot
// be read; a missing folder is no error.
std::optional<QByteArray> readCutReplace(const QString& file, const CutReplaceAccepts& accepts);

// Puts that content back under the target's name (a rename of the sibling)
// and deletes the other siblings. `failed` when a candidate or the rename
// failed; nothing is deleted then.
CutReplaceRestore restoreCutReplace(const QString& file, const CutReplaceAccepts& accepts);

}  // namespace vn::sync

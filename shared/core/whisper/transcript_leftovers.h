// The leftovers of a book's transcript and e-book files in the books folder:
// backups and unfinished writes that a deletion removes with the book.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <set>

namespace vn::whisper {

// Files (not folders, links not followed) named <bookId>.<chapter>.transcript.json
// or .transcript.state.json followed by ".backup-" or ".tmp-" and digits;
// only the given chapters when a set is given. None when the folder is
// absent; listing failures throw std::filesystem::filesystem_error.
QStringList transcriptLeftovers(const QString& booksFolder, const QString& bookId,
                                const std::optional<std::set<int>>& chapters = std::nullopt);

// Files named <bookId>. + "ebook." and one of epub, mobi, azw, azw3, pdf,
// txt, document.json (or a dot-free name + ".ebook-sync.aligned.json"),
// followed by ".backup-" and digits.
QStringList ebookLeftovers(const QString& booksFolder, const QString& bookId);

}  // namespace vn::whisper

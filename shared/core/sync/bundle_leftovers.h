// What a bundle's e-book install leaves in the books folder: set-aside and
// unfinished pieces, and the aligned read-along files of a book.
#pragma once

#include <QString>
#include <QStringList>

namespace vn::sync {

// Entries (files or folders) named <bookId>.ebook.assets.prev,
// <bookId>.ebook.document.json.prev, or <bookId>. + one of "ebook." + (assets,
// document.json, epub, mobi, azw, azw3, pdf, txt) or a dot-free name +
// ".ebook-sync.aligned.json", followed by ".part". None when the folder is
// absent; listing failures throw std::filesystem::filesystem_error.
QStringList bundleEbookLeftovers(const QString& booksFolder, const QString& bookId);

// Files named <bookId>.<dot-free name>.ebook-sync.aligned.json.
QStringList bundleEbookSyncFiles(const QString& booksFolder, const QString& bookId);

}  // namespace vn::sync

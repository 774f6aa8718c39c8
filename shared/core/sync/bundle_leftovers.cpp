// Listing a book's bundle e-book leftovers and read-along files.
#include "shared/core/sync/bundle_leftovers.h"

#include "shared/core/storage/folder_listing.h"

#include <QRegularExpression>

namespace vn::sync {

// Builds a regular expression from the book's id and lists the folder entries that match it. The
// id is escaped, so a dot in it matches just a dot.
QStringList bundleEbookLeftovers(const QString& booksFolder, const QString& bookId) {
  const QRegularExpression pattern(
      QStringLiteral("^") + QRegularExpression::escape(bookId) +
      QStringLiteral("(\\.ebook\\.assets\\.prev|\\.ebook\\.document\\.json\\.prev|\\.(ebook\\.(assets|document\\.json|"
                     "epub|mobi|azw|azw3|pdf|txt)|[^.]+\\.ebook-sync\\.aligned\\.json)\\.part)$"));
  return storage::listEntriesMatching(booksFolder, pattern, storage::EntryKinds::filesAndFolders);
}

// Finds finished files: "b1.j7.ebook-sync.aligned.json" is listed here, the same name with ".part"
// by bundleEbookLeftovers.
QStringList bundleEbookSyncFiles(const QString& booksFolder, const QString& bookId) {
  const QRegularExpression pattern(QStringLiteral("^") + QRegularExpression::escape(bookId) +
                                   QStringLiteral("\\.[^.]+\\.ebook-sync\\.aligned\\.json$"));
  return storage::listEntriesMatching(booksFolder, pattern, storage::EntryKinds::filesOnly);
}

}  // namespace vn::sync

// Listing a book's transcript and e-book backups.
#include "shared/core/whisper/transcript_leftovers.h"

#include "shared/core/storage/folder_listing.h"

#include <QRegularExpression>

namespace vn::whisper {

QStringList transcriptLeftovers(const QString& booksFolder, const QString& bookId,
                                const std::optional<std::set<int>>& chapters) {
  const QRegularExpression pattern(QStringLiteral("^") + QRegularExpression::escape(bookId) +
                                   QStringLiteral("\\.(\\d+)\\.transcript(\\.state)?\\.json\\.(backup|tmp)-\\d+$"));
  QStringList kept;
  for (const QString& path : storage::listEntriesMatching(booksFolder, pattern, storage::EntryKinds::filesOnly)) {
    if (chapters) {
      const QString name = path.section(QLatin1Char('/'), -1);
      const int chapter = pattern.match(name).captured(1).toInt();
      if (!chapters->count(chapter)) continue;
    }
    kept << path;
  }
  return kept;
}

QStringList ebookLeftovers(const QString& booksFolder, const QString& bookId) {
  const QRegularExpression pattern(
      QStringLiteral("^") + QRegularExpression::escape(bookId) +
      QStringLiteral("\\.(ebook\\.(epub|mobi|azw|azw3|pdf|txt|document\\.json)|[^.]+\\.ebook-sync\\.aligned\\.json)"
                     "\\.backup-\\d+$"));
  return storage::listEntriesMatching(booksFolder, pattern, storage::EntryKinds::filesOnly);
}

}  // namespace vn::whisper
